// The archive tree without widgets: root (level 0), file types, folders and
// files (levels 1-3). Each node below the root carries a TNodeData record;
// the image index tells the node's kind. A Qt item model wraps this tree and
// follows it through TreeObserver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace docketeer::archive {

/// Node kinds, also the nodes' image indexes.
enum NodeKindValue : int { kRootKind = 0, kTypeKind = 1, kFolderKind = 2, kFileKind = 3 };

/// Type: id, order, field type, -1, -1. Folder: id, order, -1, status, -1.
/// File: id, order, 1, 1, -1.
struct TNodeData {
    int32_t Id = 0;
    int32_t Order = 0;
    int32_t FieldType = -1;
    int32_t Status = -1;
    int32_t Spare = -1;
};

class ArchiveTree;

class TreeNode {
public:
    const std::string& Text() const { return text_; }
    int ImageIndex() const { return image_; }
    /// The node's record; null for the root.
    TNodeData* Data() { return hasData_ ? &data_ : nullptr; }
    const TNodeData* Data() const { return hasData_ ? &data_ : nullptr; }
    TreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TreeNode* Item(int i) const { return children_.at(static_cast<size_t>(i)).get(); }
    /// Position among its siblings (0 for the root).
    int Index() const;
    int Level() const;
    /// True when `node` is this node or lies below it.
    bool Contains(const TreeNode* node) const;

private:
    friend class ArchiveTree;
    std::string text_;
    TreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children_;
    TNodeData data_;
    int8_t image_ = 0;
    bool hasData_ = false;
};

/// Told about every change so a view model can follow (rows are positions
/// among the parent's children; the root's parent is null).
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void BeginInsert(TreeNode* parent, int row) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(TreeNode* parent, int row) = 0;
    virtual void EndRemove() = 0;
    /// Around a whole reload; no insert calls are made in between.
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    virtual void TextChanged(TreeNode* node) = 0;
};

class ArchiveTree {
public:
    ArchiveTree() = default;
    ArchiveTree(const ArchiveTree&) = delete;
    ArchiveTree& operator=(const ArchiveTree&) = delete;

    void SetObserver(TreeObserver* o) { observer_ = o; }

    /// The one top-level node, or null when the tree is empty.
    TreeNode* Root() const { return root_.get(); }
    /// Number of nodes, the root included.
    int Count() const { return count_; }

    void Clear();
    /// Makes the root node (replacing the whole tree).
    TreeNode* AddRoot(const std::string& text, int imageIndex);
    /// Adds a node as the last child of `parent`.
    TreeNode* AddChild(TreeNode* parent, std::string text, int imageIndex, const TNodeData& data);
    /// Removes the node with everything below it (records included).
    void Delete(TreeNode* node);
    void SetText(TreeNode* node, const std::string& text);

    /// Batch loading: no per-node notifications, one reset around them.
    void BeginUpdate();
    void EndUpdate();

    /// Pre-order position (the root is 0), and the node at a position.
    int AbsoluteIndex(const TreeNode* node) const;
    TreeNode* NodeAt(int absoluteIndex) const;

    TreeNode* Selected() const { return selected_; }
    void SetSelected(TreeNode* node) { selected_ = node; }

private:
    std::unique_ptr<TreeNode> root_;
    int count_ = 0;
    TreeObserver* observer_ = nullptr;
    int updating_ = 0;
    TreeNode* selected_ = nullptr;
};

}  // namespace docketeer::archive
