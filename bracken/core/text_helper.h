// CTextHelper: the library's text operations (ANSI, code page 936). One
// stateless object, made at attach.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace bracken {

/// The code page of every text the library handles.
constexpr UINT kTextCodePage = 936;

class CTextHelper {
public:
    /// At most this many characters of a string resource are read.
    static constexpr int kMaxResourceChars = 4096;

    /// A string resource of `module` as an exact-size copy, or NULL when missing.
    static std::unique_ptr<char[]> LoadResString(UINT id, HMODULE module);
    /// A copy of `text` (NULL for NULL).
    static std::unique_ptr<char[]> CopyString(const char* text);
    /// 1 for an empty text or one without line feed, else the number of line
    /// feeds, plus one unless the text ends with a line feed or carriage return.
    static int CountLines(const char* text);
    /// The number of bytes of `text` that fit in `maxBytes` without splitting
    /// a double-byte character.
    static size_t FitBytes(const char* text, size_t maxBytes);

    /// The smallest character height a shrinking font goes down to.
    static constexpr int kMinFitHeight = 5;
    /// The font of a static text of `lineCount` lines in `window`: the GUI
    /// font's face at the line height less 4 (unless word breaking or
    /// shrinking is asked), with the underline, bold and italic flags. With
    /// kFlagTextShrinkToFit the height goes down in steps of 2 until the text
    /// fits `rect` (wrapped, setting kFlagTextWordBreak in `*flags` from then
    /// on) or reaches kMinFitHeight. NULL on failure; the caller deletes it.
    static HFONT CreateFitFont(HWND window, int lineCount, DWORD* flags, const char* text, const RECT& rect);
    /// `text` measured with `font` in `rect`'s width (DT_CALCRECT): one line,
    /// or word-wrapped.
    static SIZE Measure(HDC dc, HFONT font, const char* text, const RECT& rect, UINT format);
};

}  // namespace bracken
