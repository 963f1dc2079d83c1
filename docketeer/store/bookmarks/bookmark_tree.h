// The bookmark tree of one archive file: nested titles, each with an optional
// target page name. Plain data with no widget dependency; the bookmark panel's
// item model and the page events work on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace docketeer::bookmarks {

class BookmarkTree;

class BookmarkNode {
public:
    const std::string& Title() const { return title_; }
    /// Cleans the text first (see CleanTitle): the stored title never breaks
    /// the two-line file format.
    void SetTitle(std::string_view title);

    /// Page name without extension ("P0000005"), empty when there is none.
    const std::string& Target() const { return target_; }
    bool HasTarget() const { return !target_.empty(); }
    /// Cleans line breaks out (see CleanTarget); an empty text clears it.
    void SetTarget(std::string_view target);
    void ClearTarget() { target_.clear(); }
    /// Tree-view image: 0 with a target, 1 without (normal and selected).
    int ImageIndex() const { return HasTarget() ? 0 : 1; }

    /// Depth: 0 for a top-level bookmark.
    int Level() const;
    /// Null for a top-level bookmark.
    BookmarkNode* Parent() const { return parent_ && parent_->parent_ ? parent_ : nullptr; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    BookmarkNode* Child(int index) const { return children_.at(index).get(); }
    /// Position among its siblings.
    int Index() const;

private:
    friend class BookmarkTree;
    std::string title_;
    std::string target_;
    BookmarkNode* parent_ = nullptr;  // the tree's hidden root for top-level nodes
    std::vector<std::unique_ptr<BookmarkNode>> children_;
};

/// Nodes live until removed or cleared; their addresses never change, so an
/// item model may keep them as internal pointers.
class BookmarkTree {
public:
    BookmarkTree();

    bool Empty() const { return root_.children_.empty(); }
    int TopLevelCount() const { return root_.ChildCount(); }
    BookmarkNode* TopLevel(int index) const { return root_.Child(index); }
    void Clear() { root_.children_.clear(); }

    /// Inserts a node as child `index` of `parent` (null: top level); an index
    /// out of range appends.
    BookmarkNode* Insert(BookmarkNode* parent, int index, std::string_view title, std::string_view target = {});
    /// Appends as the last child of `parent` (null: end of the top level).
    BookmarkNode* Append(BookmarkNode* parent, std::string_view title, std::string_view target = {});
    /// Inserts directly after `sibling` among its siblings.
    BookmarkNode* InsertAfter(BookmarkNode* sibling, std::string_view title, std::string_view target = {});
    /// Deletes the node with its descendants.
    void Remove(BookmarkNode* node);
    /// Moves a node (with its descendants) to child `index` of `newParent`
    /// (null: top level; index as counted before the move, out of range
    /// appends). Refused (false) when newParent is the node or one of its
    /// descendants.
    bool Move(BookmarkNode* node, BookmarkNode* newParent, int index);

    /// Every node, parents before children, siblings in order.
    std::vector<BookmarkNode*> InTreeOrder() const;

private:
    BookmarkNode* ParentOrRoot(BookmarkNode* parent) { return parent ? parent : &root_; }
    BookmarkNode root_;
};

/// A title as stored: each line break (CR LF, CR, LF, U+2028) becomes one
/// space, NUL characters are dropped, then leading spaces and tabs are
/// dropped (they would read back as deeper levels); invalid UTF-8 becomes
/// U+FFFD.
std::string CleanTitle(std::string_view title);
/// A target as stored: line breaks and NULs dropped, invalid UTF-8 as U+FFFD.
std::string CleanTarget(std::string_view target);

}  // namespace docketeer::bookmarks
