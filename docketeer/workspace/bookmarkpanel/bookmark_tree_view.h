// A tree view of bookmarks that takes bookmark drags, with the insertion
// mark under the node dropped on: the bookmark panel's tree (which also
// takes pages) and the template editor's.
#pragma once

#include <QTreeView>
#include <functional>

#include "docketeer/store/bookmarks/bookmark_tree.h"

class QDropEvent;

namespace docketeer::workspace::bookmarkpanel {

using bookmarks::BookmarkNode;

/// What a bookmark drag carries; the dragged bookmark is the selected one.
inline constexpr const char* kBookmarkMime = "application/x-docketeer-bookmark";

/// Bookmark drags out; bookmark drops in (and page drops where pageOfDrag
/// says a drag carries a page), with the insertion mark.
class BookmarkTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit BookmarkTreeView(QWidget* parent = nullptr);
    /// Ends an in-place edit, keeping the typed text.
    void CommitEdit();
    /// The page a drag carries (the page list with one selected page), or -1.
    std::function<int(const QDropEvent*)> pageOfDrag;
    /// A drop: the bookmark dragged (null for a page), the node dropped on
    /// (null: empty space), where, and the page.
    std::function<void(BookmarkNode* target, bool asChild, int page)> onDrop;
    std::function<BookmarkNode*(const QModelIndex&)> nodeOf;
    std::function<BookmarkNode*()> dragged;

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Whether the drag may drop at `pos`; sets the mark.
    bool Accepts(const QDropEvent* e);
    int TextLeft(const QModelIndex& index) const;
    QPersistentModelIndex markAt_;
    bool markAsChild_ = false;
};

}  // namespace docketeer::workspace::bookmarkpanel
