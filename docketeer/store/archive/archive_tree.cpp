/*
 * Holds the archive tree in memory: a node owns its children and keeps a plain pointer to its
 * parent. ArchiveTree changes the structure between a Begin and an End call to the observer, which
 * thus hears of a row while the old state still stands. In a batch these calls are left out and
 * one reset encloses the whole. Positions and levels are found by walking; the node count is
 * stored and must follow each insert and removal.
 */
#include "docketeer/store/archive/archive_tree.h"

#include <algorithm>
#include <functional>

namespace docketeer::archive {

int TreeNode::Index() const {
    if (!parent_) return 0;
    const auto& sib = parent_->children_;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<int>(i);
    return -1;
}

int TreeNode::Level() const {
    int level = 0;
    for (const TreeNode* n = parent_; n; n = n->parent_) ++level;
    return level;
}

bool TreeNode::Contains(const TreeNode* node) const {
    for (; node; node = node->parent_)
        if (node == this) return true;
    return false;
}

namespace {
int SubtreeSize(const TreeNode* n) {
    int size = 1;
    for (int i = 0; i < n->Count(); ++i) size += SubtreeSize(n->Item(i));
    return size;
}
}  // namespace

// Calls may nest: the counter goes 0, 1, 2, 1, 0, and the observer hears the reset begin at the
// first step and end at the last. A BeginUpdate without its EndUpdate would leave later changes
// unreported.
void ArchiveTree::BeginUpdate() {
    if (updating_++ == 0 && observer_) observer_->BeginReset();
}

void ArchiveTree::EndUpdate() {
    if (--updating_ == 0 && observer_) observer_->EndReset();
}

void ArchiveTree::Clear() {
    if (!root_) return;
    bool notify = observer_ && !updating_;
    if (notify) observer_->BeginRemove(nullptr, 0);
    root_.reset();
    count_ = 0;
    selected_ = nullptr;
    if (notify) observer_->EndRemove();
}

TreeNode* ArchiveTree::AddRoot(const std::string& text, int imageIndex) {
    Clear();
    bool notify = observer_ && !updating_;
    if (notify) observer_->BeginInsert(nullptr, 0);
    root_ = std::make_unique<TreeNode>();
    root_->text_ = text;
    root_->image_ = static_cast<int8_t>(imageIndex);
    count_ = 1;
    if (notify) observer_->EndInsert();
    return root_.get();
}

TreeNode* ArchiveTree::AddChild(TreeNode* parent, std::string text, int imageIndex, const TNodeData& data) {
    bool notify = observer_ && !updating_;
    if (notify) observer_->BeginInsert(parent, parent->Count());
    auto node = std::make_unique<TreeNode>();
    node->text_ = std::move(text);
    node->image_ = static_cast<int8_t>(imageIndex);
    node->data_ = data;
    node->hasData_ = true;
    node->parent_ = parent;
    TreeNode* raw = node.get();
    parent->children_.push_back(std::move(node));
    ++count_;
    if (notify) observer_->EndInsert();
    return raw;
}

void ArchiveTree::Delete(TreeNode* node) {
    if (!node) return;
    if (node == root_.get()) return Clear();
    // The selection may be the node or lie below it; either way it would point at freed memory
    // after the erase.
    if (node->Contains(selected_)) selected_ = nullptr;
    TreeNode* parent = node->parent_;
    int row = node->Index();
    bool notify = observer_ && !updating_;
    if (notify) observer_->BeginRemove(parent, row);
    // Counted before the erase, which destroys the node and its subtree.
    count_ -= SubtreeSize(node);
    parent->children_.erase(parent->children_.begin() + row);
    if (notify) observer_->EndRemove();
}

void ArchiveTree::SetText(TreeNode* node, const std::string& text) {
    node->text_ = text;
    if (observer_ && !updating_) observer_->TextChanged(node);
}

int ArchiveTree::AbsoluteIndex(const TreeNode* node) const {
    int index = 0;
    bool found = false;
    std::function<void(const TreeNode*)> walk = [&](const TreeNode* n) {
        if (found) return;
        if (n == node) {
            found = true;
            return;
        }
        ++index;
        for (int i = 0; i < n->Count() && !found; ++i) walk(n->Item(i));
    };
    if (root_) walk(root_.get());
    return found ? index : -1;
}

TreeNode* ArchiveTree::NodeAt(int absoluteIndex) const {
    if (!root_ || absoluteIndex < 0 || absoluteIndex >= count_) return nullptr;
    TreeNode* n = root_.get();
    // left is the number of nodes still to pass in pre-order. With children of sizes 3 and 2,
    // position 4 becomes 3 below the root, the first child takes 3 off, and 0 stops at the second
    // child.
    int left = absoluteIndex;
    while (left > 0) {
        --left;  // step into the children
        TreeNode* next = nullptr;
        for (int i = 0; i < n->Count(); ++i) {
            int size = SubtreeSize(n->Item(i));
            if (left < size) {
                next = n->Item(i);
                break;
            }
            left -= size;
        }
        if (!next) return nullptr;
        n = next;
    }
    return n;
}

}  // namespace docketeer::archive
