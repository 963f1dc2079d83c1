// A Qt item model over a BookmarkTree: titles in one column, editable in
// place, the node as the index's internal pointer.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

#include "docketeer/store/bookmarks/bookmark_tree.h"

namespace docketeer::bookmarks {

class BookmarkTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit BookmarkTreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    /// The tree shown; the model follows it after Reset().
    void SetTree(const BookmarkTree* tree);
    void Reset();
    /// An in-place edit: answers whether the title was taken.
    std::function<bool(BookmarkNode*, const std::string&)> OnRename;
    /// Icons by image index (0 with a target, 1 without); empty: none.
    QIcon targetIcon, noTargetIcon;

    BookmarkNode* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(const BookmarkNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const BookmarkTree* tree_ = nullptr;
};

}  // namespace docketeer::bookmarks
