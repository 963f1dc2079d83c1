/*
 * Edits the templates of a shared XML document one at a time through a working tree. Select loads
 * a template into the tree, the bookmark methods change only the tree and set modified_, and
 * StoreShown writes it back before another template is shown or the document is saved, exported or
 * merged into. The list of names gives the view its indexes, while the tree is tied to its element
 * by name. Show discards the working state and reads the names anew, so it comes first and also
 * ends Cancel and Import.
 */
#include "docketeer/indexing/bookmarks/template_editor.h"

#include "docketeer/indexing/bookmarks/bookmark_panel.h"

#include <algorithm>
#include <set>

namespace docketeer::bookmarks {

namespace xml = platform::xml;

namespace {

constexpr const char* kTemplate = "Template";
constexpr const char* kBookmark = "Bookmark";
constexpr const char* kUntitled = "未标题";

// A null parent stands for the top level of the tree. Only titles are written, so a template
// carries no page targets.
void AppendNodes(const BookmarkNode* parent, const BookmarkTree& tree, xml::Element element) {
    const int count = parent ? parent->ChildCount() : tree.TopLevelCount();
    for (int i = 0; i < count; ++i) {
        const BookmarkNode* node = parent ? parent->Child(i) : tree.TopLevel(i);
        xml::Element e = element.AppendChild(kBookmark);
        e.SetAttr("text", TrimCaption(node->Title()));
        AppendNodes(node, tree, e);
    }
}

// Takes each child element whatever its name, and nests nodes as deep as the elements go.
void AppendElements(xml::Element element, BookmarkNode* parent, BookmarkTree& tree) {
    for (const xml::Element& child : element.Children()) {
        BookmarkNode* node = tree.Append(parent, child.AttrOr("text"));
        AppendElements(child, node, tree);
    }
}

}  // namespace

void TemplateTreeToXml(const BookmarkTree& tree, xml::Element element) {
    element.RemoveChildren();
    AppendNodes(nullptr, tree, element);
}

// An empty element, as TemplateElement answers for an unknown name, leaves the tree empty.
void TemplateXmlToTree(xml::Element element, BookmarkTree& tree) {
    tree.Clear();
    if (element) AppendElements(element, nullptr, tree);
}

TemplateEditorModel::TemplateEditorModel(CommonBookmarks& bookmarks, common::MessageSink& ui)
    : bookmarks_(bookmarks), ui_(ui) {}

void TemplateEditorModel::ListTemplates() {
    names_.clear();
    if (xml::Element templates = bookmarks_.Section(CommonBookmarks::kTemplates))
        for (const xml::Element& t : templates.Children()) names_.push_back(t.AttrOr("text"));
}

// Edits still in the tree are dropped here, not stored. Cancel relies on that; Import calls
// StoreShown beforehand to keep them.
void TemplateEditorModel::Show() {
    bookmarks_.EnsureSection(CommonBookmarks::kTemplates);
    ListTemplates();
    selected_ = kNone;
    shownName_.clear();
    tree_.Clear();
    modified_ = false;
}

// Answers the first match in document order, or an empty element when the name or the whole
// section is missing.
xml::Element TemplateEditorModel::TemplateElement(const std::string& name) const {
    xml::Element templates = bookmarks_.Section(CommonBookmarks::kTemplates);
    for (const xml::Element& t : templates ? templates.Children() : std::vector<xml::Element>{})
        if (t.Name() == kTemplate && t.AttrOr("text") == name) return t;
    return {};
}

void TemplateEditorModel::StoreShown() {
    // Held by name: a template deleted meanwhile receives nothing.
    if (modified_ && !shownName_.empty())
        if (xml::Element e = TemplateElement(shownName_)) TemplateTreeToXml(tree_, e);
    // Cleared even when nothing was written, so edits of a vanished template cannot reach the next
    // one shown.
    modified_ = false;
}

void TemplateEditorModel::Select(int index) {
    if (!bookmarks_.Section(CommonBookmarks::kTemplates)) return;
    // Must run before the tree is cleared, or the edits of the template being left are lost.
    StoreShown();
    tree_.Clear();
    if (index < 0 || index >= static_cast<int>(names_.size())) {
        selected_ = kNone;
        shownName_.clear();
        return;
    }
    selected_ = index;
    shownName_ = names_[index];
    TemplateXmlToTree(TemplateElement(shownName_), tree_);
}

int TemplateEditorModel::NewTemplate() {
    std::set<std::string> used(names_.begin(), names_.end());
    std::string name;
    for (int n = 1;; ++n) {
        // The smallest free number is taken: with 新建模板1 and 新建模板3 in the list, the new one is
        // 新建模板2.
        name = "新建模板" + std::to_string(n);
        if (!used.count(name)) break;
    }
    bookmarks_.EnsureSection(CommonBookmarks::kTemplates).AppendChild(kTemplate).SetAttr("text", name);
    names_.push_back(name);
    // Selecting the new template also stores the edits of the one shown until now.
    Select(static_cast<int>(names_.size()) - 1);
    return selected_;
}

bool TemplateEditorModel::CheckText(const std::string& text) {
    if (std::string problem = CheckGbk(text); !problem.empty()) {
        ui_.Error(problem);
        return false;
    }
    return true;
}

bool TemplateEditorModel::RenameTemplate(int index, const std::string& text) {
    if (index < 0 || index >= static_cast<int>(names_.size())) return false;
    const std::string name = TrimCaption(text);
    if (name.empty() || !CheckText(name)) return false;
    // The check covers the whole list, so names stay unique among renamed templates; lookups by
    // name depend on that.
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
        ui_.Error("已存在同名书签模板！");
        return false;
    }
    xml::Element e = TemplateElement(names_[index]);
    if (!e) return false;
    e.SetAttr("text", name);
    // The shown name has to follow, or StoreShown would look for the old one and drop the pending
    // edits. The comparison needs the old entry, so it precedes the next line.
    if (shownName_ == names_[index]) shownName_ = name;
    names_[index] = name;
    return true;
}

bool TemplateEditorModel::DeleteTemplate(int index) {
    if (index < 0 || index >= static_cast<int>(names_.size())) return false;
    if (!ui_.Ask("确定要删除选定的书签模板吗？")) return false;
    if (xml::Element e = TemplateElement(names_[index])) e.Remove();
    // Forgets the deleted template's edits. When another template is shown, its edits stay pending
    // and Select stores them below.
    if (shownName_ == names_[index]) {
        shownName_.clear();
        modified_ = false;
    }
    names_.erase(names_.begin() + index);
    // The tree view selects another node after a deletion; here nothing is.
    Select(kNone);
    return true;
}

BookmarkNode* TemplateEditorModel::AddBookmark(BookmarkNode* selected) {
    // Without a selected template there is no element that the tree could be stored to.
    if (selected_ == kNone) return nullptr;
    modified_ = true;
    return selected ? tree_.InsertAfter(selected, kUntitled) : tree_.Append(nullptr, kUntitled);
}

BookmarkNode* TemplateEditorModel::AddChildBookmark(BookmarkNode* selected) {
    if (selected_ == kNone || !selected) return nullptr;
    modified_ = true;
    return tree_.Append(selected, kUntitled);
}

bool TemplateEditorModel::RenameBookmark(BookmarkNode* node, const std::string& typed) {
    const std::string text = TrimCaption(typed);
    // An unchanged title does not count as an edit, and the GBK check comes last so that its
    // message appears only for a real change.
    if (!node || text.empty() || text == node->Title() || !CheckText(text)) return false;
    node->SetTitle(text);
    modified_ = true;
    return true;
}

void TemplateEditorModel::DeleteBookmark(BookmarkNode* node) {
    if (!node) return;
    tree_.Remove(node);
    modified_ = true;
}

bool TemplateEditorModel::MoveBookmark(BookmarkNode* node, BookmarkNode* newParent, int index) {
    if (!node || !tree_.Move(node, newParent, index)) return false;
    modified_ = true;
    return true;
}

bool TemplateEditorModel::DropBookmark(BookmarkNode* node, BookmarkNode* target, bool asChild) {
    if (!node || !target || node == target) return false;
    const DropPlace place = DropPlaceOf(target, asChild);
    return MoveBookmark(node, place.parent, place.index);
}

// When saving fails, the edits are already in the document although modified_ is false, so
// pressing OK again still writes them.
std::string TemplateEditorModel::Ok() {
    StoreShown();
    try {
        bookmarks_.Save();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

void TemplateEditorModel::Cancel() {
    bookmarks_.Revert();
    Show();
}

// Writes a copy of the section to its own file; "Bookmarks.xml" is not saved by this.
void TemplateEditorModel::Export(const std::string& path) {
    StoreShown();
    xml::Element templates = bookmarks_.Section(CommonBookmarks::kTemplates);
    if (!templates) return;
    xml::Document file;
    file.SetRootCopy(templates);
    file.Save(path);
}

void TemplateEditorModel::Import(const std::string& path) {
    if (!bookmarks_.Section(CommonBookmarks::kTemplates)) return;
    xml::Document file;
    std::string wrongFormat;
    try {
        file = xml::Document::Load(path);
    } catch (const xml::XmlError& e) {
        using Kind = xml::XmlError::Kind;
        // Only content the parser rejects counts as a wrong format; other failures show their own
        // message.
        if (e.kind() != Kind::kMalformed && e.kind() != Kind::kRefused) {
            ui_.Error(e.what());
            return;
        }
        wrongFormat = e.what();  // the parser's reason goes after our message
    }
    if (!wrongFormat.empty() || !file.Root() || file.Root().Name() != CommonBookmarks::kTemplates) {
        ui_.Error("文件格式不正确！" + (wrongFormat.empty() ? std::string() : "（" + wrongFormat + "）"));
        return;
    }
    // Edits to the shown template are kept, as before an export.
    StoreShown();
    xml::Element templates = bookmarks_.Section(CommonBookmarks::kTemplates);
    // Becomes 0 or 1 at the first clash, and that answer then holds for the rest of the file.
    int overwrite = -1;  // not asked yet
    for (const xml::Element& incoming : file.Root().Children()) {
        const std::string name = incoming.AttrOr("text");
        // The lookup also finds templates appended by earlier rounds, so a name occurring twice in
        // the file clashes with itself: on Yes the later one stays, on No the earlier.
        if (xml::Element existing = TemplateElement(name)) {
            if (overwrite < 0) overwrite = ui_.Ask("存在与文件中名称相同的书签模板，是否覆盖？") ? 1 : 0;
            if (!overwrite) continue;
            existing.Remove();
        }
        templates.AppendCopy(incoming);
    }
    // The shown template may have been replaced, so the list is read anew and nothing stays
    // selected.
    Show();
}

}  // namespace docketeer::bookmarks
