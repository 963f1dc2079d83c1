/*
 * Presents the archive tree to Qt views without copying it: every valid index carries a TreeNode
 * pointer, and the tree's root is the single top-level row. Changes start in the tree, whose
 * observer calls become Qt's begin and end row signals. An edit in a view takes the other
 * direction, through setData and Rename into the tree.
 */
#include "docketeer/workspace/mainwindow/archive_tree_model.h"

#include <QApplication>
#include <QStyle>

namespace docketeer::workspace::mainwindow {

using archive::TreeNode;

// The icons are indexed by node kind, the same number data() gets from ImageIndex(). A
// QApplication must exist, as the style is asked for them.
ArchiveTreeModel::ArchiveTreeModel(archive::ArchiveTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    QStyle* s = QApplication::style();
    icons_[archive::kRootKind] = s->standardIcon(QStyle::SP_DriveHDIcon);
    icons_[archive::kTypeKind] = s->standardIcon(QStyle::SP_DirHomeIcon);
    icons_[archive::kFolderKind] = s->standardIcon(QStyle::SP_DirIcon);
    icons_[archive::kFileKind] = s->standardIcon(QStyle::SP_FileIcon);
    tree_.SetObserver(this);
}

// Detaches from the tree, which would otherwise call a destroyed model; the tree must therefore
// outlive the model.
ArchiveTreeModel::~ArchiveTreeModel() { tree_.SetObserver(nullptr); }

QModelIndex ArchiveTreeModel::IndexOf(const TreeNode* node) const {
    if (!node) return {};
    // The root has no parent to be counted in, so its row is fixed at 0.
    return createIndex(node->Parent() ? node->Index() : 0, 0, const_cast<TreeNode*>(node));
}

TreeNode* ArchiveTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ArchiveTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // The invalid index stands above the root and has just one child, row 0.
    if (!parent.isValid()) return row == 0 && tree_.Root() ? IndexOf(tree_.Root()) : QModelIndex();
    TreeNode* p = NodeOf(parent);
    return row < p->Count() ? createIndex(row, 0, p->Item(row)) : QModelIndex();
}

QModelIndex ArchiveTreeModel::parent(const QModelIndex& child) const {
    TreeNode* n = NodeOf(child);
    // For the root, Parent() is null and IndexOf turns that into the invalid index, as Qt expects
    // of a top-level item.
    return n ? IndexOf(n->Parent()) : QModelIndex();
}

int ArchiveTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return tree_.Root() ? 1 : 0;
    return NodeOf(parent)->Count();
}

QVariant ArchiveTreeModel::data(const QModelIndex& index, int role) const {
    TreeNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            return QString::fromStdString(n->Text());
        case Qt::DecorationRole: {
            int k = n->ImageIndex();
            // A kind outside the four icons shows no picture and never reads past the array.
            return k >= 0 && k < 4 ? icons_[k] : QVariant();
        }
        default:
            return {};
    }
}

Qt::ItemFlags ArchiveTreeModel::flags(const QModelIndex& index) const {
    TreeNode* n = NodeOf(index);
    if (!n) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The root stays read-only even while Rename is set.
    if (Rename && n->Parent()) f |= Qt::ItemIsEditable;
    return f;
}

bool ArchiveTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TreeNode* n = NodeOf(index);
    if (role != Qt::EditRole || !n || !n->Parent() || !Rename) return false;
    const std::string kept = Rename(n, value.toString().toStdString());
    // Rename may answer something other than what was typed, such as the old text; the tree is
    // written only when the node's text really differs.
    if (kept != n->Text()) tree_.SetText(n, kept);
    // Sent even when the old text was kept, so that the view drops the typed text and shows the
    // node's own.
    emit dataChanged(index, index);
    return true;
}

void ArchiveTreeModel::BeginInsert(TreeNode* parent, int row) { beginInsertRows(IndexOf(parent), row, row); }

void ArchiveTreeModel::BeginRemove(TreeNode* parent, int row) {
    // Set before beginRemoveRows, because views react to that call by moving their current item
    // and their handlers may ask Removing().
    removing_ = true;
    beginRemoveRows(IndexOf(parent), row, row);
}

void ArchiveTreeModel::EndRemove() {
    endRemoveRows();
    // Cleared before the signal, so receivers of NodeRemoved find Removing() false and the row
    // already gone.
    removing_ = false;
    emit NodeRemoved();
}

void ArchiveTreeModel::TextChanged(TreeNode* node) {
    QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

}  // namespace docketeer::workspace::mainwindow
