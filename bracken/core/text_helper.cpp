/*
 * Copies, counts, cuts and measures text, and builds the fonts for static texts. The functions
 * keep no state between calls: copies belong to the caller through unique_ptr, and fonts are
 * handed over as raw handles. CreateFitFont relies on Measure for each size it tries and gets its
 * fonts through CurrentSeams, so an installed Fonts object sees each one.
 */
#include "core/text_helper.h"

#include <cstdlib>
#include <cstring>

#include <vector>

#include "bracken/bracken.h"
#include "core/seams.h"

namespace bracken {

std::unique_ptr<char[]> CTextHelper::LoadResString(UINT id, HMODULE module) {
    std::vector<char> buffer(kMaxResourceChars + 1);
    int length = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    // LoadStringA answers 0 for a missing string and for an empty one, so both give NULL.
    if (length <= 0) return nullptr;
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), buffer.data(), length);
    copy[length] = '\0';
    return copy;
}

std::unique_ptr<char[]> CTextHelper::CopyString(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

int CTextHelper::CountLines(const char* text) {
    if (!text || !*text) return 1;
    int feeds = 0;
    size_t length = 0;
    for (const char* p = text; *p; ++p, ++length) feeds += *p == '\n';
    if (feeds == 0) return 1;
    char last = text[length - 1];
    // A closing line break starts no further line: "a\nb" has one feed and counts 2, while "a\n"
    // counts 1.
    return feeds + (last == '\n' || last == '\r' ? 0 : 1);
}

size_t CTextHelper::FitBytes(const char* text, size_t maxBytes) {
    size_t at = 0;
    while (text[at]) {
        // A lead byte right before the terminator counts as one byte, so the step cannot jump over
        // the end. With two double-byte characters and room for 3 bytes, the second would reach 4
        // and the answer is 2.
        size_t step = IsDBCSLeadByteEx(kTextCodePage, static_cast<BYTE>(text[at])) && text[at + 1] ? 2 : 1;
        if (at + step > maxBytes) break;
        at += step;
    }
    return at;
}

SIZE CTextHelper::Measure(HDC dc, HFONT font, const char* text, const RECT& rect, UINT format) {
    RECT measured = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextA(dc, text ? text : "", -1, &measured, format | DT_CALCRECT);
    // The font must be out of the DC before the caller deletes it.
    SelectObject(dc, old);
    return {measured.right - measured.left, measured.bottom - measured.top};
}

HFONT CTextHelper::CreateFitFont(HWND window, int lineCount, DWORD* flags, const char* text, const RECT& rect) {
    LOGFONTA font = {};
    if (!GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) {
        GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    }
    RECT client = {};
    GetClientRect(window, &client);
    // Taken from the client area, not from rect: 60 pixels and 3 lines give 20, hence a height of
    // 16 below.
    int lineHeight = client.bottom / (lineCount > 0 ? lineCount : 1);
    int height = std::abs(font.lfHeight);
    if (!(*flags & (kFlagTextWordBreak | kFlagTextShrinkToFit))) height = lineHeight - 4;
    font.lfWeight = (*flags & kFlagTextBold) ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = (*flags & kFlagTextUnderline) ? TRUE : FALSE;
    font.lfItalic = (*flags & kFlagTextItalic) ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // Character heights: a negative height asks for the glyphs' own height.
    font.lfHeight = -height;
    HFONT made = CurrentSeams().fonts->Create(font);
    if (!made || !(*flags & kFlagTextShrinkToFit)) return made;

    HDC dc = GetDC(window);
    if (!dc) return made;
    LONG width = rect.right - rect.left, room = rect.bottom - rect.top;
    bool wrapping = (*flags & kFlagTextWordBreak) != 0;
    SIZE wrapped = Measure(dc, made, text, rect, DT_WORDBREAK);
    SIZE single = Measure(dc, made, text, rect, wrapping ? DT_WORDBREAK : DT_SINGLELINE);
    // Text that already fits keeps its font, and the flags stay as they were.
    if ((wrapping && wrapped.cy <= room) || (!wrapping && single.cx <= width)) {
        ReleaseDC(window, dc);
        return made;
    }
    *flags |= kFlagTextWordBreak;
    // Height is tested before each step, so 11 may go through 9 and 7 to 5 and stops there. If
    // wrapping alone makes the text fit, the loop does not run.
    while (wrapped.cy > room && height > kMinFitHeight) {
        height -= 2;
        font.lfHeight = -height;
        HFONT smaller = CurrentSeams().fonts->Create(font);
        // The replacement is made before the old font is deleted, so a failure here still leaves a
        // usable font to return.
        if (!smaller) break;
        DeleteObject(made);
        made = smaller;
        wrapped = Measure(dc, made, text, rect, DT_WORDBREAK);
    }
    ReleaseDC(window, dc);
    return made;
}

}  // namespace bracken
