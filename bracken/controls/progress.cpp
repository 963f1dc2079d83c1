/*
 * Builds a progress display out of several windows: a child window for the bar picture, an
 * optional caption and a percentage text. StepBy adds to a running count, turns it into a whole
 * percentage and, when that differs from the one shown, hands it to the bar, repaints the control
 * and rewrites the text. The bar works in two ways: with mode_ 0 its window slides in from the
 * left, otherwise the window stays put and more of its picture is painted. Build has to set the
 * total and the bar its travel before the first step.
 */
#include "controls/progress.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "controls/control_entries.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "windows/main_window_record.h"

namespace bracken {

namespace {

constexpr int kSubtypeText = 3;

// A static text beside the progress window.
HWND MakeText(const CBaseControl& progress, const TextDesc& text) {
    StaticDesc sub = {kSubtypeText, &text};
    ControlDesc desc = {};
    desc.owner = progress.owner();
    // The texts take over the control's hidden bit, so a progress made hidden leaves no stray
    // caption or percentage on screen.
    desc.flags = kFlagEnabled | (progress.flags() & kFlagHidden);
    desc.kind = kKindStatic;
    desc.sub = &sub;
    desc.host = GetParent(progress.window());
    return Control_Create(&desc);
}

}  // namespace

// ---- bar ----

int CMyProgressBar::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc) || !LoadPicture(picture_)) return 0;
    RECT parent;
    GetClientRect(GetParent(window_), &parent);
    // The travel is what the offset leaves of the parent's client width: a parent 200 wide with
    // offset 10 gives 190.
    travel_ = parent.right - offset_;
    RECT own;
    GetWindowRect(window_, &own);
    MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&own), 2);
    // A sliding bar starts with just offset_ pixels inside the parent's left edge: a bar 200 wide
    // with offset 10 starts at -190.
    x_ = mode_ ? 0 : offset_ - (own.right - own.left);
    SetWindowPos(window_, nullptr, x_, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

void CMyProgressBar::SetPercent(unsigned percent) {
    // The product is taken in 64 bits so it cannot wrap; with a travel of 190, 50 percent gives
    // 95.
    int x = static_cast<int>(static_cast<long long>(percent) * travel_ / 100);
    if (mode_) {
        if (x == uncovered_) return;
        uncovered_ = x;
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        return;
    }
    RECT own;
    GetWindowRect(window_, &own);
    // At full travel the bar's right edge meets the parent's: 190 + 10 - 200 = 0 for a bar 200
    // wide.
    int at = x + offset_ - (own.right - own.left);
    if (at == x_) return;
    x_ = at;
    MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&own), 2);
    SetWindowPos(window_, nullptr, at, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
}

int CMyProgressBar::OnPaint(ControlWindowRecord* record, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    if (!mode_) return CPictObj::OnPaint(record, dc);
    // Only the uncovered part: the rest keeps what was painted before.
    BITMAP info;
    if (!images_[0] || !GetObjectA(images_[0], sizeof info, &info)) return 1;
    // The bitmap's width caps the copy; with uncovered_ 95 and offset 10, the first 105 columns
    // are painted.
    int width = std::min(static_cast<int>(info.bmWidth), uncovered_ + offset_);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, images_[0]);
    BitBlt(dc, 0, 0, width, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return 1;
}

// ---- progress ----

CMyProgress::~CMyProgress() {
    if (background_) DeleteObject(background_);
}

int CMyProgress::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (Build(desc)) return 1;
    // Build can stop halfway, so the windows already made are removed here; the bitmap is left to
    // the destructor.
    DestroyParts();
    return 0;
}

bool CMyProgress::Build(const ControlDesc& desc) {
    const auto* sub = static_cast<const ProgressDesc*>(desc.sub);
    MainWindowRecord* main = mainRecord();
    if (!sub || !sub->percent || !sub->bar || !main) return false;
    RECT rect = sub->rect;
    MoveControl(&rect, false);

    // The window's background under the control, drawn while the bar slides.
    RECT at;
    GetWindowRect(window_, &at);
    MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&at), 2);
    HDC screen = GetDC(window_);
    background_ = CreateCompatibleBitmap(screen, std::max(1, static_cast<int>(rect.right)),
                                         std::max(1, static_cast<int>(rect.bottom)));
    if (background_ && main->background) {
        HDC source = CreateCompatibleDC(screen), target = CreateCompatibleDC(screen);
        HGDIOBJ oldSource = SelectObject(source, main->background);
        HGDIOBJ oldTarget = SelectObject(target, background_);
        // at holds the control's place in the parent's client area, so this copies the piece of
        // the main background lying under it.
        BitBlt(target, 0, 0, rect.right, rect.bottom, source, at.left, at.top, SRCCOPY);
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
        DeleteDC(source);
        DeleteDC(target);
    }
    ReleaseDC(window_, screen);
    if (!background_) return false;
    mode_ = sub->mode;
    total_ = sub->total ? sub->total : 1;  // a total of 0 counts as 1

    ControlDesc barDesc = {};
    barDesc.owner = owner_;
    // The bar stays hidden until the last step of Build, so a failure on the way never shows it.
    barDesc.flags = kFlagEnabled | (flags_ & kFlagUnscaledImages) | kFlagHidden;
    barDesc.host = window_;
    barWindow_ = CreateControlWindow(barDesc, window_, WS_CHILD);
    ControlWindowRecord* barRecord = ControlRecordOf(barWindow_);
    auto bar = std::make_unique<CMyProgressBar>();
    // Configure comes first because the bar's Create already reads the picture, mode and offset.
    bar->Configure(sub->bar, sub->mode, sub->barOffset);
    CMyProgressBar* made = bar.get();
    if (!barRecord || !InstallObject(barRecord, barDesc, std::move(bar), kClassOwnerDrawn)) return false;
    bar_ = made;

    if (sub->caption) {
        captionWindow_ = MakeText(*this, *sub->caption);
        if (!captionWindow_) return false;
    }
    TextDesc percent = *sub->percent;
    percent.source = 0;
    // The text points at the control's own buffer, which starts as "0%" and is rewritten by
    // StepBy.
    percent.text = reinterpret_cast<ULONG_PTR>(text_);
    percentWindow_ = MakeText(*this, percent);
    if (!percentWindow_) return false;
    bar_->Show(1);
    return true;
}

void CMyProgress::DestroyParts() {
    // Both texts are hosted by the control's parent, not by the control, so they need destroying
    // by hand; IsWindow skips those already gone.
    for (HWND* part : {&captionWindow_, &percentWindow_}) {
        if (*part && IsWindow(*part)) DestroyWindow(*part);
        *part = nullptr;
    }
    if (barWindow_ && IsWindow(barWindow_)) DestroyWindow(barWindow_);
    barWindow_ = nullptr;
    bar_ = nullptr;
}

void CMyProgress::Destroy() {
    DestroyParts();
    CBaseControl::Destroy();
}

int CMyProgress::OnPaint(ControlWindowRecord*, HDC dc) {
    // The background is drawn once for each change of percentage: StepBy sets the flag and the
    // next paint clears it. An uncovered bar never moves, so it needs no background.
    if (mode_ || !backgroundPending_ || (flags_ & kFlagHidden)) return 0;
    backgroundPending_ = false;
    CScaleHelper::Blit(dc, background_);
    return 1;
}

unsigned CMyProgress::StepBy(unsigned count) {
    if (shown_ == 100) return 100;
    value_ += count;
    if (value_ > total_) value_ = total_;
    // 64 bits: value x 100 does not wrap for any 32-bit total.
    auto percent = static_cast<unsigned>(value_ * 100 / total_);
    // Steps too small to change the whole percentage redraw nothing, though value_ keeps them:
    // with a total of 1000, steps of 5 show 0, then 1.
    if (percent == shown_) return percent;
    backgroundPending_ = true;
    shown_ = percent;
    std::snprintf(text_, sizeof text_, "%u%%", percent);
    if (bar_) bar_->SetPercent(percent);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    if (percentWindow_) Text_SetText(percentWindow_, text_);
    return percent;
}

CBaseControl* MakeProgress(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyProgress, kClassProgress>(record, desc);
}

int WINAPI Progress_StepBy(HWND control, int count) {
    // A window that is not a progress control answers 0. The count goes in as unsigned, so -1
    // becomes 4294967295 and is clamped to the total.
    auto* progress = ControlAs<CMyProgress>(control, {kClassProgress});
    return progress ? static_cast<int>(progress->StepBy(static_cast<unsigned>(count))) : 0;
}

}  // namespace bracken
