/*
 * Runs a single-line input field that keeps its text as bytes in a buffer of limit_ + 1 and reads
 * a number back from that text when one is wanted. Messages arrive through OnMessage and the mouse
 * handlers, which edit the buffer or move the caret, then call Layout to settle what is shown and
 * Repaint to redraw it. The first range or limit setter has to run before any editing, because it
 * sizes the buffer. While typing, a number is checked only roughly; OnFocusLost does the full
 * range check, asks the owner and stores the value. Focused boxes share a keyboard hook and its
 * globals, which they save and restore like a stack.
 */
#include "controls/edit_box.h"

#include <imm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/records.h"
#include "core/seams.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"

namespace bracken {

namespace {

constexpr char kHookHost[] = "Mobrel.exe";
constexpr LPARAM kKeyAlt = LPARAM{1} << 29;
constexpr LPARAM kKeyRepeated = LPARAM{1} << 30;
// Bits 29 to 31 of a keyboard hook's LPARAM: Alt held, key already down before, key being
// released. A first press without Alt has all three clear.
constexpr LPARAM kKeyUp = static_cast<LPARAM>(0x80000000u);

// Process-wide: the hook handed to the next-hook call and the box that gets
// the converted characters. Nested boxes save and restore both.
HHOOK currentHook = nullptr;
HWND focusedEdit = nullptr;
// A release seen without capture: the next press of that box takes no capture.
HWND pendingRelease = nullptr;

// Decimal digits of v, at least one: 0 gives 1 and 250 gives 3. The range setters size the text
// limit with it.
int Digits(unsigned long long v) {
    int digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

// GetKeyState sets the top bit of its SHORT while a key is held, so a held key reads as a negative
// number.
bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }
bool ControlDown() { return GetKeyState(VK_CONTROL) < 0; }
bool AltDown() { return GetKeyState(VK_MENU) < 0; }

void Beep() { CurrentSeams().reporter->Beep(); }

// A DC of the box's window with its font selected, for measuring.
class FontDc {
public:
    FontDc(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
        // Without a DC nothing is selected, and Width then answers 0 for any text.
        old_ = dc_ ? SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT)) : nullptr;
    }
    ~FontDc() {
        if (!dc_) return;
        // The box's font has to leave the DC before the DC is released, as the box deletes that
        // font itself.
        SelectObject(dc_, old_);
        ReleaseDC(window_, dc_);
    }
    int Width(const char* text, int count) const {
        SIZE size = {};
        if (dc_ && count > 0) GetTextExtentPoint32A(dc_, text, count, &size);
        return size.cx;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace

// ---- creation and values ----

CMyEditBox::~CMyEditBox() {
    // The hook goes first, so that the shared globals no longer name this window once the object
    // is gone.
    if (hook_) RemoveHook();
    if (caretShown_) DestroyCaret();
    if (font_) DeleteObject(font_);
    if (background_) DeleteObject(background_);
    if (backgroundDisabled_) DeleteObject(backgroundDisabled_);
    // Windows can reuse a window handle, and a leftover mark would make an unrelated new box skip
    // its first capture.
    if (pendingRelease == window_) pendingRelease = nullptr;
}

// The order matters: mode_ has to be set before a range or limit setter runs, since each setter
// refuses the other modes, and the font and text rectangle have to exist because the setters end
// in Layout, which measures with them. Returns 0 for an unknown mode or refused range data.
int CMyEditBox::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const EditDesc*>(desc.sub);
    if (sub->mode < kEditInteger || sub->mode > kEditText) return 0;
    mode_ = sub->mode;
    rect_ = sub->rect;
    // rect_ keeps the design units as given; the copy goes through MoveControl and becomes the
    // pixel rectangle for the text.
    RECT client = rect_;
    MoveControl(&client, false);
    textRect_ = client;
    textRect_.right -= 1;
    caretY_ = textRect_.top + 1;
    if (!LoadBackground(sub->background)) CaptureBackground();

    LOGFONTA font = {};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    // A negative height asks for the height of the characters without internal leading. A text
    // area 20 pixels high gives -16; the minimum of 1 avoids 0, which would mean the default size.
    font.lfHeight = -std::max(1L, textRect_.bottom - textRect_.top - 4);
    font.lfWidth = 0;
    font_ = CurrentSeams().fonts->Create(font);

    alignment_ = sub->alignment >= 0 && sub->alignment <= 2 ? sub->alignment : 0;
    colour_ = sub->colour;
    colourDisabled_ = sub->colourDisabled;
    readOnly_ = sub->readOnly;
    switch (mode_) {
        case kEditInteger:
            return SetIntRange(sub->intRange) ? 1 : 0;
        case kEditFloat:
            return SetFloatRange(sub->floatRange, sub->decimals) ? 1 : 0;
        default:
            // The limit comes before the text: SetText cuts to limit_, and SetTextLimit empties
            // the buffer.
            if (!SetTextLimit(sub->limit)) return 0;
            if (sub->text) SetText(sub->text);
            return 1;
    }
}

// Image 0 is the enabled look and image 2 the disabled one. One of them is enough, because OnPaint
// falls back from either to the other; false makes Create capture what lies under the box instead.
bool CMyEditBox::LoadBackground(const PictureDesc* picture) {
    MainWindowRecord* main = mainRecord();
    if (!picture || !main || !main->helper || !ValidSource(picture->source)) return false;
    if (picture->images[0]) {
        background_ = main->helper->LoadBitmap(picture->source, picture->images[0], main->resourceModule);
    }
    if (picture->images[2]) {
        backgroundDisabled_ = main->helper->LoadBitmap(picture->source, picture->images[2], main->resourceModule);
    }
    return background_ || backgroundDisabled_;
}

// Keeps a copy of what lies behind the box, so that OnPaint can draw text as if on a transparent
// field. Create calls it only when LoadBackground left both bitmaps null, so no handle is
// overwritten. The copy is taken once and does not follow later changes of the page or window.
void CMyEditBox::CaptureBackground() {
    MainWindowRecord* main = mainRecord();
    if (!main) return;
    // On a tab page the page's own image lies under the box, else the window's background.
    HWND parent = GetParent(window_);
    ControlWindowRecord* parentRecord = ControlRecordOf(parent);
    bool onPage = parentRecord && parentRecord->classId == kClassTabPage;
    HWND under = onPage ? parent : main->window;
    if (!onPage && !main->background) return;
    RECT area;
    GetWindowRect(window_, &area);
    // From screen to client coordinates of the window underneath, so that left and top are the
    // box's offset within that image.
    MapWindowPoints(nullptr, under, reinterpret_cast<POINT*>(&area), 2);
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP page = nullptr;
    if (onPage) {
        RECT client;
        GetClientRect(parent, &client);
        page = CreateCompatibleBitmap(screen, std::max(1L, client.right), std::max(1L, client.bottom));
    }
    // Made from the screen DC, because a bitmap compatible with a new memory DC would be
    // monochrome.
    background_ = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldFrom = SelectObject(from, onPage ? page : main->background);
    // The page draws itself into the memory bitmap, so the capture does not depend on the page
    // being visible on screen.
    if (onPage) SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(from), PRF_CLIENT);
    HGDIOBJ oldTo = SelectObject(to, background_);
    BitBlt(to, 0, 0, width, height, from, area.left, area.top, SRCCOPY);
    // Bitmaps are deselected before anything is deleted: GDI does not delete a bitmap that is
    // still selected, and main->background has to be free for other DCs.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    if (page) DeleteObject(page);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
}

bool CMyEditBox::SetTextLimit(int limit) {
    if (mode_ != kEditText || limit < 0) return false;
    // A limit the memory cannot hold leaves the box as it was.
    std::vector<char> fresh;
    try {
        // One byte more than the limit, for the terminator.
        fresh.assign(static_cast<size_t>(limit) + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    limit_ = limit;
    buffer_.swap(fresh);
    ShowValue(false, true);
    return true;
}

// Derives the text limit from the longer bound: -5 to 100 gives three digits plus a place for the
// minus, so 4. Then shows the range's value in a new buffer.
bool CMyEditBox::SetIntRange(const IntRange& range) {
    if (mode_ != kEditInteger) return false;
    range_.i = range;
    // In 64 bits, where the smallest integer has an absolute value too.
    long long larger = std::max(std::llabs(range.max), std::llabs(range.min));
    limit_ = Digits(static_cast<unsigned long long>(larger)) + (range.min < 0 ? 1 : 0);
    ShowValue(true, true);
    return true;
}

// Bounds beyond INT_MAX are refused because ShowValue prints the integer part as an int. The limit
// counts integer digits, decimals, the point and a minus: -10 to 250.5 with 2 decimals gives 3 + 2
// + 1 + 1 = 7, enough for "-250.50".
bool CMyEditBox::SetFloatRange(const FloatRange& range, int decimals) {
    if (mode_ != kEditFloat || decimals < 0 || decimals > kMaxDecimals) return false;
    double larger = std::max(std::fabs(static_cast<double>(range.min)), std::fabs(static_cast<double>(range.max)));
    if (!std::isfinite(larger) || !std::isfinite(range.value) || larger > INT_MAX) return false;
    range_.f = range;
    decimals_ = decimals;
    limit_ = Digits(static_cast<unsigned long long>(larger)) + decimals + 1 + (range.min < 0 ? 1 : 0);
    // No decimals: the integer alone, so the text fits its buffer.
    char format[32];
    if (decimals > 0) {
        // Builds one format from another: 2 decimals give "%d.%02u", whose zero padding keeps 3.05
        // from showing as 3.5.
        std::snprintf(format, sizeof format, "%%d.%%0%du", decimals);
    } else {
        std::snprintf(format, sizeof format, "%%d");
    }
    format_ = format;
    power_ = 1;
    for (int i = 0; i < decimals; ++i) power_ *= 10;
    ShowValue(true, true);
    return true;
}

// Puts the stored number into the buffer, or in text mode keeps the buffer's own bytes, then
// resets caret, scroll position and selection. In text mode callers pass fresh as false, since
// true would wipe the text.
void CMyEditBox::ShowValue(bool fresh, bool repaint) {
    if (fresh || buffer_.size() != static_cast<size_t>(limit_) + 1) buffer_.assign(static_cast<size_t>(limit_) + 1, 0);
    char text[64] = {};
    if (mode_ == kEditInteger) {
        std::snprintf(text, sizeof text, "%d", range_.i.value);
    } else if (mode_ == kEditFloat) {
        double value = range_.f.value;
        long long whole = static_cast<long long>(std::trunc(value));
        // Cuts to the decimals after adding a tenth of the last place, which makes up for floats
        // stored just below their decimal value. With 2 decimals 0.29 is held as 0.28999999 and
        // still gives 29, while 0.996 gives 99 and not 100.
        long long fraction =
            static_cast<long long>((std::fabs(value - whole) + 1.0 / (10.0 * power_)) * static_cast<double>(power_));
        // The rounding may carry into the integer part: 0.999 shows 1.00.
        if (fraction >= power_) {
            fraction -= power_;
            whole += value < 0 ? -1 : 1;
        }
        // An integer part of 0 has no sign of its own, so -0.5 would print as 0.50 without this.
        const char* sign = value < 0 && whole == 0 ? "-" : "";
        char number[48];
        std::snprintf(number, sizeof number, format_.c_str(), static_cast<int>(whole), static_cast<unsigned>(fraction));
        std::snprintf(text, sizeof text, "%s%s", sign, number);
    }
    if (mode_ != kEditText) {
        // A number longer than the limit is cut, so the copy and its terminator stay inside the
        // buffer.
        size_t length = std::min(std::strlen(text), static_cast<size_t>(limit_));
        std::memcpy(buffer_.data(), text, length);
        buffer_[length] = '\0';
    }
    end_ = static_cast<int>(std::strlen(buffer_.data()));
    // The caret is set before ClearSelection, which copies caret_ into both selection ends.
    caret_ = first_ = 0;
    ClearSelection();
    Layout();
    if (repaint) Repaint();
}

// A null buffer asks for the length alone. With room for text and terminator both are copied; a
// smaller buffer receives exactly size bytes and no terminator, so a 5-byte text read with size 3
// gives 3 bytes and the answer 3.
int CMyEditBox::GetText(char* buffer, int size) const {
    if (!buffer) return end_;
    if (size >= end_ + 1) {
        std::memcpy(buffer, buffer_.data(), static_cast<size_t>(end_) + 1);
        return end_;
    }
    if (size <= 0) return 0;
    std::memcpy(buffer, buffer_.data(), static_cast<size_t>(size));
    return size;
}

int CMyEditBox::SetText(const char* text) {
    if (mode_ != kEditText || !text) return 0;
    // Cut on a character boundary: never half a double-byte character.
    size_t length = CTextHelper::FitBytes(text, static_cast<size_t>(limit_));
    buffer_.assign(static_cast<size_t>(limit_) + 1, 0);
    std::memcpy(buffer_.data(), text, length);
    ShowValue(false, true);
    return static_cast<int>(length);
}

bool CMyEditBox::SetInt(int value) {
    if (mode_ != kEditInteger || value < range_.i.min || value > range_.i.max) return false;
    range_.i.value = value;
    ShowValue(true, true);
    return true;
}

bool CMyEditBox::SetFloat(float value) {
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (mode_ != kEditFloat || !(value >= range_.f.min && value <= range_.f.max)) return false;
    range_.f.value = value;
    ShowValue(true, true);
    return true;
}

// Reads the buffer, not the stored value, and leaves the range check to the caller. An empty text
// or a lone minus gives 0 with ok true; a number beyond int gives INT_MIN or INT_MAX with ok
// false.
long long CMyEditBox::ParseInt(bool* ok) const {
    const char* p = buffer_.data();
    bool negative = *p == '-';
    if (negative) ++p;
    long long value = 0;
    bool fits = true;
    // Beyond the integers the value is no number of the box: it never wraps.
    for (; *p; ++p) {
        value = value * 10 + (*p - '0');
        // The bound is one above INT_MAX so that -2147483648 can still be read; the check after
        // the loop refuses the same digits without a minus.
        if (value > 2147483648LL) {
            fits = false;
            break;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN) fits = false;
    if (ok) *ok = fits;
    return fits ? value : (negative ? INT_MIN : INT_MAX);
}

double CMyEditBox::ParseFloat() const {
    const char* p = buffer_.data();
    while (*p == ' ') ++p;
    bool negative = *p == '-';
    if (negative) ++p;
    double whole = 0;
    for (; *p && *p != '.'; ++p) whole = whole * 10 + (*p - '0');
    double fraction = 0;
    if (*p == '.') {
        // Works from the last digit back to the point: for "25", 5 becomes 0.5, then 2.5 becomes
        // 0.25. An empty text gives 0.
        const char* start = p + 1;
        const char* last = start + std::strlen(start);
        while (last > start) fraction = (fraction + (*--last - '0')) / 10;
    }
    double value = whole + fraction;
    return negative ? -value : value;
}

// Orders the ends, since the anchor may lie after the moving end: anchor 5 and end 2 give {2, 5}.
// Without a selection both are the caret, so callers test low < high, and Paste can use low as its
// insertion point.
std::pair<int, int> CMyEditBox::Selection() const {
    if (!selecting_ || anchor_ == selEnd_) return {caret_, caret_};
    return {std::min(anchor_, selEnd_), std::max(anchor_, selEnd_)};
}

// ---- layout and painting ----

int CMyEditBox::Next(int at) const {
    if (at >= end_) return end_;
    // A lead byte with nothing after it counts as one byte, so a step never passes end_.
    bool lead = IsDBCSLeadByteEx(kTextCodePage, static_cast<BYTE>(buffer_[at])) && at + 1 < end_;
    return at + (lead ? 2 : 1);
}

// Walks from the start, because a trail byte can have the value of a lead byte and a boundary
// cannot be recognised backwards. Answers 0 for the start itself.
int CMyEditBox::Previous(int at) const {
    int p = 0, last = 0;
    while (p < at) {
        last = p;
        p = Next(p);
    }
    return last;
}

int CMyEditBox::Width(int from, int to) const { return FontDc(window_, font_).Width(buffer_.data() + from, to - from); }

// Has to follow every change of text or caret, since painting and hit tests rely on its results.
// With 10-pixel characters, room for 50 and the caret at the end of 8, first_ moves up to 3. When
// text is deleted, first_ moves back as long as everything up to the end still fits, so no
// needless gap stays at the right.
void CMyEditBox::Layout() {
    if (buffer_.empty()) return;
    FontDc dc(window_, font_);
    const char* text = buffer_.data();
    auto width = [&](int from, int to) { return dc.Width(text + from, to - from); };
    int room = textRect_.right - textRect_.left;
    // The shown part follows the caret; a text that fits is shown from its start.
    if (caret_ < first_) first_ = caret_;
    while (first_ < caret_ && width(first_, caret_) > room) first_ = Next(first_);
    while (first_ > 0 && width(Previous(first_), end_) <= room) first_ = Previous(first_);
    // Only characters that fit whole are shown. visibleCount_ counts bytes, so a double-byte
    // character adds 2.
    int last = first_;
    while (last < end_ && width(first_, Next(last)) <= room) last = Next(last);
    visibleCount_ = last - first_;
    int shown = width(first_, last);
    // With 100 pixels of room and 40 of text, right alignment (2) shifts by 60, centred (1) by 30
    // and left (0) not at all.
    offsetX_ = alignment_ == 2 ? room - shown : alignment_ == 1 ? (room - shown) / 2 : 0;
    caretX_ = textRect_.left + offsetX_ + width(first_, caret_);
    PlaceCaret();
}

void CMyEditBox::PlaceCaret() {
    // A thread's windows share one caret, so a box that does not own it must not move it.
    if (caretShown_) SetCaretPos(caretX_, caretY_);
}

// Distances shrink up to the nearest boundary and then grow, so the first one that is no better
// ends the search. With 10-pixel characters and x 14 past the text's left edge, the distances 14,
// 4, 6 pick the second boundary; a tie keeps the left one. The search runs to end_, past the shown
// part, which lets a drag beyond the right edge scroll.
int CMyEditBox::Nearest(int x) const {
    FontDc dc(window_, font_);
    int left = textRect_.left + offsetX_;
    int at = first_, best = std::abs(left - x);
    while (at < end_) {
        int next = Next(at);
        int distance = std::abs(left + dc.Width(buffer_.data() + first_, next - first_) - x);
        if (distance >= best) break;
        best = distance;
        at = next;
    }
    return at;
}

// Composes background, text and selection in a memory bitmap and copies it in one step, so no
// half-drawn state reaches the screen. A hidden box draws nothing and answers 0.
int CMyEditBox::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    RECT client;
    GetClientRect(window_, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldCanvas = SelectObject(memory, canvas);
    bool enabled = (flags_ & kFlagEnabled) != 0;
    HBITMAP back = enabled ? (background_ ? background_ : backgroundDisabled_)
                           : (backgroundDisabled_ ? backgroundDisabled_ : background_);
    if (back) {
        CScaleHelper::Blit(memory, back);
    } else {
        FillRect(memory, &client, GetSysColorBrush(COLOR_WINDOW));
    }
    // The caret is drawn by inverting pixels, so painting under a visible one would leave traces.
    // Hiding is counted, which is why exactly one ShowCaret under the same condition follows at
    // the end.
    if (caretShown_) HideCaret(window_);
    if (end_ > 0 && visibleCount_ > 0) {
        HGDIOBJ oldFont = SelectObject(memory, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(SYSTEM_FONT));
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, enabled ? colour_ : colourDisabled_);
        RECT text = textRect_;
        text.left += offsetX_;
        text.right = std::max(text.right, text.left);
        DrawTextA(memory, buffer_.data() + first_, visibleCount_, &text,
                  DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        auto [low, high] = Selection();
        // The selection is clipped to the shown bytes: 2 to 9 with first_ 3 and 5 bytes visible
        // inverts 3 to 8.
        int from = std::max(low, first_), to = std::min(high, first_ + visibleCount_);
        if (enabled && from < to) {
            int left = textRect_.left + offsetX_;
            int x0 = left + Width(first_, from), x1 = left + Width(first_, to);
            PatBlt(memory, x0, textRect_.top, x1 - x0, textRect_.bottom - textRect_.top, DSTINVERT);
        }
        SelectObject(memory, oldFont);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The canvas has to be deselected before it can be deleted.
    SelectObject(memory, oldCanvas);
    DeleteObject(canvas);
    DeleteDC(memory);
    if (caretShown_) ShowCaret(window_);
    return 1;
}

void CMyEditBox::Enable(int enable) {
    CBaseControl::Enable(enable);
    // Text colour and background both depend on the enabled flag.
    Repaint();
}

void CMyEditBox::Destroy() {
    // RemoveHook clears hook_, so the destructor does not remove it a second time.
    if (hook_) RemoveHook();
    CBaseControl::Destroy();
}

// ---- editing ----

void CMyEditBox::Insert(const char* bytes, int count) {
    // The extra byte moves the terminator along. There is no bounds check here: callers must make
    // sure that count bytes still fit below limit_.
    std::memmove(&buffer_[caret_ + count], &buffer_[caret_], static_cast<size_t>(end_ - caret_) + 1);
    std::memcpy(&buffer_[caret_], bytes, static_cast<size_t>(count));
    end_ += count;
    caret_ += count;
}

void CMyEditBox::Erase(int from, int to) {
    // Closes the gap with the terminator included and leaves the caret at from. Both ends have to
    // be character boundaries, and the caller runs Layout afterwards because first_ may now lie
    // past the end.
    std::memmove(&buffer_[from], &buffer_[to], static_cast<size_t>(end_ - to) + 1);
    end_ -= to - from;
    caret_ = from;
}

// Answers whether anything was removed, which lets Backspace and Delete fall back to a single
// character. The selection is cleared after the erase so that its ends take the new caret
// position.
bool CMyEditBox::DeleteSelection() {
    auto [low, high] = Selection();
    bool any = low < high;
    if (any) Erase(low, high);
    ClearSelection();
    return any;
}

// The first extending move pins the anchor at the old caret; later ones shift only the other end.
// Expects a character boundary.
void CMyEditBox::MoveCaret(int to, bool extend) {
    if (extend) {
        if (!selecting_) {
            selecting_ = true;
            anchor_ = caret_;
        }
        caret_ = to;
        selEnd_ = to;
    } else {
        caret_ = to;
        ClearSelection();
    }
    Layout();
    Repaint();
}

// Answers false when the box did not outlive the callback; members must not be touched after that.
bool CMyEditBox::NotifyChanged() {
    LONG_PTR value = mode_ == kEditInteger ? static_cast<LONG_PTR>(ParseInt()) : 0;
    return Notify(kNotifyEditChanged, value).alive;
}

// Takes one character if the mode allows it; the caller has already checked that there is room.
// Integers are tested only by kind of character, so a value outside the range can be typed and is
// judged on focus loss.
void CMyEditBox::TypeInMode(char c) {
    if (mode_ == kEditText) {
        Insert(&c, 1);
        return;
    }
    bool digit = c >= '0' && c <= '9';
    float min = mode_ == kEditInteger ? static_cast<float>(range_.i.min) : range_.f.min;
    // A minus goes only at the very start, once, and only if the range reaches below zero.
    bool minus = c == '-' && caret_ == 0 && min < 0 && buffer_[0] != '-';
    bool point = mode_ == kEditFloat && c == '.';
    if (point && std::strchr(buffer_.data(), '.')) {
        Beep();
        return;
    }
    if (!digit && !minus && !point) {
        Beep();
        return;
    }
    Insert(&c, 1);
    if (mode_ != kEditFloat) return;
    // The typed text must stay within the range's integer part and the decimals.
    const char* text = buffer_.data();
    bool negative = text[0] == '-';
    // The typed sign picks the bound. With a maximum of 250.5 the bound is 250: "251" is taken
    // back, while "250.9" passes here and fails the range check on focus loss.
    long long bound = static_cast<long long>(std::fabs(negative ? range_.f.min : range_.f.max));
    const char* digits = text + (negative ? 1 : 0);
    const char* dot = std::strchr(digits, '.');
    int wholeDigits = static_cast<int>(dot ? dot - digits : std::strlen(digits));
    long long whole = 0;
    // Stops once the bound is passed, so a long row of digits cannot overflow. Leading zeros pass
    // this test and are caught by the digit count: "0005" has four digits where 250 allows three.
    for (int i = 0; i < wholeDigits && whole <= bound; ++i) whole = whole * 10 + (digits[i] - '0');
    int fractionDigits = dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
    bool fits =
        whole <= bound && wholeDigits <= Digits(static_cast<unsigned long long>(bound)) && fractionDigits <= decimals_;
    if (!fits) {
        // Takes back the one byte just inserted, which ends at the caret.
        Erase(caret_ - 1, caret_);
        Beep();
    }
}

// Codes 3, 8 and 22 are Ctrl+C, Backspace and Ctrl+V. Copying changes no text and Paste does its
// own layout, so both return early.
void CMyEditBox::OnChar(WPARAM code) {
    LifeGuard guard(this);
    switch (code) {
        case 3:
            CopySelection();
            return;
        case 8:
            if (!DeleteSelection() && caret_ > 0) Erase(Previous(caret_), caret_);
            break;
        case 22:
            Paste();
            return;
        default:
            // Ctrl+letter keys of no command come as control characters:
            // invisible in the host's text, so refused like a wrong key,
            // and the selection stays.
            if (code < 0x20 || code == 0x7F) {
                Beep();
                return;
            }
            // The selection goes before the limit is tested, so typing over selected text works in
            // a full box: with limit 3 and "b" selected in "abc", the new character fits.
            DeleteSelection();
            if (end_ >= limit_) {
                Beep();
            } else {
                TypeInMode(static_cast<char>(code));
            }
            break;
    }
    Layout();
    Repaint();
    // Stays the last step, as the owner's callback may destroy the box.
    NotifyChanged();
}

// True means the key was used. Shift extends the selection, and Ctrl with an arrow jumps to the
// start or end of the text, not by words.
bool CMyEditBox::OnKeyDown(WPARAM key) {
    bool shift = ShiftDown();
    switch (key) {
        case VK_HOME:
            first_ = 0;
            MoveCaret(0, shift);
            return true;
        case VK_END:
            MoveCaret(end_, shift);
            return true;
        case VK_LEFT:
            if (ControlDown()) {
                first_ = 0;
                MoveCaret(0, shift);
            } else {
                int to = Previous(caret_);
                if (caret_ == first_ && first_ > 0) first_ = to;
                MoveCaret(to, shift);
            }
            return true;
        case VK_RIGHT:
            MoveCaret(ControlDown() ? end_ : Next(caret_), shift);
            return true;
        case VK_DELETE:
            if (shift || ControlDown() || AltDown()) {
                Beep();
                return true;
            }
            if (!DeleteSelection() && caret_ < end_) Erase(caret_, Next(caret_));
            Layout();
            Repaint();
            return true;
        default:
            return false;
    }
}

void CMyEditBox::CopySelection() const {
    auto [low, high] = Selection();
    // Without a selection the clipboard keeps its content.
    if (low >= high || !OpenClipboard(window_)) return;
    EmptyClipboard();
    if (HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(high - low) + 1)) {
        char* bytes = static_cast<char*>(GlobalLock(copy));
        std::memcpy(bytes, buffer_.data() + low, static_cast<size_t>(high - low));
        bytes[high - low] = '\0';
        GlobalUnlock(copy);
        // After success the clipboard owns the memory; it is freed here only if the handover
        // failed.
        if (!SetClipboardData(CF_TEXT, copy)) GlobalFree(copy);
    }
    CloseClipboard();
}

// Takes the first line of the clipboard text, cut to the room left. A numeric box checks all of it
// before changing anything, so one wrong character refuses the paste and keeps the selection.
void CMyEditBox::Paste() {
    if (!OpenClipboard(window_)) return;
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            // The length is bounded by the block's size, in case the data has no terminator. The
            // handle belongs to the clipboard and is not freed.
            text.assign(bytes, strnlen(bytes, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    text = text.substr(0, text.find_first_of("\r\n"));
    auto [low, high] = Selection();
    // The selection will be replaced, so its bytes count as room: limit 10, 8 bytes used and 3
    // selected leave 5.
    size_t room = static_cast<size_t>(limit_ - end_ + (high - low));
    text.resize(CTextHelper::FitBytes(text.c_str(), room));
    if (text.empty()) return;
    if (mode_ != kEditText) {
        // The text around the insertion, as it will be.
        std::string rest = std::string(buffer_.data(), low) + std::string(buffer_.data() + high);
        float min = mode_ == kEditInteger ? static_cast<float>(range_.i.min) : range_.f.min;
        bool point = rest.find('.') != std::string::npos;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            bool ok = c >= '0' && c <= '9';
            if (c == '-') ok = i == 0 && low == 0 && min < 0 && (rest.empty() || rest[0] != '-');
            // One point is allowed across the remaining text and the pasted part together, so
            // "1.2.3" is refused.
            if (c == '.' && mode_ == kEditFloat && !point) ok = point = true;
            if (!ok) {
                Beep();
                return;
            }
        }
    }
    // Leaves the caret at low, where the insertion belongs.
    DeleteSelection();
    Insert(text.data(), static_cast<int>(text.size()));
    Layout();
    Repaint();
}

void CMyEditBox::OnImeChar(WPARAM code) {
    if (mode_ != kEditText) {
        Beep();
        return;
    }
    if (limit_ - end_ < 2) return;  // no room for both bytes
    // The message carries the lead byte in the high half, and the buffer needs it first.
    char bytes[2] = {static_cast<char>(HIBYTE(LOWORD(code))), static_cast<char>(LOBYTE(LOWORD(code)))};
    Insert(bytes, 2);
    Layout();
    Repaint();
    NotifyChanged();
}

// ---- focus and the keyboard hook ----

void CMyEditBox::InstallHook() {
    if (hook_) return;
    // Saved so that RemoveHook can put back the box that was active before. The globals change
    // only after the hook is installed, so a failure leaves them as they were.
    previousHook_ = currentHook;
    previousFocus_ = focusedEdit;
    // This thread's keyboard only: the box never sees other programs' keys.
    hook_ = SetWindowsHookExA(WH_KEYBOARD, EditKeyboardHook, nullptr, GetCurrentThreadId());
    if (!hook_) return;
    currentHook = hook_;
    focusedEdit = window_;
}

void CMyEditBox::RemoveHook() {
    if (!hook_) return;
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    // Restores what this box found, so nested boxes have to let go in the reverse order of their
    // focus.
    currentHook = previousHook_;
    focusedEdit = previousFocus_;
}

void CMyEditBox::OnFocus() {
    InstallHook();
    if (caretShown_) return;
    // The height uses the same margin of 4 as the font. Windows creates a caret hidden, hence the
    // ShowCaret below.
    CreateCaret(window_, nullptr, 1, std::max(1L, textRect_.bottom - textRect_.top - 4));
    caretShown_ = true;
    SetCaretPos(caretX_, caretY_);
    ShowCaret(window_);
}

// Gives up hook and caret before calling the owner, whose callback may move the focus or destroy
// the box. In text mode a refusal only beeps and keeps the text. A number is range-checked first,
// and range_ takes it only when the owner accepts it.
void CMyEditBox::OnFocusLost() {
    RemoveHook();
    if (caretShown_) {
        HideCaret(window_);
        DestroyCaret();
        caretShown_ = false;
    }
    LifeGuard guard(this);
    if (mode_ == kEditText) {
        // The owner gets the box's own buffer, not a copy.
        Notified answer = Notify(kNotifyEditCommit, reinterpret_cast<LONG_PTR>(buffer_.data()));
        if (!answer.alive) return;
        if (!answer.answer) Beep();
    } else {
        bool inRange;
        LONG_PTR value = 0;
        long long whole = 0;
        float real = 0;
        if (mode_ == kEditInteger) {
            bool fits = false;
            whole = ParseInt(&fits);
            inRange = fits && whole >= range_.i.min && whole <= range_.i.max;
            value = static_cast<LONG_PTR>(whole);
        } else {
            real = static_cast<float>(ParseFloat());
            inRange = real >= range_.f.min && real <= range_.f.max;
            int32_t bits;
            // A float travels as its bit pattern, not converted: 1.0 arrives as 1065353216, and
            // the receiver has to copy the bits back.
            std::memcpy(&bits, &real, sizeof bits);
            value = bits;
        }
        if (!inRange) {
            Beep();
            // range_ still holds the last accepted value, so this undoes the typing.
            ShowValue(true, true);
            // A hidden or disabled box does not pull the focus back.
            if (!IsWindowVisible(window_) || !IsWindowEnabled(window_)) return;
            // Brings WM_SETFOCUS back to this box, and with it the hook and caret removed above.
            SetFocus(window_);
            return;
        }
        Notified answer = Notify(kNotifyEditCommit, value);
        if (!answer.alive) return;
        if (answer.answer) {
            if (mode_ == kEditInteger) {
                range_.i.value = static_cast<int>(whole);
            } else {
                range_.f.value = real;
            }
        } else {
            Beep();
            // No repaint here, as the shared end of the method does it.
            ShowValue(true, false);
        }
    }
    ClearSelection();
    Repaint();
}

// Acts on a first press of X or E without Alt, Ctrl or Shift and passes everything else down the
// chain. For those presses it answers 0 itself, which lets Windows go on processing the key. A
// running composition is left alone.
LRESULT CALLBACK EditKeyboardHook(int code, WPARAM key, LPARAM info) try {
    bool plain = code == HC_ACTION && (key == 'X' || key == 'E') && !(info & (kKeyAlt | kKeyRepeated | kKeyUp)) &&
                 !ControlDown() && !ShiftDown();
    if (!plain) return CallNextHookEx(currentHook, code, key, info);
    HWND edit = focusedEdit;
    InputQueries* input = CurrentSeams().input;
    if (input->CompositionAt(edit)) return 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    // Letter key codes equal the capital letters, so without Caps Lock 'X' (88) becomes 88 - 65 +
    // 97 = 120, 'x'.
    char c = static_cast<char>(caps ? key : key - 'A' + 'a');
    // Sent as WM_CHAR, so the character passes the same checks as a typed one.
    if (edit && input->ExecutableName() == kHookHost) SendMessageA(edit, WM_CHAR, static_cast<BYTE>(c), 0);
    return 0;
} catch (...) {
    // No exception crosses the hook chain.
    return CallNextHookEx(currentHook, code, key, info);
}

// ---- messages ----

int CMyEditBox::OnLButtonDown(ControlWindowRecord*, POINT point) {
    int to = Nearest(point.x);
    if (pendingRelease == window_) {
        pendingRelease = nullptr;
    } else {
        // Capture keeps the drag going outside the box; OnMouseMove ignores moves without it.
        SetCapture(window_);
    }
    MoveCaret(to, false);
    return 1;
}

int CMyEditBox::OnMouseMove(ControlWindowRecord*, WPARAM, POINT point) {
    if (GetCapture() != window_) return 1;
    int to;
    if (point.x < textRect_.left + offsetX_ && first_ > 0) {
        // Each move left of the text scrolls back by one character. On the right, Nearest goes
        // past the shown part and Layout scrolls.
        first_ = Previous(first_);
        to = first_;
    } else {
        to = Nearest(point.x);
    }
    MoveCaret(to, true);
    return 1;
}

int CMyEditBox::OnLButtonUp(ControlWindowRecord*, POINT) {
    if (GetCapture() == window_) {
        ReleaseCapture();
    } else {
        pendingRelease = window_;
    }
    return 1;
}

int CMyEditBox::OnMessage(UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_SETFOCUS:
            OnFocus();
            return 1;
        case WM_KILLFOCUS:
            OnFocusLost();
            return 1;
        case WM_KEYDOWN:
            return OnKeyDown(wparam) ? 1 : 0;
        case WM_CHAR:
            // Tab, line feed, Enter and Escape are reported as unhandled, so whoever sent the
            // message can use them. Letting go of the capture ends a drag in progress.
            if (wparam == 9 || wparam == 10 || wparam == 13 || wparam == 27) {
                if (GetCapture() == window_) ReleaseCapture();
                return 0;
            }
            OnChar(wparam);
            return 1;
        case WM_COPY:
            return 1;
        case WM_IME_STARTCOMPOSITION:
            // Hidden during composition and shown again at its end, a pair that keeps the hide
            // count even. The composition window opens at the caret.
            if (caretShown_) HideCaret(window_);
            if (HIMC context = ImmGetContext(window_)) {
                COMPOSITIONFORM form = {};
                form.dwStyle = CFS_POINT;
                form.ptCurrentPos = {caretX_, caretY_};
                ImmSetCompositionWindow(context, &form);
                ImmReleaseContext(window_, context);
            }
            return 0;
        case WM_IME_ENDCOMPOSITION:
            if (caretShown_) ShowCaret(window_);
            return 0;
        case WM_IME_CHAR:
            OnImeChar(wparam);
            return 1;
        case WM_LBUTTONDBLCLK:
            // Selects everything by setting the ends directly, because MoveCaret would anchor at
            // the old caret and not at 0. In an empty box both ends are 0, which counts as no
            // selection.
            caret_ = end_;
            selecting_ = true;
            anchor_ = 0;
            selEnd_ = end_;
            Layout();
            Repaint();
            return 1;
        default:
            return 0;
    }
}

CBaseControl* MakeEditBox(ControlWindowRecord* record, const ControlDesc& desc) {
    // Create reads the sub-record without a check, so a missing one is refused here.
    if (!desc.sub) return nullptr;
    return MakeObject<CMyEditBox, kClassEditBox>(record, desc);
}

// ---- entries ----

namespace {

// Each entry below tests the result for null and then does nothing or answers zero or null.
CMyEditBox* Edit(HWND control) { return ControlAs<CMyEditBox>(control, {kClassEditBox}); }

}  // namespace

void WINAPI EditBox_SetTextLimit(HWND control, int limit) {
    if (CMyEditBox* edit = Edit(control)) edit->SetTextLimit(limit);
}

int WINAPI EditBox_GetTextLimit(HWND control) {
    CMyEditBox* edit = Edit(control);
    return edit ? edit->limit() : 0;
}

void WINAPI EditBox_SetIntRange(HWND control, const IntRange* range) {
    CMyEditBox* edit = Edit(control);
    if (edit && range) edit->SetIntRange(*range);
}

IntRange* WINAPI EditBox_GetIntRange(HWND control) {
    CMyEditBox* edit = Edit(control);
    // Points into the box itself: writing through it changes the range at once, but neither the
    // text limit nor the display follows, and the pointer ends with the box.
    return edit ? edit->intRange() : nullptr;
}

void WINAPI EditBox_SetFloatRange(HWND control, const FloatRange* range, int decimals) {
    CMyEditBox* edit = Edit(control);
    if (edit && range) edit->SetFloatRange(*range, decimals);
}

FloatRange* WINAPI EditBox_GetFloatRange(HWND control) {
    CMyEditBox* edit = Edit(control);
    return edit ? edit->floatRange() : nullptr;
}

int WINAPI EditBox_GetText(HWND control, LPSTR buffer, int size) {
    CMyEditBox* edit = Edit(control);
    return edit ? edit->GetText(buffer, size) : 0;
}

int WINAPI EditBox_GetInt(HWND control) {
    CMyEditBox* edit = Edit(control);
    // Parses the text as it stands, which may be uncommitted or outside the range; a number beyond
    // int comes back clamped.
    return edit && edit->mode() == kEditInteger ? static_cast<int>(edit->ParseInt()) : 0;
}

float WINAPI EditBox_GetFloat(HWND control) {
    CMyEditBox* edit = Edit(control);
    // Reads the current text too, not the last accepted value.
    return edit && edit->mode() == kEditFloat ? static_cast<float>(edit->ParseFloat()) : 0.0f;
}

int WINAPI EditBox_SetText(HWND control, LPCSTR text) {
    CMyEditBox* edit = Edit(control);
    return edit ? edit->SetText(text) : 0;
}

int WINAPI EditBox_SetInt(HWND control, int value) {
    CMyEditBox* edit = Edit(control);
    return edit && edit->SetInt(value) ? 1 : 0;
}

int WINAPI EditBox_SetFloat(HWND control, float value) {
    CMyEditBox* edit = Edit(control);
    return edit && edit->SetFloat(value) ? 1 : 0;
}

void WINAPI EditBox_SetFocus(HWND control) {
    if (CMyEditBox* edit = Edit(control)) SetFocus(edit->window());
}

}  // namespace bracken
