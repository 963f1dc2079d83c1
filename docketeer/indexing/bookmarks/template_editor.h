// The rules of the bookmark template editor ("编辑书签模板"): the templates of
// "Bookmarks.xml" in a list, the bookmarks of the selected one in a tree, and
// their import and export files. The Qt form binds two tree views to it.
#pragma once

#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/store/bookmarks/bookmark_tree.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::bookmarks {

/// Builds the template's elements from a bookmark tree: one `Bookmark` per
/// node, titles trimmed, nested like the nodes. `element` loses its children first.
void TemplateTreeToXml(const BookmarkTree& tree, platform::xml::Element element);
/// Fills `tree` (emptied first) from the `Bookmark` children of `element`.
void TemplateXmlToTree(platform::xml::Element element, BookmarkTree& tree);

class TemplateEditorModel {
public:
    static constexpr int kNone = -1;  ///< the root "书签模板" or nothing selected

    TemplateEditorModel(CommonBookmarks& bookmarks, common::MessageSink& ui);

    /// Creates `Templates` when missing and lists its templates; nothing selected.
    void Show();
    /// Template names in document order.
    const std::vector<std::string>& Templates() const { return names_; }

    /// A template (or kNone) becomes the selected one: the shown template's
    /// edits are stored first, then the tree shows the new one.
    void Select(int index);
    int Selected() const { return selected_; }
    /// The add buttons: only while a template is selected.
    bool AddEnabled() const { return selected_ != kNone; }

    const BookmarkTree& Bookmarks() const { return tree_; }
    bool Modified() const { return modified_; }

    /// Appends "新建模板" + the smallest free n and selects it; its index.
    int NewTemplate();
    /// In-place rename of a template: trimmed; empty leaves the old name;
    /// a name taken (its own included) says "已存在同名书签模板！". True when renamed.
    bool RenameTemplate(int index, const std::string& text);
    /// Asks, then removes the template; true when removed.
    bool DeleteTemplate(int index);

    /// "未标题" after `selected` (null: end of the top level); null without a template.
    BookmarkNode* AddBookmark(BookmarkNode* selected);
    /// "未标题" as the last child of `selected`; null without a template or bookmark.
    BookmarkNode* AddChildBookmark(BookmarkNode* selected);
    /// True when the title changed and could be kept (GBK).
    bool RenameBookmark(BookmarkNode* node, const std::string& text);
    void DeleteBookmark(BookmarkNode* node);
    /// A drop inside the bookmark tree; refused onto the node's own descendants.
    bool MoveBookmark(BookmarkNode* node, BookmarkNode* newParent, int index);
    /// A bookmark dropped on `target`: as its first child or right after it,
    /// placed as the bookmark panel places its drops (MoveBookmark).
    bool DropBookmark(BookmarkNode* node, BookmarkNode* target, bool asChild);

    /// OK: stores the shown template and saves the document. Empty, or the
    /// failure's message (the editor then stays open).
    std::string Ok();
    /// Cancel or closing the window: the document goes back to the last save.
    void Cancel();

    /// Stores the shown template, then writes every template to `path`
    /// (root `Templates`, UTF-8). Throws platform::xml::XmlError.
    void Export(const std::string& path);
    /// Stores the shown template, then merges the file's templates in:
    /// new names appended; for names that exist one question for the whole
    /// import (Yes: replaced and moved to the end; No: skipped). A file whose
    /// top element is not `Templates`, or that is no XML, says "文件格式不正确！"
    /// (with the parser's reason) and changes nothing; so does one that
    /// cannot be read, with the system's reason.
    void Import(const std::string& path);

private:
    void StoreShown();
    void ListTemplates();
    platform::xml::Element TemplateElement(const std::string& name) const;
    bool CheckText(const std::string& text);

    CommonBookmarks& bookmarks_;
    common::MessageSink& ui_;
    std::vector<std::string> names_;
    int selected_ = kNone;
    std::string shownName_;  ///< the template the tree shows, held by name; empty for none
    BookmarkTree tree_;
    bool modified_ = false;
};

}  // namespace docketeer::bookmarks
