/*
 * Keeps the page items and their thumbnails, works out icon positions, key movement and scrolling,
 * and tells one observer what changed. An edit is made in items_ first; then the observer gets the
 * matching call or, while updating_ is above 0, dirty_ is set and a single Reset follows at the
 * outermost EndUpdate. ArrangeThumbnails stores positions in list coordinates, and KeyTarget,
 * MakeVisible and IconRect read them, so it has to run again after items, icon size or client
 * width change. Scrolling leaves those positions alone: IconRect subtracts scroll_ when asked.
 */
#include "docketeer/store/pagelist/page_list_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace docketeer::pagelist {

const std::string& PageItem::Sub(int i) const {
    // Static, so the reference returned for a missing sub-item stays valid after the call.
    static const std::string kEmpty;
    return i >= 0 && i < static_cast<int>(SubItems.size()) ? SubItems[static_cast<size_t>(i)] : kEmpty;
}

void PageListModel::Clear() {
    items_.clear();
    images_.clear();
    if (updating_ > 0) {
        dirty_ = true;
    } else if (observer_) {
        observer_->Reset();
    }
}

std::string PageListModel::ItemFileName(int index) const { return Item(index).Sub(kSubFileName); }

void PageListModel::RemoveItem(int index) { RemoveItems(index, 1); }

void PageListModel::RemoveItems(int first, int count) {
    if (count <= 0) return;
    // Nothing is clamped here: first and first + count must both lie within the list.
    items_.erase(items_.begin() + first, items_.begin() + first + count);
    if (updating_ > 0) {
        dirty_ = true;
    } else if (observer_) {
        observer_->ItemsRemoved(first, count);
    }
}

int PageListModel::AddItem(PageItem item) {
    InsertItem(Count(), std::move(item));
    return Count() - 1;
}

void PageListModel::InsertItem(int index, PageItem item) {
    // index may equal Count(), which appends. Items from index on move up by one, so indexes a
    // caller holds for them no longer fit.
    items_.insert(items_.begin() + index, std::move(item));
    if (updating_ > 0) {
        dirty_ = true;
    } else if (observer_) {
        observer_->ItemsInserted(index, 1);
    }
}

void PageListModel::EndUpdate() {
    // An end without a matching begin leaves the counter at 0 and does nothing.
    if (updating_ > 0 && --updating_ == 0) {
        if (dirty_) {
            dirty_ = false;
            if (observer_) observer_->Reset();
        }
        // Asked for inside the update: the view scrolls once it has the
        // items, from where it then stands.
        const int visible = pendingVisible_;
        // The request is taken out before it is carried out. Its index dates from when it was
        // made; if items have since been removed, MakeVisible ignores one that is out of range.
        pendingVisible_ = -1;
        if (visible >= 0) MakeVisible(visible);
    }
}

void PageListModel::Changed(int index) {
    if (updating_ > 0) {
        dirty_ = true;
    } else if (observer_) {
        observer_->ItemChanged(index);
    }
}

void PageListModel::ClearSelection() {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].Selected) SetSelected(i, false);
}

void PageListModel::SetSelected(int index, bool selected) {
    Change(index, [&](PageItem& it) { it.Selected = selected; });
}

std::vector<int> PageListModel::SelectedIndices() const {
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].Selected) out.push_back(i);
    return out;
}

int PageListModel::KeyTarget(ListKey key, int from) const {
    const int n = Count();
    // Home and End need no starting item; the other keys go to item 0 when from is outside the
    // list.
    if (n == 0) return -1;
    if (key == ListKey::kHome) return 0;
    if (key == ListKey::kEnd) return n - 1;
    if (from < 0 || from >= n) return 0;
    if (key == ListKey::kLeft) return std::max(0, from - 1);
    if (key == ListKey::kRight) return std::min(n - 1, from + 1);
    // The others go by rows, as the list arranged them (a new file starts a
    // row early, so rows are not evenly spaced): Up and Down to the next row,
    // PgUp and PgDn to the furthest row within a screen, at least the next.
    // In the row, the item nearest the focused one's column.
    const bool down = key == ListKey::kDown || key == ListKey::kPageDown;
    // With reach 0, for Up and Down, no row can be both beyond the current one and within reach,
    // so nextRow decides.
    const int reach = key == ListKey::kPageUp || key == ListKey::kPageDown ? clientHeight_ : 0;
    const Point at = Item(from).Position;
    auto beyond = [&](int y) { return down ? y > at.y : y < at.y; };
    auto nearer = [&](int y, int than) { return down ? y < than : y > than; };
    bool found = false, inReach = false;
    int nextRow = 0, farRow = 0;
    for (int i = 0; i < n; ++i) {
        const int y = Item(i).Position.y;
        if (!beyond(y)) continue;
        // Rows at y 0, 240, 480 and 760 with a client height of 600: PgDn from y 0 gives nextRow
        // 240 and farRow 480, as 760 is out of reach, and the focus goes to the row at 480.
        if (!found || nearer(y, nextRow)) nextRow = y;
        found = true;
        if (std::abs(y - at.y) <= reach && (!inReach || nearer(farRow, y))) {
            farRow = y;
            inReach = true;
        }
    }
    // Paging on the last row (or the first) goes to the last item (the first).
    if (!found) return reach > 0 ? (down ? n - 1 : 0) : from;
    const int row = inReach ? farRow : nextRow;
    int best = -1;
    for (int i = 0; i < n; ++i) {
        const Point p = Item(i).Position;
        // The comparison is strict, so of two items equally far from the column the earlier one
        // wins.
        if (p.y == row && (best < 0 || std::abs(p.x - at.x) < std::abs(Item(best).Position.x - at.x))) best = i;
    }
    return best;
}

ListCursor PageListModel::PressKey(ListKey key, ListCursor at, bool extend, bool focusOnly) {
    const int target = KeyTarget(key, at.focus);
    if (target < 0) return at;
    if (focusOnly) {
        at.focus = target;
    } else {
        // With no anchor a range runs from the focused item.
        if (!extend || at.anchor < 0 || at.anchor >= Count())
            at.anchor = extend && at.focus >= 0 && at.focus < Count() ? at.focus : target;
        at.focus = target;
        // Batched, so the view gets one Reset instead of a call for each item deselected or
        // selected.
        BeginUpdate();
        ClearSelection();
        for (int i = std::min(at.anchor, target); i <= std::max(at.anchor, target); ++i) SetSelected(i, true);
        EndUpdate();
    }
    MakeVisible(target);
    return at;
}

void PageListModel::SetIconSize(int width, int height) {
    iconWidth_ = width;
    iconHeight_ = height;
}

void PageListModel::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
}

Rect PageListModel::IconRect(int index) const {
    const Point p = Item(index).Position;
    return {p.x - scroll_.x, p.y - scroll_.y, p.x - scroll_.x + iconWidth_, p.y - scroll_.y + iconHeight_};
}

void PageListModel::MakeVisible(int index) {
    if (index < 0 || index >= Count()) return;
    // The whole item, its caption below the icon too; one taller than the
    // view shows its top.
    const Point p = Item(index).Position;
    const int bottom = p.y + iconHeight_ + captionHeight_;
    // With an item at y 760, icon height 200, caption 20 and client height 600, bottom is 980 and
    // an unscrolled view moves to 380. The top is checked afterwards and so wins when both cannot
    // fit. scroll_ changes at once even inside an update; just the observer's call waits, and the
    // last request replaces earlier ones.
    if (bottom > scroll_.y + clientHeight_) scroll_.y = bottom - clientHeight_;
    if (p.y < scroll_.y) scroll_.y = p.y;
    if (updating_ > 0)
        pendingVisible_ = index;
    else if (observer_)
        observer_->MakeVisible(index);
}

void PageListModel::Invalidate() {
    if (observer_ && updating_ == 0) observer_->Invalidate();
}

int PageListModel::AddImage(Bitmap image) {
    if (static_cast<int>(images_.size()) >= capacity_) return -1;
    if (image.width != iconWidth_ || image.height != iconHeight_) return -1;
    images_.push_back(std::move(image));
    return static_cast<int>(images_.size()) - 1;
}

void PageListModel::ArrangeThumbnails(int first) {
    if (first < 0) first = 0;
    if (first >= Count()) return;
    std::vector<bool> starts(items_.size());
    std::vector<Point> positions(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        starts[i] = items_[i].Sub(kSubPageNumber) == "1";
        positions[i] = items_[i].Position;
    }
    // The positions before first go in as well, because the first item laid out is placed relative
    // to the one before it.
    positions = ArrangeIcons(starts, std::move(positions), first, iconWidth_, iconHeight_, clientWidth_);
    // Items that keep their position are not touched, so a layout that moves nothing causes no
    // Reset of its own.
    BeginUpdate();
    for (size_t i = static_cast<size_t>(first); i < items_.size(); ++i)
        if (!(items_[i].Position == positions[i]))
            Change(static_cast<int>(i), [&](PageItem& it) { it.Position = positions[i]; });
    EndUpdate();
}

std::vector<Point> ArrangeIcons(const std::vector<bool>& startsFile, std::vector<Point> positions, int first,
                                int iconWidth, int iconHeight, int clientWidth) {
    if (first < 0) first = 0;
    // Each position builds on the one before, so the order matters. With icons 200 x 200 and a
    // client width of 800, a file's pages get x 40, 280 and 520; the fourth would end at 960 and
    // wraps to x 40, y 240. A file starting after it goes to y 520.
    for (size_t i = static_cast<size_t>(first); i < positions.size(); ++i) {
        Point p;
        if (i == 0) {
            p = {kIconMarginX, 0};
        } else if (startsFile[i]) {
            p = {kIconMarginX, positions[i - 1].y + iconHeight + kFileGapY};
        } else {
            const Point prev = positions[i - 1];
            p = {prev.x + iconWidth + kIconGapX, prev.y};
            if (clientWidth < p.x + iconWidth) p = {kIconMarginX, prev.y + iconHeight + kRowGapY};
        }
        positions[i] = p;
    }
    return positions;
}

}  // namespace docketeer::pagelist
