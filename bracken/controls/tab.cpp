/*
 * Builds a tab from one child window per page, all laid over the same rectangle and cut to shape
 * by window regions. The current page's window is shown and the tab paints the images of the
 * others itself, so their ears stay visible. A click is hit-tested against the regions and goes to
 * Select, which may ask the NotifyProc before it updates the pages, swaps windows and repaints.
 * Build has to finish all regions before the first Select. pages_ and pageWindows_ run in parallel
 * by index.
 */
#include "controls/tab.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>

#include "controls/control_entries.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// CombineRgn needs an existing region as its target, hence the empty one made first. A null source
// gives an empty region; null comes back only when creation fails.
HRGN CopyRegion(HRGN region) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy && region) CombineRgn(copy, region, nullptr, RGN_COPY);
    return copy;
}

// `a` less `b` (a copy of `a` when there is no `b`).
HRGN Less(HRGN a, HRGN b) {
    HRGN result = CopyRegion(a);
    if (result && b) CombineRgn(result, a, b, RGN_DIFF);
    return result;
}

}  // namespace

// ---- page ----

CMyTabPage::~CMyTabPage() {
    // These regions are the page's own. The window was given a separate copy in Build, so nothing
    // the system holds is deleted here.
    for (HRGN region : {region_, lessPrevious_, lessNext_}) {
        if (region) DeleteObject(region);
    }
    for (HBITMAP bitmap : images_) {
        if (bitmap) DeleteObject(bitmap);
    }
    if (tooltipWindow_ && IsWindow(tooltipWindow_)) DestroyWindow(tooltipWindow_);
}

void CMyTabPage::DrawImage(HDC dc, HRGN clip) const {
    // A state without a picture falls back to the normal image; with no normal image either,
    // nothing is drawn.
    HBITMAP image = images_[imageState_] ? images_[imageState_] : images_[0];
    if (!image) return;
    // The saved state takes the clip off again, so the tab can draw several pages into one DC,
    // each with its own clip.
    int saved = SaveDC(dc);
    if (clip) ExtSelectClipRgn(dc, clip, RGN_AND);
    CScaleHelper::Blit(dc, image);
    RestoreDC(dc, saved);
}

int CMyTabPage::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    HRGN clip = nullptr;
    if (!selected_) clip = index_ < current_ ? lessNext_ : lessPrevious_;
    DrawImage(dc, clip);
    return 1;
}

void CMyTabPage::Destroy() {
    // Controls on the page may have been destroyed on their own, so dead handles are skipped.
    for (HWND control : controls_) {
        if (IsWindow(control)) Control_Destroy(control);
    }
    controls_.clear();
    CBaseControl::Destroy();
}

// ---- tab ----

CMyTab::~CMyTab() = default;

HWND CMyTab::pageWindow(int page) const { return page >= 0 && page < count() ? pageWindows_[page] : nullptr; }

int CMyTab::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (Build(desc)) return 1;
    // The page objects were handed to their windows' records, so destroying the windows is the
    // cleanup and pages_ just drops its pointers.
    for (HWND page : pageWindows_) {
        if (IsWindow(page)) DestroyWindow(page);
    }
    pageWindows_.clear();
    pages_.clear();
    return 0;
}

bool CMyTab::Build(const ControlDesc& desc) {
    const auto* sub = static_cast<const TabDesc*>(desc.sub);
    MainWindowRecord* main = mainRecord();
    if (!sub || !sub->pages || !ValidCount(sub->count, sub->initial) || !main || !main->helper) return false;
    // The bounding box of every page's polygon, design units.
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int i = 0; i < sub->count; ++i) {
        const ShapeDesc& shape = sub->pages[i].shape;
        if (shape.kind != kShapePolygon || shape.polygon.count < 3 || !shape.polygon.points) return false;
        for (int p = 0; p < shape.polygon.count; ++p) {
            const POINT& pt = shape.polygon.points[p];
            // The extreme start values give way to the first point. Points (10,5), (60,5) and
            // (120,40) end as the box 10,5,120,40.
            box = {std::min(box.left, pt.x), std::min(box.top, pt.y), std::max(box.right, pt.x),
                   std::max(box.bottom, pt.y)};
        }
    }
    // Pages carry the tooltips: the tab's own record keeps none.
    ControlWindowRecord* own = record();
    // The kind tells whether the value is an allocated string, so the string is freed before the
    // kind is cleared.
    if (own->tooltipKind == kTooltipText) delete[] reinterpret_cast<char*>(own->tooltipValue);
    own->tooltipKind = 0;
    own->tooltipValue = 0;
    own->itemTooltip = true;
    RECT placed = box;
    MoveControl(&placed, false);
    box_ = placed;
    bool scale = !(flags_ & kFlagUnscaledImages);
    // The corner of the bounding box in the same units as the placed shapes: scaled if they are,
    // plain if they are not.
    POINT origin = {scale ? main->helper->Scale(box.left) : box.left, scale ? main->helper->Scale(box.top) : box.top};

    for (int i = 0; i < sub->count; ++i) {
        const PictureDesc& picture = sub->pages[i];
        const TooltipDesc* tip = TooltipAt(desc, i);
        TooltipDesc tipCopy = {};
        if (tip) {
            tipCopy = *tip;
            if (tip->kind == kTooltipText) {
                // The vector may grow as pages are added, but that moves the owning pointers and
                // not the strings, so addresses taken earlier stay valid.
                tipTexts_.push_back(CTextHelper::CopyString(reinterpret_cast<const char*>(tip->value)));
                tipCopy.value = reinterpret_cast<ULONG_PTR>(tipTexts_.back().get());
            }
        }
        const TooltipDesc* tips[1] = {&tipCopy};
        ControlDesc pageDesc = {};
        pageDesc.id = desc.id;
        pageDesc.owner = owner_;
        pageDesc.tooltips = tip ? tips : nullptr;
        pageDesc.flags = kFlagEnabled;
        pageDesc.host = window_;
        pageDesc.ownerControl = window_;
        HWND pageWindow = CreateControlWindow(pageDesc, window_, WS_CHILD | WS_TABSTOP);
        ControlWindowRecord* pageRecord = ControlRecordOf(pageWindow);
        auto page = std::make_unique<CMyTabPage>();
        CMyTabPage* made = page.get();
        if (!pageRecord || !InstallObject(pageRecord, pageDesc, std::move(page), kClassTabPage)) {
            // This window is not in pageWindows_ yet, so the cleanup in Create would miss it.
            // Failures further down can simply return false.
            if (pageWindow) DestroyWindow(pageWindow);
            return false;
        }
        pageWindows_.push_back(pageWindow);
        pages_.push_back(made);
        made->index_ = i;
        // Each page window covers the whole tab, so page and tab share one coordinate system and a
        // region fits both.
        SetWindowPos(pageWindow, nullptr, 0, 0, box_.right, box_.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        PlacedShape shape = main->helper->PlaceShape(picture.shape, scale);
        if (!shape.region) return false;
        // Moves the region to its place within the tab: with the box starting at 10 and this
        // page's shape at 60, it shifts right by 50.
        OffsetRgn(shape.region, shape.bounds.left - origin.x, shape.bounds.top - origin.y);
        made->region_ = shape.region;
        for (int k = 0; k < 3; ++k) {
            // A zero entry means the page has no picture for that state, which is no error; a
            // picture that is named but fails to load is.
            if (!picture.images[k]) continue;
            made->images_[k] = main->helper->LoadBitmap(picture.source, picture.images[k], main->resourceModule, scale);
            if (!made->images_[k]) return false;
        }
        if (pageRecord->tooltipKind) {
            if (pageRecord->tooltipKind == kTooltipText) {
                // The record points at the tab's copy, which outlives it.
                delete[] reinterpret_cast<char*>(pageRecord->tooltipValue);
                pageRecord->tooltipValue = tipCopy.value;
            }
            pageRecord->itemTooltip = true;  // the tab owns the text; the page's tools are its own
        }
    }
    current_ = sub->initial;
    // Intersecting all pages leaves the part they share, typically the body. The ears are what
    // remains of each page, so tooltips can be added only after every region is known.
    HRGN common = CopyRegion(pages_[0]->region_);
    for (CMyTabPage* page : pages_) CombineRgn(common, common, page->region_, RGN_AND);
    for (int i = 0; i < count(); ++i) {
        if (ControlRecordOf(pageWindows_[i])->tooltipKind) AddEarTools(i, common);
    }
    DeleteObject(common);
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < count(); ++i) {
        CMyTabPage* page = pages_[i];
        // The first page has no previous and the last no next neighbour. ClipOf does not ask for
        // the missing one: a page before the current one has a next, a page after it has a
        // previous.
        page->lessPrevious_ = i > 0 ? Less(page->region_, pages_[i - 1]->region_) : nullptr;
        page->lessNext_ = i + 1 < count() ? Less(page->region_, pages_[i + 1]->region_) : nullptr;
        CombineRgn(all, all, page->region_, RGN_OR);
        // SetWindowRgn takes over the region it is given, so it gets a copy while region_ stays
        // usable for hit tests and clipping.
        SetWindowRgn(pageWindows_[i], CopyRegion(page->region_), FALSE);
    }
    SetWindowRgn(window_, all, FALSE);  // the window owns it now
    // The tab stands in for its window as the owner of the pages' controls.
    SetWindowLongPtrA(window_, kMainRecordOffset, reinterpret_cast<LONG_PTR>(main));
    int initial = current_;
    // With current_ already at the initial page, Select would return before it repaints; -1 makes
    // it count as a change.
    current_ = -1;
    Select(initial, false);
    return true;
}

void CMyTab::AddEarTools(int page, HRGN common) {
    // The ear: what of the page lies outside the part all pages share.
    HRGN ear = Less(pages_[page]->region_, common);
    // A tooltip tool takes a rectangle, so the ear is reduced to its bounding box. If the region
    // could not be made, the box stays empty.
    RECT box = {};
    if (ear) {
        GetRgnBox(ear, &box);
        DeleteObject(ear);
    }
    MainWindowRecord* main = mainRecord();
    HWND tips = MakeTooltipWindow(window_, main ? main->instance : nullptr);
    // Without a tooltip window the page goes without tooltips; Build does not fail for it.
    if (!tips) return;
    pages_[page]->tooltipWindow_ = tips;
    // One tool on the page window (while it is current) and one on the tab
    // (while another page is), both over the ear.
    for (HWND over : {pageWindows_[page], window_}) {
        TTTOOLINFOA info = {};
        info.cbSize = TTTOOLINFOA_V2_SIZE;
        info.uFlags = TTF_SUBCLASS;
        info.hwnd = over;
        // Both tools carry the page window as their id and differ in hwnd, so a text request from
        // either one names the page.
        info.uId = reinterpret_cast<UINT_PTR>(pageWindows_[page]);
        info.rect = box;
        info.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

bool CMyTab::Select(int page, bool notify) {
    if (page < 0 || page >= count()) return false;
    if (notify) {
        // The NotifyProc may destroy the tab, so the guard is asked before any member is touched
        // again. The veto comes before any state changes, and if no notification was sent the
        // selection goes ahead.
        LifeGuard guard(this);
        Notified answer = Notify(kNotifySelChanged, page);
        if (!guard.alive() || (answer.sent && answer.answer == 0)) return false;
    }
    for (int i = 0; i < count(); ++i) {
        CMyTabPage* p = pages_[i];
        p->current_ = page;
        p->selected_ = i == page;
        // Disabled wins over selected. With three pages, the middle one disabled and page 0
        // chosen, the states become 1, 2, 0.
        p->imageState_ = IsWindowEnabled(pageWindows_[i]) ? (i == page ? 1 : 0) : 2;
        ShowWindow(pageWindows_[i], i == page ? SW_SHOWNA : SW_HIDE);
    }
    // Choosing the current page again still refreshes states and visibility above, but skips the
    // repaint.
    if (page == current_) return true;
    current_ = page;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    return true;
}

// Takes a page other than the current one. With page 1 of four current, pages 0 and 2 are drawn
// less page 1, and page 3 less page 2.
HRGN CMyTab::ClipOf(int page) const { return page < current_ ? pages_[page]->lessNext_ : pages_[page]->lessPrevious_; }

int CMyTab::OnPaint(ControlWindowRecord*, HDC dc) {
    // current_ is -1 while Build prepares its first Select; painting then would index outside
    // pages_.
    if (flags_ & kFlagHidden || current_ < 0) return 0;
    HDC memory = CreateCompatibleDC(dc);
    // Composing off screen keeps the overlapping images from flickering. The extents are held at
    // one pixel or more in case the box is empty.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1L, box_.right), std::max(1L, box_.bottom));
    HGDIOBJ old = SelectObject(memory, bitmap);
    pages_[current_]->DrawImage(memory, nullptr);
    for (int i = 0; i < count(); ++i) {
        if (i != current_) pages_[i]->DrawImage(memory, ClipOf(i));
    }
    BitBlt(dc, 0, 0, box_.right, box_.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return 1;
}

int CMyTab::OnLButtonDown(ControlWindowRecord*, POINT point) {
    // The current page is tested first, so a click where pages overlap does not switch away from
    // it. Among the others the lowest index wins, and a disabled page there swallows the click.
    if (current_ >= 0 && PtInRegion(pages_[current_]->region_, point.x, point.y)) return 1;
    for (int i = 0; i < count(); ++i) {
        if (i == current_ || !PtInRegion(pages_[i]->region_, point.x, point.y)) continue;
        if (IsWindowEnabled(pageWindows_[i])) Select(i, true);
        break;
    }
    return 1;
}

void CMyTab::Enable(int enable) {
    CBaseControl::Enable(enable);
    for (HWND page : pageWindows_) EnableWindow(page, enable ? TRUE : FALSE);
    InvalidateRect(window_, nullptr, FALSE);
}

void CMyTab::Destroy() {
    // A page object is used only while its window lives, since it belongs to that window's record.
    // tipTexts_ is left alone because page records point into it.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (IsWindow(pageWindows_[i])) pages_[i]->Destroy();
    }
    pages_.clear();
    pageWindows_.clear();
    CBaseControl::Destroy();
}

bool CMyTab::EnablePage(int page, bool enable) {
    if (page < 0 || page >= count()) return false;
    // The state is set before EnableWindow, which sends WM_ENABLE at once, so a repaint it sets
    // off finds the new picture. Disabling the current page does not move the selection.
    pages_[page]->imageState_ = enable ? (page == current_ ? 1 : 0) : 2;
    EnableWindow(pageWindows_[page], enable ? TRUE : FALSE);
    return true;
}

bool CMyTab::SetPageImages(int page, const PageImageSet& set) {
    MainWindowRecord* main = mainRecord();
    if (page < 0 || page >= count() || !main || !main->helper || !set.images) return false;
    CMyTabPage* p = pages_[page];
    bool scale = !(flags_ & kFlagUnscaledImages);
    bool loaded = true;
    // All three slots are replaced even when one fails to load. A zero entry clears its slot and
    // does not count as a failure.
    for (int k = 0; k < 3; ++k) {
        if (p->images_[k]) DeleteObject(p->images_[k]);
        p->images_[k] =
            set.images[k] ? main->helper->LoadBitmap(set.source, set.images[k], main->resourceModule, scale) : nullptr;
        loaded = loaded && (p->images_[k] || !set.images[k]);
    }
    // The image is drawn by the page window while it is current and by the tab otherwise, so both
    // are invalidated.
    InvalidateRect(pageWindows_[page], nullptr, FALSE);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    return loaded;
}

HWND CMyTab::AddPageControl(int page, const ControlDesc& desc) {
    if (page < 0 || page >= count()) return nullptr;
    // The caller's description is constant, so the host is changed in a copy.
    ControlDesc copy = desc;
    copy.host = pageWindows_[page];
    HWND control = Control_Create(&copy);
    if (!control) return nullptr;
    try {
        pages_[page]->controls_.push_back(control);
    } catch (const std::bad_alloc&) {
        // A control that could not be listed would escape Destroy and RemovePageControl, so it is
        // destroyed again.
        Control_Destroy(control);
        return nullptr;
    }
    return control;
}

void CMyTab::RemovePageControl(int page, HWND child) {
    if (page < 0 || page >= count()) return;
    auto& list = pages_[page]->controls_;
    // Only a child listed on this page is destroyed; other handles are ignored. It leaves the list
    // first, so the list holds no dead handle while the control goes down.
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end()) return;
    list.erase(it);
    Control_Destroy(child);
}

CBaseControl* MakeTab(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyTab, kClassTab>(record, desc);
}

// ---- entries (slots 69 to 74) ----

namespace {

CMyTab* Tab(HWND control) { return ControlAs<CMyTab>(control, {kClassTab}); }

}  // namespace

HWND WINAPI Tab_AddPageControl(HWND control, int page, const ControlDesc* desc) {
    CMyTab* tab = Tab(control);
    return tab && desc ? tab->AddPageControl(page, *desc) : nullptr;
}

void WINAPI Tab_RemovePageControl(HWND control, int page, HWND child) {
    if (CMyTab* tab = Tab(control)) tab->RemovePageControl(page, child);
}

int WINAPI Tab_EnablePage(HWND control, int page, int enable) {
    CMyTab* tab = Tab(control);
    return tab && tab->EnablePage(page, enable != 0) ? 1 : 0;
}

// The answer 0 stands for the first page as well as for a handle that is no tab.
int WINAPI Tab_GetCurSel(HWND control) {
    CMyTab* tab = Tab(control);
    return tab ? tab->current() : 0;
}

// Selects without notifying, so there is no veto, and a disabled page can be chosen here though
// not by a click.
int WINAPI Tab_SetCurSel(HWND control, int page) {
    CMyTab* tab = Tab(control);
    return tab && tab->Select(page, false) ? 1 : 0;
}

int WINAPI Tab_SetPageImages(HWND control, int page, const PageImageSet* set) {
    CMyTab* tab = Tab(control);
    return tab && set && tab->SetPageImages(page, *set) ? 1 : 0;
}

}  // namespace bracken
