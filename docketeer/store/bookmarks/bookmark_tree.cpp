/*
 * Keeps bookmarks as nodes owned by their parent's child list, under a hidden root inside the
 * tree. Text is cleaned as it enters a node, by the setters that Insert uses too. Append and
 * InsertAfter only work out a position for Insert, which links a node both ways: parent_ upwards,
 * children_ downwards. Level, Index and Move rely on these links agreeing.
 */
#include "docketeer/store/bookmarks/bookmark_tree.h"

#include <algorithm>

#include "docketeer/store/bookmarks/line_breaks.h"
#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {
namespace {

std::string CleanLine(std::string_view text, std::string_view lineBreak) {
    using platform::codepage::Encoding;
    std::string valid =
        platform::codepage::Convert(text, Encoding::Utf8, Encoding::Utf8, platform::codepage::OnInvalid::Replace);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        // CR LF is taken as one break of length 2, so "A\r\nB" gets one space in a title, not two.
        if (size_t n = LineBreakAt(valid, i)) {
            out += lineBreak;
            i += n;
            continue;
        }
        if (valid[i] != '\0') out += valid[i];
        ++i;
    }
    return out;
}

}  // namespace

std::string CleanTarget(std::string_view target) { return CleanLine(target, ""); }

std::string CleanTitle(std::string_view title) {
    std::string line = CleanLine(title, " ");
    // For blank text find_first_not_of gives npos; min turns that into size(), so substr returns
    // an empty string instead of throwing.
    return line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
}

void BookmarkNode::SetTitle(std::string_view title) { title_ = CleanTitle(title); }

void BookmarkNode::SetTarget(std::string_view target) { target_ = CleanTarget(target); }

int BookmarkNode::Level() const {
    // Starts at -1 because the hidden root is counted too: a top-level node has one ancestor,
    // giving 0.
    int level = -1;
    for (const BookmarkNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

int BookmarkNode::Index() const {
    if (!parent_) return -1;
    const auto& sibs = parent_->children_;
    for (size_t i = 0; i < sibs.size(); ++i) {
        if (sibs[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

BookmarkTree::BookmarkTree() = default;

BookmarkNode* BookmarkTree::Insert(BookmarkNode* parent, int index, std::string_view title, std::string_view target) {
    BookmarkNode* p = ParentOrRoot(parent);
    auto node = std::make_unique<BookmarkNode>();
    node->SetTitle(title);
    node->SetTarget(target);
    node->parent_ = p;
    BookmarkNode* raw = node.get();
    if (index < 0 || index > p->ChildCount()) index = p->ChildCount();
    p->children_.insert(p->children_.begin() + index, std::move(node));
    return raw;
}

BookmarkNode* BookmarkTree::Append(BookmarkNode* parent, std::string_view title, std::string_view target) {
    return Insert(parent, -1, title, target);
}

BookmarkNode* BookmarkTree::InsertAfter(BookmarkNode* sibling, std::string_view title, std::string_view target) {
    return Insert(sibling->Parent(), sibling->Index() + 1, title, target);
}

void BookmarkTree::Remove(BookmarkNode* node) {
    auto& sibs = node->parent_->children_;
    sibs.erase(sibs.begin() + node->Index());
}

bool BookmarkTree::Move(BookmarkNode* node, BookmarkNode* newParent, int index) {
    // Walks from the destination up to the root; meeting node on the way means it would end up
    // inside itself.
    for (const BookmarkNode* p = newParent; p; p = p->parent_) {
        if (p == node) return false;
    }
    BookmarkNode* to = ParentOrRoot(newParent);
    auto& from = node->parent_->children_;
    int oldIndex = node->Index();
    // Moving A to index 3 in A, B, C: 3 is kept here, drops to 2 below, and gives B, C, A.
    if (index < 0 || index > to->ChildCount()) index = to->ChildCount();
    // The index counts the moving node while it still sits before it.
    if (to == node->parent_ && oldIndex < index) --index;
    // Ownership is taken out first, as erase would otherwise delete the node.
    std::unique_ptr<BookmarkNode> owned = std::move(from[oldIndex]);
    from.erase(from.begin() + oldIndex);
    owned->parent_ = to;
    to->children_.insert(to->children_.begin() + index, std::move(owned));
    return true;
}

std::vector<BookmarkNode*> BookmarkTree::InTreeOrder() const {
    std::vector<BookmarkNode*> order;
    std::vector<const BookmarkNode*> stack{&root_};
    while (!stack.empty()) {
        const BookmarkNode* n = stack.back();
        stack.pop_back();
        if (n != &root_) order.push_back(const_cast<BookmarkNode*>(n));
        // Pushed in reverse so that the first child is popped next and its whole subtree comes
        // before its sibling.
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return order;
}

}  // namespace docketeer::bookmarks
