// The page (thumbnail) list without widgets: one item per page with its
// caption, sub-items, image index, selection and icon position; the large
// image list of framed thumbnails; the view's client size and scroll
// position. The Qt list view binds to it through PageListObserver and only
// paints what it holds.
//
// Item layout (read by every user of the list):
//   caption     file name + "-" + page number when a whole folder is shown,
//               the page number when one file is shown; "插扫图像-" + n for
//               pages placed by an insert scan
//   sub-item 0  name of the file the page belongs to
//   sub-item 1  page number, decimal, from 1
//   sub-item 2  the file's order (decimal)
//   sub-item 3  the page file's extension with its dot
//   sub-item 4  only on insert-scan items: the page's work image path
//   image index -1 no thumbnail yet, -2 the thumbnail could not be added,
//               else an index into the image list
//   state index kStateRangeMark: the page lies in the range of the bookmark
//               gone to; kStateEmpty or -1: no mark
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/store/pagelist/bitmap.h"

namespace docketeer::pagelist {

enum SubItem : int { kSubFileName = 0, kSubPageNumber = 1, kSubFileOrder = 2, kSubExtension = 3, kSubWorkImage = 4 };

inline constexpr int kImageNone = -1;
inline constexpr int kImageFailed = -2;
inline constexpr const char* kInsertScanCaption = "插扫图像-";
inline constexpr int kStateRangeMark = 3;
inline constexpr int kStateEmpty = 5;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

/// Keys that move the focus through the list.
enum class ListKey { kHome, kEnd, kLeft, kRight, kUp, kDown, kPageUp, kPageDown };

/// The focused item and the item a Shift range runs from; -1 for none.
struct ListCursor {
    int focus = -1;
    int anchor = -1;
    bool operator==(const ListCursor&) const = default;
};

struct PageItem {
    std::string Caption;
    std::vector<std::string> SubItems;
    int ImageIndex = kImageNone;
    int StateIndex = -1;
    bool Selected = false;
    Point Position;

    /// Sub-item i, "" when the item has fewer.
    const std::string& Sub(int i) const;
};

/// What the view follows. Calls made inside BeginUpdate/EndUpdate are held
/// back and replaced by one Reset at the end.
class PageListObserver {
public:
    virtual ~PageListObserver() = default;
    /// Everything may have changed.
    virtual void Reset() = 0;
    virtual void ItemsInserted(int first, int count) = 0;
    virtual void ItemsRemoved(int first, int count) = 0;
    /// Caption, sub-items, image, selection or position of one item.
    virtual void ItemChanged(int index) = 0;
    /// Scroll so that the item is in view.
    virtual void MakeVisible(int index) = 0;
    /// Repaint the whole list.
    virtual void Invalidate() = 0;
};

class PageListModel {
public:
    PageListModel() = default;
    PageListModel(const PageListModel&) = delete;
    PageListModel& operator=(const PageListModel&) = delete;

    void SetObserver(PageListObserver* o) { observer_ = o; }

    // ---- Items ----------------------------------------------------------------

    /// Removes every item and every image.
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    /// Sub-item 0 of an item: the name of the file the page belongs to.
    std::string ItemFileName(int index) const;
    void RemoveItem(int index);
    /// Lays the icons out from item `first` (below 0 counts as 0) on.
    void ArrangeThumbnails(int first);

    const PageItem& Item(int index) const { return items_.at(static_cast<size_t>(index)); }
    /// Changes one item; the view is told.
    template <class F>
    void Change(int index, F&& f) {
        f(items_.at(static_cast<size_t>(index)));
        Changed(index);
    }
    int AddItem(PageItem item);
    void InsertItem(int index, PageItem item);
    void RemoveItems(int first, int count);

    /// Batches changes: the view gets one Reset at the outermost end.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    // ---- Selection -------------------------------------------------------------

    void ClearSelection();
    void SetSelected(int index, bool selected);
    /// Indexes of the selected items in item order.
    std::vector<int> SelectedIndices() const;

    // ---- Keys ------------------------------------------------------------------

    /// The item `key` moves the focus to from item `from` (-1: none, when
    /// any key but End goes to the first item); -1 for an empty list.
    int KeyTarget(ListKey key, int from) const;
    /// A key pressed in the list, as in any list view: the focus moves to
    /// KeyTarget and its item comes into view. Plain, that item alone is
    /// selected and becomes the anchor; with `extend` (Shift) the items from
    /// the anchor to it are (with no anchor, from the focused item);
    /// with `focusOnly` (Ctrl) the selection stays. The cursor after it.
    ListCursor PressKey(ListKey key, ListCursor at, bool extend, bool focusOnly);

    // ---- Geometry ---------------------------------------------------------------

    /// Size of the large images (IW x IH): thumbnails are framed to it.
    void SetIconSize(int width, int height);
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    /// Height of the caption the view draws below each icon.
    void SetCaptionHeight(int height) { captionHeight_ = height; }
    int CaptionHeight() const { return captionHeight_; }
    /// The view's visible area and where it is scrolled to.
    void SetClientSize(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetScroll(Point offset) { scroll_ = offset; }
    Point Scroll() const { return scroll_; }
    /// The item's icon rectangle in client coordinates.
    Rect IconRect(int index) const;
    void MakeVisible(int index);
    void Invalidate();
    void RedrawItem(int index) { Changed(index); }

    // ---- Large image list --------------------------------------------------------

    /// How many images the list holds before it is full (at least 1).
    void SetImageCapacity(int capacity) { capacity_ = capacity < 1 ? 1 : capacity; }
    int ImageCount() const { return static_cast<int>(images_.size()); }
    const Bitmap& Image(int index) const { return images_.at(static_cast<size_t>(index)); }
    /// The new image's index; -1 when the list is full or the image is not of
    /// the list's size.
    int AddImage(Bitmap image);
    void ClearImages() { images_.clear(); }

    /// While false, the view must not ask for thumbnails (one is being made).
    bool CustomDrawAttached() const { return customDraw_; }
    void SetCustomDrawAttached(bool on) { customDraw_ = on; }

private:
    void Changed(int index);

    std::vector<PageItem> items_;
    std::vector<Bitmap> images_;
    PageListObserver* observer_ = nullptr;
    int updating_ = 0;
    bool dirty_ = false;
    int pendingVisible_ = -1;  ///< made visible inside an update
    int iconWidth_ = 200, iconHeight_ = 200;
    int captionHeight_ = 0;
    int clientWidth_ = 800, clientHeight_ = 600;
    Point scroll_;
    int capacity_ = 1000;
    bool customDraw_ = true;
};

/// Icon positions from item `first` on (the items before keep theirs). The
/// first page of a file (page number "1") starts a row: x 40, y 0 for the
/// first item, else the previous top + IH + 80. Any other page goes IW + 40
/// right of the previous one, or to x 40 on a new row (previous top + IH +
/// 40) when the client width is less than x + IW.
std::vector<Point> ArrangeIcons(const std::vector<bool>& startsFile, std::vector<Point> positions, int first,
                                int iconWidth, int iconHeight, int clientWidth);

inline constexpr int kIconMarginX = 40;
inline constexpr int kIconGapX = 40;
inline constexpr int kRowGapY = 40;
inline constexpr int kFileGapY = 80;

}  // namespace docketeer::pagelist
