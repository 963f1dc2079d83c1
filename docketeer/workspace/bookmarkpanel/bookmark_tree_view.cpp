/*
 * Turns mouse drags over the bookmark tree into a call of onDrop with a target node, a side and a
 * page. Accepts is the one place that judges a position: drag moves and the drop both go through
 * it, and it records the insertion mark in markAt_ and markAsChild_, which paintEvent then draws.
 * The view changes no bookmarks itself; nodeOf, dragged, pageOfDrag and onDrop are supplied by its
 * owner, and each is tested before use because it may be unset.
 */
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_view.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"

namespace docketeer::workspace::bookmarkpanel {

BookmarkTreeView::BookmarkTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent draws the mark, which also shows whether the
    // drop makes a child or a sibling.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void BookmarkTreeView::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* editor = indexWidget(currentIndex());
    // If the current index has no widget, the focused one is tried; the ancestor test below keeps
    // a field elsewhere in the window from being taken for the editor.
    if (!editor) editor = QApplication::focusWidget();
    if (!editor || !isAncestorOf(editor)) return;
    // The text must reach the model before closeEditor, which lets the editor go.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void BookmarkTreeView::startDrag(Qt::DropActions) {
    if (!nodeOf || !nodeOf(currentIndex())) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The format alone marks the drag as a bookmark, so its data stays empty; the receiver asks
    // dragged() for the node.
    mime->setData(kBookmarkMime, {});
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

int BookmarkTreeView::TextLeft(const QModelIndex& index) const {
    const int icon = iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The x where a row's title starts: a row whose rectangle begins at 20 with a 16 pixel icon
    // gives 20 + 16 + 4 = 40. DropAsChild and InsertionMarkOf both get this value.
    return visualRect(index).left() + icon + 4;
}

bool BookmarkTreeView::Accepts(const QDropEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    BookmarkNode* target = nodeOf ? nodeOf(index) : nullptr;
    bool ok = false;
    if (e->mimeData()->hasFormat(kBookmarkMime)) {
        // A bookmark comes from this tree only, needs a node to go to, and
        // never goes to one of its own descendants.
        BookmarkNode* node = dragged && e->source() == this ? dragged() : nullptr;
        ok = node && target;
        for (BookmarkNode* p = target ? target->Parent() : nullptr; ok && p; p = p->Parent())
            if (p == node) ok = false;
    } else {
        // A page needs no target, so it may also drop on empty space; ok is then true while no
        // mark is shown.
        ok = pageOfDrag && pageOfDrag(e) >= 0;
    }
    // A persistent index follows its row when rows move and turns invalid on a model reset, so
    // paintEvent never draws at a row that is gone.
    const QPersistentModelIndex mark = ok && target ? QPersistentModelIndex(index) : QPersistentModelIndex();
    const bool asChild = bookmarks::DropAsChild(pos.x(), target ? TextLeft(index) : 0);
    if (mark != markAt_ || asChild != markAsChild_) {
        markAt_ = mark;
        markAsChild_ = asChild;
        viewport()->update();
    }
    return ok;
}

void BookmarkTreeView::dragEnterEvent(QDragEnterEvent* e) {
    // Whether a position takes the drop is decided as the drag moves.
    if (e->mimeData()->hasFormat(kBookmarkMime) || (pageOfDrag && pageOfDrag(e) >= 0))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BookmarkTreeView::dragMoveEvent(QDragMoveEvent* e) {
    if (Accepts(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BookmarkTreeView::dragLeaveEvent(QDragLeaveEvent* e) {
    markAt_ = QPersistentModelIndex();
    viewport()->update();
    e->accept();
}

void BookmarkTreeView::dropEvent(QDropEvent* e) {
    const bool ok = Accepts(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    // The side is read before the mark is cleared. Without a mark, as on empty space, the drop is
    // never a child.
    const bool asChild = markAt_.isValid() && markAsChild_;
    markAt_ = QPersistentModelIndex();
    viewport()->update();
    if (!ok) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // pageOfDrag can be called without a test here: for a drag that is no bookmark, ok is true
    // only if it was set.
    const int page = e->mimeData()->hasFormat(kBookmarkMime) ? -1 : pageOfDrag(e);
    if (onDrop) onDrop(nodeOf ? nodeOf(index) : nullptr, asChild, page);
}

void BookmarkTreeView::paintEvent(QPaintEvent* e) {
    QTreeView::paintEvent(e);
    if (!markAt_.isValid()) return;
    const QRect r = visualRect(markAt_);
    const bookmarks::InsertionMark m =
        bookmarks::InsertionMarkOf(TextLeft(markAt_), r.top(), r.right(), r.bottom(), markAsChild_);
    QPainter p(viewport());
    // The rows are painted first, then the white band over them, then the red line and triangle,
    // so that row text does not show through the mark.
    p.fillRect(QRect(QPoint(m.bandLeft, m.bandTop), QPoint(m.bandRight, m.bandBottom)), Qt::white);
    p.setPen(Qt::red);
    p.drawLine(m.lineLeft, m.lineY, m.lineRight, m.lineY);
    p.setBrush(Qt::red);
    const QPoint triangle[] = {{m.triangle[0][0], m.triangle[0][1]},
                               {m.triangle[1][0], m.triangle[1][1]},
                               {m.triangle[2][0], m.triangle[2][1]}};
    p.drawPolygon(triangle, 3);
}

}  // namespace docketeer::workspace::bookmarkpanel
