/*
 * Shows one picture of a set as a face and, on a left press, opens a pop-up with a child window
 * for each item not hidden. The pop-up is measured and placed first, then filled with hidden
 * items, rolled out, and only then are the items shown. While it is open the menu window holds the
 * mouse capture until an enabled item under the pointer takes it; the item hands it back when the
 * pointer leaves. Choices are posted to the menu window, which closes the pop-up, changes the face
 * and notifies the host. Items borrow the menu's pictures and tooltip texts, so the menu must
 * outlive its pop-up.
 */
#include "controls/menu.h"

#include <algorithm>

#include "controls/list_box.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/seams.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

PopupPlan PlanPopup(const std::vector<SIZE>& cells, bool vertical, int hs, int vs, const RECT& face, int screenWidth,
                    int screenHeight) {
    int cellWidth = 0, cellHeight = 0;
    for (const SIZE& s : cells) {
        cellWidth = std::max(cellWidth, static_cast<int>(s.cx));
        cellHeight = std::max(cellHeight, static_cast<int>(s.cy));
    }
    int k = static_cast<int>(cells.size());
    // Items are centred in cells of the largest size, so the pop-up holds k
    // whole cells.
    int width, height;
    // The 4 is a border of 2 on both sides, and k cells have k + 1 gaps around them. Three cells
    // of 40 by 20 with hs 8 and vs 6 give, when vertical, a width of 40 + 16 + 4 = 60 and a height
    // of 60 + 4 * 3 + 4 = 76. OpenPopup places the items by the same sums, so both must change
    // together.
    if (vertical) {
        width = cellWidth + 2 * hs + 4;
        height = k * cellHeight + (k + 1) * (vs / 2) + 4;
    } else {
        width = k * cellWidth + (k + 1) * hs + 4;
        height = cellHeight + vs + 4;
    }
    const int W = screenWidth, H = screenHeight;
    PopupPlan plan;
    int left, top;
    if (vertical) {
        // Room left over once the pop-up and a gap of 2 are taken off; negative means it does not
        // fit. With H 600, a face from 530 to 560 and height 76, below is -38 and above is 452, so
        // the pop-up goes above with its top at 452.
        int below = H - face.bottom - height - 2, above = face.top - height - 2;
        if (below >= 0) {
            top = face.bottom + 2;
        } else if (above >= 0) {
            top = face.top - 2 - height;
            plan.backwards = true;
        } else if (below > above) {
            top = 2;
            plan.backwards = true;
        } else {
            top = H - 2 - height;
        }
        // Centres the pop-up on the face, then shifts it by 2. A face from 100 to 140 and a width
        // of 60 give 102 - (-40 + 60) / 2 = 92.
        left = face.left + 2 - ((face.left - face.right) + width) / 2;
        if (left + width > W) left = W - width;
    } else {
        int right = W - face.right - width - 2, leftRoom = face.left - width - 2;
        if (right >= 0) {
            left = face.right + 2;
        } else if (leftRoom >= 0) {
            left = face.left - 2 - width;
            plan.backwards = true;
        } else if (leftRoom < right) {
            left = 2;
            plan.backwards = true;
        } else {
            left = W - 2 - width;
        }
        top = face.top + 2 - ((face.top - face.bottom) + height) / 2;
        // The bottom edge is corrected before the top, so a pop-up taller than the screen ends up
        // with its top at 2 and its first part in view.
        if (top + height > H) top = H - height;
        if (top < 0) top = 2;
    }
    plan.rect = {left, top, left + width, top + height};
    return plan;
}

// ---- menu ----

CMyMenu::~CMyMenu() {
    // The pop-up goes in the destructor's body, while pictures_ and tips_ still exist, because its
    // items point into them. IsWindow covers a window already destroyed along with its owner.
    if (popup_ && IsWindow(popup_)) DestroyWindow(popup_);
    if (itemTooltipWindow_ && IsWindow(itemTooltipWindow_)) DestroyWindow(itemTooltipWindow_);
    // A non-null popup_ here means the menu was still open and the record's tooltip kind was
    // zeroed. Restoring it makes the kind match the value still held in the record.
    if (ControlWindowRecord* rec = record(); rec && popup_) rec->tooltipKind = savedTooltipKind_;
}

int CMyMenu::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const MenuDesc*>(desc.sub);
    // Checked before anything is loaded, since current_ is later used as an index into pictures_
    // and tips_ without another test.
    if (!sub || !ValidCount(sub->count, sub->current) || !sub->items || !sub->popup) return 0;
    if (!CBaseControl::Create(record, desc)) return 0;
    MainWindowRecord* main = mainRecord();
    if (!main || !main->helper) return 0;
    for (int i = 0; i < sub->count; ++i) {
        // Each picture has its own heap object, so the addresses given to LoadPicture and to the
        // items do not depend on where the vector keeps its elements.
        auto prepared = std::make_unique<PreparedPicture>();
        if (!main->helper->LoadPictureDibs(sub->items[i], main->resourceModule, prepared.get())) return 0;
        pictures_.push_back(std::move(prepared));
    }
    itemFlags_.assign(sub->count, kFlagEnabled);
    popupDesc_ = BackgroundColours(*sub->popup);
    tips_.resize(sub->count);
    for (int i = 0; i < sub->count; ++i) {
        const TooltipDesc* tip = TooltipAt(desc, i);
        if (!tip) continue;
        tips_[i].kind = tip->kind;
        tips_[i].value = tip->value;
        if (tip->kind == kTooltipText) {
            // The text is copied, so the host's description need not outlive this call, and
            // `value` is redirected to the copy.
            tips_[i].text = CTextHelper::CopyString(reinterpret_cast<const char*>(tip->value));
            tips_[i].value = reinterpret_cast<ULONG_PTR>(tips_[i].text.get());
        }
    }
    current_ = sub->current;
    SetRecordTooltip(current_);
    if (!LoadPicture(&pictures_[current_]->picture())) return 0;
    flags_ |= kFlagToggle;
    vertical_ = desc.kind != kKindMenuHorizontal;
    cursorWord_ = main->cursorWords[10];
    return 1;
}

// The record owns its text: the old one is deleted and a fresh copy released into it, separate
// from the one in tips_. Procedures and string ids are plain values without ownership. An item
// with no tooltip leaves the record with kind 0.
void CMyMenu::SetRecordTooltip(int index) {
    ControlWindowRecord* rec = record();
    if (!rec) return;
    if (rec->tooltipKind == kTooltipText) delete[] reinterpret_cast<char*>(rec->tooltipValue);
    const Tip& tip = tips_[index];
    rec->tooltipKind = 0;
    rec->tooltipValue = 0;
    if (tip.kind == kTooltipProc || tip.kind == kTooltipStringId) {
        rec->tooltipKind = tip.kind;
        rec->tooltipValue = tip.value;
    } else if (tip.kind == kTooltipText && tip.text) {
        rec->tooltipKind = kTooltipText;
        rec->tooltipValue = reinterpret_cast<ULONG_PTR>(CTextHelper::CopyString(tip.text.get()).release());
    }
}

bool CMyMenu::ShowItem(int index) {
    ShowWindow(window_, SW_HIDE);
    // Bitmaps of the old face are GDI objects and must be deleted before LoadPicture fills the
    // slots again. Nulling them keeps a failed load from leaving dead handles behind.
    for (HBITMAP& bitmap : images_) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    current_ = index;
    SetRecordTooltip(index);
    bool loaded = LoadPicture(&pictures_[index]->picture());
    // SW_SHOWNA brings the face back without activating it; a control the host has hidden stays
    // hidden.
    if (!(flags_ & kFlagHidden)) ShowWindow(window_, SW_SHOWNA);
    Repaint();
    return loaded;
}

int CMyMenu::SetSelection(int index) {
    // Choosing the item already shown succeeds without reloading or flicker.
    if (index == current_) return 1;
    if (index < 0 || index >= count()) return 0;
    return ShowItem(index) ? 1 : 0;
}

bool CMyMenu::SetItemFlag(int index, DWORD flag, bool set) {
    if (index < 0 || index >= count()) return false;
    itemFlags_[index] = set ? (itemFlags_[index] | flag) : (itemFlags_[index] & ~flag);
    return true;
}

// On failure popup_ and the lists may be partly filled; the caller must then run ClosePopup, as
// OnLButtonDown does. A menu with all its items hidden fails before a window is created.
bool CMyMenu::OpenPopup() {
    MainWindowRecord* main = mainRecord();
    const CommonServiceTable* service = Services();
    if (!main || !main->helper || !service || !service->screenInfo) return false;
    bool scale = !(flags_ & kFlagUnscaledImages);
    std::vector<SIZE> cells;
    std::vector<int> shown;
    for (int i = 0; i < count(); ++i) {
        if (itemFlags_[i] & kFlagHidden) continue;
        SIZE size = {};
        // The region is made only for its bounds and has to be deleted here. `scale` follows the
        // same flag that the item windows receive below, so the measured cells fit the pictures
        // drawn.
        PlacedShape placed = main->helper->PlaceShape(pictures_[i]->picture().shape, scale);
        if (!placed.region) return false;
        DeleteObject(placed.region);
        size = {placed.bounds.right - placed.bounds.left, placed.bounds.bottom - placed.bounds.top};
        cells.push_back(size);
        // `cells` and `shown` run in parallel: with item 1 of four hidden, shown holds 0, 2, 3,
        // and n counts places while i is the item's index.
        shown.push_back(i);
    }
    if (shown.empty()) return false;
    const ScreenInfo& screen = *service->screenInfo;
    int hs = screen.horizontalSpacing, vs = screen.verticalSpacing;
    RECT face;
    GetWindowRect(window_, &face);
    PopupPlan plan = PlanPopup(cells, vertical_, hs, vs, face, screen.width, screen.height);
    popup_ = CMyBkgnd::CreatePopup(std::make_unique<CMyBkgnd>(), popupDesc_, owner_, plan.rect);
    if (!popup_) return false;

    int cellWidth = 0, cellHeight = 0;
    for (const SIZE& s : cells) {
        cellWidth = std::max(cellWidth, static_cast<int>(s.cx));
        cellHeight = std::max(cellHeight, static_cast<int>(s.cy));
    }
    // Border plus one gap, as in PlanPopup. With cells 20 high and vs 6 the vertical cells start
    // at 5, 28 and 51; the last ends at 71, and gap and border complete the 76.
    POINT cell = {hs + 2, vs / 2 + 2};
    for (size_t n = 0; n < shown.size(); ++n) {
        int i = shown[n];
        const TooltipDesc tipDesc = {tips_[i].kind, tips_[i].value};
        const TooltipDesc* tips[1] = {&tipDesc};
        ControlDesc desc = {};
        desc.owner = owner_;
        desc.tooltips = tips_[i].kind ? tips : nullptr;
        // Items start hidden so that they do not appear while the background is still rolling out;
        // they are shown after RollOut.
        desc.flags = (itemFlags_[i] & kFlagEnabled) | (flags_ & kFlagUnscaledImages) | kFlagHidden;
        desc.host = popup_;
        desc.ownerControl = window_;
        HWND item = CreateControlWindow(desc, popup_, WS_CHILD);
        ControlWindowRecord* itemRecord = ControlRecordOf(item);
        auto object = std::make_unique<CMyMenuItem>();
        // Must come before the installation, because CMyMenuItem::Create loads picture_, which is
        // null until it is configured.
        object->Configure(window_, i, &pictures_[i]->picture());
        if (!itemRecord || !InstallObject(itemRecord, desc, std::move(object), kClassMenuItem)) {
            // This window is not in itemWindows_ yet, so it is destroyed here. Those finished
            // earlier are children of the pop-up and go with it.
            if (item) DestroyWindow(item);
            return false;
        }
        if (ControlWindowRecord* rec = record()) itemRecord->notifyId = rec->notifyId;
        // Centres an item smaller than its cell: a picture 24 wide in a cell of 40 moves right by
        // 8.
        int x = cell.x + (cellWidth - cells[n].cx) / 2, y = cell.y + (cellHeight - cells[n].cy) / 2;
        SetWindowPos(item, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (itemRecord->tooltipKind) {
            // The item's record keeps pointing at the menu's copy of the text.
            if (itemRecord->tooltipKind == kTooltipText) {
                delete[] reinterpret_cast<char*>(itemRecord->tooltipValue);
                itemRecord->tooltipValue = tips_[i].value;
            }
            AddItemTool(itemRecord, popup_, &itemTooltipWindow_);
        }
        itemWindows_.push_back(item);
        itemIndexes_.push_back(i);
        if (vertical_) {
            cell.y += cellHeight + vs / 2;
        } else {
            cell.x += cellWidth + hs;
        }
    }
    auto* background = dynamic_cast<CMyBkgnd*>(ControlOf(popup_));
    if (background) background->RollOut(!vertical_, plan.backwards);
    for (HWND item : itemWindows_) {
        if (CBaseControl* object = ControlOf(item)) object->Show(1);
    }
    return true;
}

void CMyMenu::ClosePopup() {
    if (ControlWindowRecord* rec = record()) rec->tooltipKind = savedTooltipKind_;
    // The members are emptied before any window is destroyed. DestroyWindow sends messages while
    // it runs, and a handler reached through them then finds the menu closed instead of using
    // dying windows.
    HWND popup = popup_;
    popup_ = nullptr;
    itemWindows_.clear();
    itemIndexes_.clear();
    if (itemTooltipWindow_ && IsWindow(itemTooltipWindow_)) DestroyWindow(itemTooltipWindow_);
    itemTooltipWindow_ = nullptr;
    if (popup && IsWindow(popup)) DestroyWindow(popup);
    // Only the menu's own capture needs releasing; capture held by an item ends when its window is
    // destroyed.
    if (GetCapture() == window_) ReleaseCapture();
    flags_ &= ~DWORD{kFlagPressed | kFlagHover | kFlagInside};
    openedByPress_ = false;
    SetCheck(0);
    RefreshImage();
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) main->activeControl = nullptr;
    Repaint();
}

int CMyMenu::ItemAt(POINT screen) const {
    for (size_t n = 0; n < itemWindows_.size(); ++n) {
        auto* item = dynamic_cast<CMyMenuItem*>(ControlOf(itemWindows_[n]));
        if (!item || !(item->flags() & kFlagEnabled)) continue;
        POINT p = screen;
        ScreenToClient(itemWindows_[n], &p);
        // itemIndexes_ turns the window's place into the item's index, as the two differ once an
        // item is hidden.
        if (item->HitTest(p)) return itemIndexes_[n];
    }
    return -1;
}

int CMyMenu::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    POINT screen = point;
    ClientToScreen(window_, &screen);
    // With the pop-up open, a press outside it closes the menu without a choice. A press inside
    // only refreshes the highlights, so one on a gap or a disabled item leaves it open.
    if (popup_) {
        for (HWND item : itemWindows_) {
            if (auto* object = dynamic_cast<CMyMenuItem*>(ControlOf(item))) object->CheckPointer(screen);
        }
        RECT client;
        GetClientRect(popup_, &client);
        POINT inPopup = screen;
        ScreenToClient(popup_, &inPopup);
        if (!PtInRect(&client, inPopup)) ClosePopup();
        return 1;
    }
    Press(record, 0, true);
    // The host may destroy this menu while handling the notification, so no member may be touched
    // afterwards until the guard has been asked.
    LifeGuard guard(this);
    Notify(kNotifyMenuOpening, current_);
    if (!guard.alive()) return 1;
    if (ControlWindowRecord* rec = this->record()) {
        // Mutes the face's tooltip while the pop-up is open. Only the kind is saved; the value
        // stays in the record, and ClosePopup makes it valid again.
        savedTooltipKind_ = rec->tooltipKind;
        rec->tooltipKind = 0;
    }
    if (!OpenPopup()) {
        ClosePopup();
        return 1;
    }
    SetCheck(1);
    image_ = 1;
    openedByPress_ = true;
    // With the capture, moves and the release reach the menu even when the pointer is off the
    // face, so a press can be dragged into the pop-up.
    if (GetCapture() != window_) SetCapture(window_);
    if (MainWindowRecord* main = mainRecord()) main->activeControl = this;
    Repaint();
    return 1;
}

int CMyMenu::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    if (!popup_) return CPictObj::OnMouseMove(record, keys, point);
    POINT screen = point;
    ClientToScreen(window_, &screen);
    // Every item is asked, not just the one under the pointer, so that the item left behind drops
    // its highlight. An item that is hit takes the capture, and further moves go to it directly.
    for (HWND item : itemWindows_) {
        if (auto* object = dynamic_cast<CMyMenuItem*>(ControlOf(item))) object->CheckPointer(screen);
    }
    return 1;
}

int CMyMenu::OnLButtonUp(ControlWindowRecord*, POINT point) {
    if (!popup_) {
        Release(point);
        return 1;
    }
    flags_ &= ~DWORD{kFlagPressed | kFlagInside};
    // Staying open here allows both ways of choosing: press, drag and release, or click to open
    // and click again to choose.
    if (HitTest(point)) return 1;  // the release of the opening press
    POINT screen = point;
    ClientToScreen(window_, &screen);
    // Must be read before ClosePopup, which empties the lists ItemAt searches.
    int chosen = ItemAt(screen);
    ClosePopup();
    if (chosen != -1 && chosen != current_) PostMessageA(window_, Library().privateMessage, kMenuChoose, chosen);
    return 1;
}

LRESULT CMyMenu::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM lparam) {
    // The high word says what to do: 3 only chooses, 0x10003 closes and chooses, and 0x20003
    // closes and stops before the choice. Choosing the current item again sends no notification.
    if (wparam > 0xFFFF && popup_) ClosePopup();
    if (wparam < 0x20000) {
        int index = static_cast<int>(lparam);
        if (index < 0 || index >= count() || index == current_) return 0;
        ShowItem(index);
        Notify(kNotifySelChanged, current_);
    }
    return 1;
}

void CMyMenu::Destroy() {
    // The pop-up belongs to owner_, not to the menu's window, so it would stay on screen if only
    // that window were destroyed.
    if (popup_) ClosePopup();
    CBaseControl::Destroy();
}

// ---- menu item ----

int CMyMenuItem::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    return LoadPicture(picture_) ? 1 : 0;
}

void CMyMenuItem::Highlight(bool on) {
    SetCheck(on ? 1 : 0);
    RefreshImage();
    // UpdateWindow paints at once, so the highlight follows the pointer without waiting for the
    // queue to run empty.
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

bool CMyMenuItem::CheckPointer(POINT screen) {
    POINT p = screen;
    ScreenToClient(window_, &p);
    bool under = HitTest(p) && IsWindowVisible(window_);
    if (under && (flags_ & kFlagEnabled)) {
        // Repaints only on a change, as this runs for every mouse move. The visibility test keeps
        // items from reacting before they are shown.
        if (Check() != 1) Highlight(true);
        if (GetCapture() != window_) SetCapture(window_);
        return true;
    }
    if (Check() == 1) Highlight(false);
    return false;
}

int CMyMenuItem::OnMouseMove(ControlWindowRecord*, WPARAM, POINT point) {
    // The capture also delivers moves from outside the item. Giving it back to the menu lets the
    // menu's next move test all the items, which is how the highlight passes to a neighbour.
    if (GetCapture() == window_ && !HitTest(point)) {
        Highlight(false);
        SetCapture(menu_);
    }
    return 1;
}

int CMyMenuItem::OnLButtonDown(ControlWindowRecord*, POINT point) {
    if (GetCapture() == window_ && !HitTest(point)) {
        Highlight(false);
        // Posted rather than sent: the menu destroys this window when it closes, and that must not
        // happen while this handler is running.
        PostMessageA(menu_, Library().privateMessage, kMenuItemDismissed, index_);
        ReleaseCapture();
    }
    return 1;
}

int CMyMenuItem::OnLButtonUp(ControlWindowRecord*, POINT point) {
    // A release without the capture belongs to an item that was not highlighted, such as a
    // disabled one, and chooses nothing.
    if (GetCapture() != window_) return 1;
    PostMessageA(menu_, Library().privateMessage, HitTest(point) ? kMenuItemChosen : kMenuItemDismissed, index_);
    return 1;
}

CBaseControl* MakeMenu(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyMenu, kClassMenu>(record, desc);
}

}  // namespace bracken
