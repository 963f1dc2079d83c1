// The archive tree as a Qt item model: follows the headless ArchiveTree
// through its observer; nodes are the indexes' internal pointers.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <string>

#include "docketeer/store/archive/archive_tree.h"

namespace docketeer::workspace::mainwindow {

class ArchiveTreeModel : public QAbstractItemModel, private archive::TreeObserver {
    Q_OBJECT
public:
    explicit ArchiveTreeModel(archive::ArchiveTree& tree, QObject* parent = nullptr);
    ~ArchiveTreeModel() override;

    QModelIndex IndexOf(const archive::TreeNode* node) const;
    archive::TreeNode* NodeOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// An in-place edit: the text goes through `Rename`, which answers the
    /// text the node keeps. Nodes below the root are editable while it is set.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    std::function<std::string(archive::TreeNode*, const std::string&)> Rename;

    /// True while a node leaves the tree: views already move their current
    /// item, but the node is still there for anything they show.
    bool Removing() const { return removing_; }

signals:
    /// A node has left the tree.
    void NodeRemoved();

private:
    void BeginInsert(archive::TreeNode* parent, int row) override;
    void EndInsert() override { endInsertRows(); }
    void BeginRemove(archive::TreeNode* parent, int row) override;
    void EndRemove() override;
    void BeginReset() override { beginResetModel(); }
    void EndReset() override { endResetModel(); }
    void TextChanged(archive::TreeNode* node) override;

    archive::ArchiveTree& tree_;
    QIcon icons_[4];
    bool removing_ = false;
};

}  // namespace docketeer::workspace::mainwindow
