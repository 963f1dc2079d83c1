/*
 * Creates and paints the frame and the filled rectangle, and picks the class for a static control
 * by its subtype. MakeStatic checks the description first, so the Create methods can follow its
 * pointers. CMyRectangle builds on CMyFrame: TakeFrame must run before the fill area is worked
 * out, since it sets the style and rectangle used there. Painting picks pens and brushes by the
 * enabled flag.
 */
#include "controls/static_controls.h"

#include <memory>

#include "controls/picture_controls.h"
#include "controls/text_controls.h"
#include "core/kinds.h"
#include "core/records.h"

namespace bracken {

namespace {

constexpr int kSubtypeText = 3;
constexpr int kSubtypeIcon = 7;
constexpr int kSubtypeFrame = 9;
constexpr int kSubtypeRectangle = 10;

}  // namespace

// LineTo leaves out its end pixel, so the next line draws that corner. For a rectangle 0,0,10,5
// the path runs (0,4), (0,0), (9,0) with the first pen, then (9,0), (9,4), (1,4) with the second;
// the top right corner thus takes the second pen's colour.
void Outline(HDC dc, const RECT& r, HPEN topLeft, HPEN bottomRight) {
    int right = r.right - 1, bottom = r.bottom - 1;
    HGDIOBJ old = SelectObject(dc, topLeft);
    MoveToEx(dc, r.left, bottom, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, right, r.top);
    SelectObject(dc, bottomRight);
    LineTo(dc, right, bottom);
    LineTo(dc, r.left, bottom);
    SelectObject(dc, old);
}

void DrawFrameOutline(HDC dc, const RECT& client, int style, HPEN light, HPEN dark) {
    switch (style) {
        case kFrameRaised:
            Outline(dc, client, light, dark);
            break;
        case kFrameSunken:
            Outline(dc, client, dark, light);
            break;
        // In a client 10 pixels wide the light outline lies at 1 and 9, the dark one at 0 and 8.
        // Dark is drawn second and wins where the two cross.
        case kFrameEtched: {
            RECT shifted = {client.left + 1, client.top + 1, client.right, client.bottom};
            Outline(dc, shifted, light, light);
            RECT shortened = {client.left, client.top, client.right - 1, client.bottom - 1};
            Outline(dc, shortened, dark, dark);
            break;
        }
        default:
            break;
    }
}

CMyFrame::~CMyFrame() {
    // Pens passed in as handles stay with the caller. TakeFrame sets ownPens_ before it makes the
    // first pen, so a half-finished set is still freed here.
    if (!ownPens_) return;
    for (HPEN pen : pens_) {
        if (pen) DeleteObject(pen);
    }
}

bool CMyFrame::TakeFrame(const FrameDesc& frame) {
    // The same four words are read as colours or as pen handles, depending on penSource.
    const ULONG_PTR words[4] = {frame.light, frame.dark, frame.lightDisabled, frame.darkDisabled};
    ownPens_ = frame.penSource != kPenSourceHandles;
    for (int i = 0; i < 4; ++i) {
        pens_[i] =
            ownPens_ ? CreatePen(PS_SOLID, 1, static_cast<COLORREF>(words[i])) : reinterpret_cast<HPEN>(words[i]);
        if (!pens_[i]) return false;
    }
    style_ = frame.style;
    rect_ = frame.rect;
    MoveControl(&rect_, false);
    return true;
}

int CMyFrame::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    // The sub pointer needs no test here because MakeStatic has already turned away a null one.
    const auto* frame = static_cast<const FrameDesc*>(static_cast<const StaticDesc*>(desc.sub)->record);
    return frame && TakeFrame(*frame) ? 1 : 0;
}

void CMyFrame::PaintFrame(HDC dc) const {
    bool enabled = (flags_ & kFlagEnabled) != 0;
    RECT client;
    GetClientRect(window_, &client);
    DrawFrameOutline(dc, client, style_, pens_[enabled ? 0 : 2], pens_[enabled ? 1 : 3]);
}

int CMyFrame::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    PaintFrame(dc);
    return 1;
}

void CMyFrame::Enable(int enable) {
    CBaseControl::Enable(enable);
    InvalidateRect(window_, nullptr, TRUE);
}

CMyRectangle::~CMyRectangle() {
    if (!ownBrushes_) return;
    for (HBRUSH brush : brushes_) {
        if (brush) DeleteObject(brush);
    }
}

int CMyRectangle::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* rectangle = static_cast<const RectangleDesc*>(static_cast<const StaticDesc*>(desc.sub)->record);
    if (!rectangle || !TakeFrame(rectangle->frame)) return 0;
    const ULONG_PTR words[2] = {rectangle->fill, rectangle->fillDisabled};
    ownBrushes_ = rectangle->fillSource != kFillSourceHandles;
    for (int i = 0; i < 2; ++i) {
        brushes_[i] =
            ownBrushes_ ? CreateSolidBrush(static_cast<COLORREF>(words[i])) : reinterpret_cast<HBRUSH>(words[i]);
        if (!brushes_[i]) return 0;
    }
    // The etched outline is two pixels thick, the others one. With rect_.right at 100, an etched
    // frame is filled from 2 up to 97, between the lines at 1 and 98.
    int inset = style_ == kFrameEtched ? 2 : 1;
    fill_ = {inset, inset, rect_.right - inset, rect_.bottom - inset};
    return 1;
}

int CMyRectangle::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    PaintFrame(dc);
    FillRect(dc, &fill_, brushes_[(flags_ & kFlagEnabled) ? 0 : 1]);
    return 1;
}

// The subtype also decides what record points to: each Create casts it to its own description type
// without a check, so the two must match.
CBaseControl* MakeStatic(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const StaticDesc*>(desc.sub);
    if (!sub || !sub->record) return nullptr;
    switch (sub->subtype) {
        case kSubtypeFrame:
            return MakeObject<CMyFrame, kClassFrame>(record, desc);
        case kSubtypeRectangle:
            return MakeObject<CMyRectangle, kClassRectangle>(record, desc);
        case kSubtypeIcon:
            return MakeObject<CMyIcon, kClassIcon>(record, desc);
        case kSubtypeText:
            return MakeText(record, desc);
        default:
            return nullptr;
    }
}

}  // namespace bracken
