// CItemList: the texts of a list box or combo box, each with a host value and
// a selection mark, kept in order when added sorted, and the scroll bar that
// shows them.
//
// Notes:
// (1) Comparisons are byte-wise on code page 936 text; without case only
//     single-byte ASCII letters fold, never the trail byte of a double-byte
//     character.
// (2) While every item went in by sorted insertion (or an insertion that kept
//     the order), sorted insertion searches by halves; afterwards it scans.
//     Both put a text before the first item that is not smaller (ascending)
//     or not larger (descending).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

namespace bracken {

/// -1 or 0 or 1 as `a` sorts before, with or after `b`.
int CompareText(const char* a, const char* b, bool caseSensitive);

class CItemList {
public:
    CItemList(bool caseSensitive, bool descending, bool singleSelection);
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;

    int count() const { return static_cast<int>(items_.size()); }
    bool caseSensitive() const { return caseSensitive_; }

    /// Sorted insertion; the index, or -1 (NULL text, no memory).
    int AddSorted(const char* text);
    /// Insertion at `index` (0 to count; -1 appends); the index, or -1.
    int InsertAt(const char* text, int index);
    /// -1 every item, -2 every marked item, else one item. False when
    /// nothing was deleted.
    bool Delete(int index);
    /// The first item equal to `text` by the list's case rule, or -1.
    int FindExact(const char* text) const;
    /// Without case, every item once from `start` round to the one before
    /// it (a start outside the items begins at 0); the index, or -1.
    int FindFrom(int start, const char* text) const;

    bool Has(int index) const { return index >= 0 && index < count(); }
    /// The item's text, or NULL without item.
    const char* Text(int index) const;
    int Mark(int index) const { return Has(index) ? items_[index].mark : 0; }
    /// One item (or every item for -1); false without item.
    bool SetMark(int index, int mark);
    int MarkedCount() const;
    /// Marked indexes, ascending.
    std::vector<int> Marked() const;
    LONG_PTR Data(int index) const { return Has(index) ? items_[index].data : 0; }
    bool SetData(int index, LONG_PTR data);

    /// The scroll bar that shows the list with `visibleRows` rows, or none.
    void LinkBar(HWND bar, int visibleRows);
    HWND bar() const { return bar_; }
    int visibleRows() const { return visibleRows_; }
    bool barShown() const { return barShown_; }
    /// More items than rows: the bar shown (at 0 when it was hidden) with
    /// the range 0 to count - rows; otherwise hidden.
    void SyncBar();

private:
    struct Item {
        std::unique_ptr<char[]> text;
        LONG_PTR data = 0;
        int mark = 0;
    };
    /// True when `a` goes before `b` in the list's order.
    bool Before(const char* a, const char* b) const;
    int Insert(std::unique_ptr<char[]> text, int index);

    std::vector<Item> items_;
    HWND bar_ = nullptr;
    bool caseSensitive_;
    bool descending_;
    bool single_;
    bool barShown_ = false;
    int visibleRows_ = 0;
    bool ordered_ = true;  ///< every item in the list's order
};

}  // namespace bracken
