/*
 * Holds texts in list order, each with a mark and a host value, and keeps a linked scroll bar in
 * step with the item count. Both ways of adding copy the given text and end in Insert, which, like
 * Delete, calls SyncBar after a change. Sorted insertion searches by halves only while ordered_
 * holds, so InsertAt clears that flag when a text lands out of order, and only Delete(-1) sets it
 * again.
 */
#include "controls/item_list.h"

#include <algorithm>
#include <cstring>

#include "controls/control_entries.h"
#include "core/base_control.h"
#include "core/control_window.h"
#include "core/text_helper.h"

namespace bracken {

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

// The walk tracks double-byte pairs, so a trail byte that looks like a letter is not folded: hex
// 81 41 against 81 61 gives -1 even without case. Neither text may be NULL.
int CompareText(const char* a, const char* b, bool caseSensitive) {
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    bool trail = false;  // both texts agree up to here, so one flag serves both
    for (;; ++pa, ++pb) {
        unsigned char ca = *pa, cb = *pb;
        if (!caseSensitive && !trail) {
            ca = Fold(ca);
            cb = Fold(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
        // The byte after a lead byte is a trail byte whatever its value, so it cannot start a new
        // pair itself.
        trail = !trail && IsDBCSLeadByteEx(kTextCodePage, *pa);
    }
}

CItemList::CItemList(bool caseSensitive, bool descending, bool singleSelection)
    : caseSensitive_(caseSensitive), descending_(descending), single_(singleSelection) {}

bool CItemList::Before(const char* a, const char* b) const {
    int order = CompareText(a, b, caseSensitive_);
    return descending_ ? order > 0 : order < 0;
}

// Takes the text over; on -1 it is freed and the list is unchanged. The order flag is left to the
// callers.
int CItemList::Insert(std::unique_ptr<char[]> text, int index) {
    if (!text || index < 0 || index > count()) return -1;
    try {
        Item item;
        item.text = std::move(text);
        items_.insert(items_.begin() + index, std::move(item));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    SyncBar();
    return index;
}

int CItemList::AddSorted(const char* text) {
    auto copy = CTextHelper::CopyString(text);
    if (!copy) return -1;
    const char* t = copy.get();
    int index;
    if (ordered_) {
        // Needs every item that goes before the text to stand ahead of the rest. Adding b to
        // ascending a, b, c gives 1, ahead of its equal.
        auto at = std::partition_point(items_.begin(), items_.end(),
                                       [&](const Item& item) { return Before(item.text.get(), t); });
        index = static_cast<int>(at - items_.begin());
    } else {
        index = count();
        for (int i = 0; i < count(); ++i) {
            if (!Before(items_[i].text.get(), t)) {
                index = i;
                break;
            }
        }
    }
    return Insert(std::move(copy), index);
}

int CItemList::InsertAt(const char* text, int index) {
    if (index == -1) index = count();
    if (index < 0 || index > count()) return -1;
    auto copy = CTextHelper::CopyString(text);
    if (!copy) return -1;
    const char* t = copy.get();
    // Judged against both neighbours before the insertion moves them; equal texts count as in
    // order. In ascending a, c, adding b at 1 keeps the order, at 0 it does not.
    bool keepsOrder = (index == 0 || !Before(t, items_[index - 1].text.get())) &&
                      (index == count() || !Before(items_[index].text.get(), t));
    int answer = Insert(std::move(copy), index);
    if (answer >= 0 && !keepsOrder) ordered_ = false;
    return answer;
}

bool CItemList::Delete(int index) {
    if (index == -1) {
        if (items_.empty()) return false;
        items_.clear();
        ordered_ = true;
    } else if (index == -2) {
        auto first = std::remove_if(items_.begin(), items_.end(), [](const Item& item) { return item.mark != 0; });
        if (first == items_.end()) return false;
        items_.erase(first, items_.end());
    } else {
        if (!Has(index)) return false;
        items_.erase(items_.begin() + index);
    }
    SyncBar();
    return true;
}

int CItemList::FindExact(const char* text) const {
    if (!text) return -1;
    for (int i = 0; i < count(); ++i) {
        if (CompareText(items_[i].text.get(), text, caseSensitive_) == 0) return i;
    }
    return -1;
}

int CItemList::FindFrom(int start, const char* text) const {
    int n = count();
    if (!text || n == 0) return -1;
    if (start < 0 || start >= n) start = 0;
    for (int k = 0; k < n; ++k) {
        // With 5 items and start 3 the visit runs 3, 4, 0, 1, 2.
        int i = (start + k) % n;
        if (CompareText(items_[i].text.get(), text, false) == 0) return i;
    }
    return -1;
}

const char* CItemList::Text(int index) const { return Has(index) ? items_[index].text.get() : nullptr; }

bool CItemList::SetMark(int index, int mark) {
    if (index == -1) {
        for (Item& item : items_) item.mark = mark;
        return true;
    }
    if (!Has(index)) return false;
    items_[index].mark = mark;
    return true;
}

int CItemList::MarkedCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.mark != 0; }));
}

std::vector<int> CItemList::Marked() const {
    std::vector<int> marked;
    for (int i = 0; i < count(); ++i) {
        if (items_[i].mark) marked.push_back(i);
    }
    return marked;
}

bool CItemList::SetData(int index, LONG_PTR data) {
    if (!Has(index)) return false;
    items_[index].data = data;
    return true;
}

void CItemList::LinkBar(HWND bar, int visibleRows) {
    bar_ = bar;
    visibleRows_ = visibleRows;
    // Counted as hidden, a newly linked bar starts at 0 and SyncBar shows it if needed.
    barShown_ = false;
    SyncBar();
}

void CItemList::SyncBar() {
    if (!bar_ || !ControlOf(bar_)) return;
    // 12 items in 5 rows give the range 0 to 7; a shown bar standing at 9 is drawn back to 7.
    int extra = count() - visibleRows_;
    if (extra > 0) {
        // A shown bar keeps its position while it stays within the new range.
        int position = barShown_ ? std::min(ScrollBar_GetPos(bar_), extra) : 0;
        ScrollBar_SetRange(bar_, 0, extra, position);
        if (!barShown_) {
            barShown_ = true;
            Control_Show(bar_, 1);
        }
    } else if (barShown_) {
        barShown_ = false;
        Control_Show(bar_, 0);
    }
}

}  // namespace bracken
