/*
 * Shows a BookmarkTree to Qt views as a one-column hierarchy without copying it. A valid index
 * carries its BookmarkNode pointer; Node and IndexOf convert between the two, and the other
 * lookups build on them. Titles are not written here: setData hands a rename to OnRename. The tree
 * is borrowed and must outlive its use here, and since indexes hold raw pointers, a change to its
 * structure needs Reset before old indexes are used again.
 */
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_model.h"

#include <QIcon>

namespace docketeer::bookmarks {

void BookmarkTreeModel::SetTree(const BookmarkTree* tree) {
    beginResetModel();
    tree_ = tree;
    endResetModel();
}

void BookmarkTreeModel::Reset() {
    beginResetModel();
    endResetModel();
}

BookmarkNode* BookmarkTreeModel::Node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<BookmarkNode*>(index.internalPointer()) : nullptr;
}

QModelIndex BookmarkTreeModel::IndexOf(const BookmarkNode* node) const {
    return node ? createIndex(node->Index(), 0, const_cast<BookmarkNode*>(node)) : QModelIndex();
}

QModelIndex BookmarkTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // An invalid parent stands for the invisible root, so rowCount then gives the number of
    // top-level nodes and the same bound serves both levels.
    if (!tree_ || column != 0 || row < 0 || row >= rowCount(parent)) return {};
    BookmarkNode* p = Node(parent);
    return createIndex(row, 0, p ? p->Child(row) : tree_->TopLevel(row));
}

QModelIndex BookmarkTreeModel::parent(const QModelIndex& child) const {
    BookmarkNode* n = Node(child);
    return n ? IndexOf(n->Parent()) : QModelIndex();
}

int BookmarkTreeModel::rowCount(const QModelIndex& parent) const {
    if (!tree_) return 0;
    BookmarkNode* p = Node(parent);
    return p ? p->ChildCount() : tree_->TopLevelCount();
}

QVariant BookmarkTreeModel::data(const QModelIndex& index, int role) const {
    BookmarkNode* n = Node(index);
    if (!n) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(n->Title());
    if (role == Qt::DecorationRole) return n->ImageIndex() == 0 ? targetIcon : noTargetIcon;
    return {};
}

bool BookmarkTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    BookmarkNode* n = Node(index);
    if (!n || role != Qt::EditRole || !OnRename) return false;
    // A refused title returns before dataChanged, so views are told only of names that were taken.
    if (!OnRename(n, value.toString().toStdString())) return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags BookmarkTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

}  // namespace docketeer::bookmarks
