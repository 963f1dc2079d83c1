/*
 * Keeps a bookmark tree, the marks and captions of the page list, and the bookmark file in
 * agreement. Panel edits change the tree, set modified_ and refresh the captions; they reach the
 * disk only when a save runs, which switching files does first. Page events take one of two paths:
 * for the open file they walk the tree in memory, for another they rewrite the lines of the file
 * on disk. The choice is a plain comparison of path strings. selected_ points into the tree, so
 * code that empties the tree or removes that node has to reset it.
 */
#include "docketeer/indexing/bookmarks/bookmark_panel.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "docketeer/store/bookmarks/bookmark_file.h"

namespace docketeer::bookmarks {

namespace xml = platform::xml;

namespace {

constexpr const char* kUntitled = "未标题";

// Gives the node and its descendants that target `from` the target `to`
// (empty: none); true when one changed.
bool RetargetNodes(BookmarkNode* node, const std::string& from, const std::string& to) {
    bool changed = false;
    if (node->Target() == from) {
        if (to.empty())
            node->ClearTarget();
        else
            node->SetTarget(to);
        changed = true;
    }
    // The recursive call stands left of ||, so a change already found cannot short-circuit the
    // walk of the remaining children.
    for (int i = 0; i < node->ChildCount(); ++i) changed = RetargetNodes(node->Child(i), from, to) || changed;
    return changed;
}

}  // namespace

// The first character is skipped without a check and the rest must be digits: "P0000012" gives 12,
// while "P12a" and a lone "P" give 0.
int TargetPageNumber(const std::string& target) {
    if (target.size() < 2) return 0;
    long long n = 0;
    for (size_t i = 1; i < target.size(); ++i) {
        char c = target[i];
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        // Tested after each digit, so n stays far below the long long limit however many digits
        // follow.
        if (n > INT_MAX) return 0;
    }
    return static_cast<int>(n);
}

std::vector<std::string> CommonCaptionsFor(const CommonBookmarks& bookmarks, const std::string& folderName,
                                           bool folderSelected) {
    std::vector<std::string> captions;
    if (!folderSelected) return captions;
    xml::Element source;
    if (xml::Element folders = bookmarks.Section(CommonBookmarks::kFolders))
        source = xml::FindChildByAttr(folders, "text", folderName);
    if (!source || source.Children().empty()) source = bookmarks.Section(CommonBookmarks::kDefault);
    if (!source) return captions;
    for (const xml::Element& e : source.Children()) {
        std::string text = e.Text();
        // Dropped blanks shift the rest up, so an index into the result is not the position of the
        // child element.
        if (!TrimCaption(text).empty()) captions.push_back(text);
    }
    return captions;
}

std::string CaptionMenuText(int number, const std::string& caption) {
    std::string text = std::to_string(number) + ". ";
    for (char c : caption) {
        // Number 2 with caption "A&B" becomes "2. A&&B". Going byte by byte is fine for UTF-8,
        // where no multi-byte character contains the byte of '&'.
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

std::vector<std::string> TemplateNames(const CommonBookmarks& bookmarks) {
    std::vector<std::string> names;
    // Each child yields one name, so positions in the result match those in the section.
    if (xml::Element templates = bookmarks.Section(CommonBookmarks::kTemplates))
        for (const xml::Element& t : templates.Children()) names.push_back(t.AttrOr("text"));
    return names;
}

BookmarkPanelModel::BookmarkPanelModel(PageListAccess& pages, common::MessageSink& ui) : pages_(pages), ui_(ui) {}

bool BookmarkPanelModel::LoadFileBookmarks(const std::string& bookmarkFile) {
    // Must come before anything is reset: on failure the tree, selection and file name are still
    // those of the old file.
    if (!SaveFileBookmarks()) return false;
    tree_.Clear();
    selected_ = nullptr;
    modified_ = false;
    unreadable_ = false;
    file_ = bookmarkFile;
    // With no file the tree stays empty, and the empty file_ makes CanAdd refuse new bookmarks.
    if (file_.empty()) return true;
    try {
        LoadBookmarkFile(tree_, file_);
    } catch (const std::exception& e) {
        // A load that threw may have filled part of the tree; clearing it keeps half-read
        // bookmarks from being shown.
        tree_.Clear();
        unreadable_ = true;
        ui_.Error(e.what());
    }
    return true;
}

std::string BookmarkPanelModel::TrySaveFileBookmarks() {
    // An unreadable file counts as nothing to save, so callers see success and the file on disk is
    // not replaced by the empty tree.
    if (!modified_ || unreadable_) return {};
    SaveResult r = SaveBookmarkFile(tree_, file_);
    // Callers read an empty string as success, so a failure without a reason needs some text.
    if (r.outcome == SaveResult::Outcome::Failed) return r.error.empty() ? "?" : r.error;
    modified_ = false;
    return {};
}

bool BookmarkPanelModel::SaveFileBookmarks(const std::string& notDone) {
    const std::string error = TrySaveFileBookmarks();
    if (error.empty()) return true;
    ui_.Error("书签保存失败：" + error + (notDone.empty() ? "" : "\n" + notDone));
    return false;
}

namespace {

/// The part of `path` below the folder `dir`, from its "/"; npos when
/// `path` is not below it.
size_t BelowFolder(const std::string& path, std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The character after the prefix must be "/": "/a/b" holds "/a/b/bookmark.dat" but not
    // "/a/bc/bookmark.dat".
    if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0 || path[dir.size()] != '/')
        return std::string::npos;
    return dir.size();
}

}  // namespace

void BookmarkPanelModel::FolderRenamed(const std::string& oldDir, const std::string& newDir) {
    const size_t rest = BelowFolder(file_, oldDir);
    if (rest == std::string::npos) return;
    std::string dir = newDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // With oldDir "/a/old" and newDir "/a/new/", "/a/old/x/bookmark.dat" becomes "/a/new" plus
    // "/x/bookmark.dat".
    file_ = dir + file_.substr(rest);
    // The result is not needed: a failure has shown its message and left modified_ set, so a later
    // save tries the new path again.
    SaveFileBookmarks();
}

bool BookmarkPanelModel::SaveBeforeRemoving(const std::string& dir, const std::string& notDone) {
    // A file outside the folder, or no file at all, gives true without any save being tried.
    return BelowFolder(file_, dir) == std::string::npos || SaveFileBookmarks(notDone);
}

void BookmarkPanelModel::Select(BookmarkNode* node) {
    selected_ = node;
    // Selecting nothing leaves the page marks of the previous bookmark as they are.
    if (node) GotoBookmark();
}

void BookmarkPanelModel::ClearTarget(BookmarkNode* node) {
    node->ClearTarget();
    modified_ = true;
    LabelBookmarkPages();
}

void BookmarkPanelModel::GotoBookmark() {
    if (!selected_) return;
    const int count = pages_.Count();
    // All marks are reset before the target is looked at, so the old range also disappears when
    // the new bookmark has no target.
    for (int i = 0; i < count; ++i) pages_.SetStateImage(i, PageListAccess::kStateEmpty);
    if (gotoOnSelect_) pages_.ClearSelection();
    if (!selected_->HasTarget()) return;
    const int first = TargetPageNumber(selected_->Target()) - 1;
    // A target outside the list is erased from the bookmark, not just skipped, so merely selecting
    // a bookmark can set modified_.
    if (first < 0 || first >= count) {
        ClearTarget(selected_);
        return;
    }
    pages_.SelectOnly(first, !pages_.SinglePageView());
    pages_.SetStateImage(first, PageListAccess::kStateRange);

    // The range ends before the next bookmark with a target that is not
    // deeper than this one; a target naming no page ends nothing.
    int last = count - 1;
    const int level = selected_->Level();
    const std::vector<BookmarkNode*> order = tree_.InTreeOrder();
    // selected_ must be a node of this tree: the loop below steps past the found position before
    // its first test against the end.
    auto it = std::find(order.begin(), order.end(), selected_);
    for (++it; it != order.end(); ++it) {
        const BookmarkNode* n = *it;
        if (n->Level() > level || !n->HasTarget()) continue;
        const int page = TargetPageNumber(n->Target());
        if (page < 1) continue;
        // Page numbers count from 1 and indices from 0, hence the 2. With targets on pages 3 and 7
        // of 10, first is 2 and last is min(5, 9) = 5, which marks pages 3 to 6. When the next
        // target is the same page or an earlier one, only the first page stays marked.
        last = std::min(page - 2, count - 1);
        break;
    }
    for (int i = first + 1; i <= last; ++i) pages_.SetStateImage(i, PageListAccess::kStateRange);
}

// Has a side effect: a selection of several pages is narrowed to the first index the list returns.
// Gives -1 when nothing is selected.
int BookmarkPanelModel::FirstSelectedPage() {
    std::vector<int> sel = pages_.SelectedIndices();
    if (sel.empty()) return -1;
    if (sel.size() > 1) pages_.SelectOnly(sel.front(), false);
    return sel.front();
}

bool BookmarkPanelModel::SetBookmarkTarget(bool ask) {
    if (!selected_ || pages_.SelectedIndices().empty()) return false;
    // Taken before the question, so the user already sees the one page that would become the
    // target.
    const int page = FirstSelectedPage();
    if (ask && !ui_.Ask("确认要将当前书签的目标设为选中的页面吗?")) return false;
    modified_ = true;
    // Index 4 is page 5, as file names count from 1.
    selected_->SetTarget(pages_.PageFileName(page + 1));
    GotoBookmark();
    LabelBookmarkPages();
    return true;
}

void BookmarkPanelModel::ResetBookmarkTarget() {
    if (selected_) ClearTarget(selected_);
}

bool BookmarkPanelModel::DeleteBookmark() {
    if (!selected_ || !ui_.Ask("确认要删除选定的书签吗?")) return false;
    modified_ = true;
    tree_.Remove(selected_);
    // The node and its descendants are gone from the tree, so the pointer must not be kept for the
    // next call.
    selected_ = nullptr;
    LabelBookmarkPages();
    return true;
}

bool BookmarkPanelModel::RenameBookmark(BookmarkNode* node, const std::string& typed) {
    // A title of blanks only would be stored empty.
    const std::string title = TrimCaption(typed);
    if (!node || title.empty()) return false;
    // Checked before the tree is touched: a refused title leaves the old one in place and sets no
    // pending change.
    if (std::string problem = CheckGbk(title); !problem.empty()) {
        ui_.Error(problem);
        return false;
    }
    node->SetTitle(title);
    modified_ = true;
    LabelBookmarkPages();
    return true;
}

BookmarkNode* BookmarkPanelModel::AddBookmark(const std::string& title, bool asChild) {
    if (!CanAdd()) return nullptr;
    const std::string trimmed = TrimCaption(title);
    const std::string text = trimmed.empty() ? kUntitled : trimmed;
    if (std::string problem = CheckGbk(text); !problem.empty()) {
        ui_.Error(problem);
        return nullptr;
    }
    // -1 is accepted here: without a selected page the bookmark is added with no target.
    const int page = FirstSelectedPage();
    modified_ = true;
    BookmarkNode* node = !selected_ ? tree_.Append(nullptr, text)
                         : asChild  ? tree_.Append(selected_, text)
                                    : tree_.InsertAfter(selected_, text);
    if (page >= 0) node->SetTarget(pages_.PageFileName(page + 1));
    // Selecting the new node must not take the page selection away.
    gotoOnSelect_ = false;
    Select(node);
    gotoOnSelect_ = true;
    LabelBookmarkPages();
    return node;
}

// The template is looked up before the user is asked, so an unknown name returns false without a
// question and without changing the tree.
bool BookmarkPanelModel::ApplyTemplate(const CommonBookmarks& bookmarks, const std::string& name) {
    if (!CanAdd()) return false;
    xml::Element templates = bookmarks.Section(CommonBookmarks::kTemplates);
    xml::Element chosen = templates ? xml::FindChildByAttr(templates, "text", name) : xml::Element();
    if (!chosen) return false;
    if (!tree_.Empty() && !ui_.Ask("导入模板将覆盖现有的书签，是否继续?")) return false;
    modified_ = true;
    // Reset before the tree is cleared below, since it points at one of the nodes about to go.
    selected_ = nullptr;
    // Copies depth first: each appended node becomes the parent for the children of its element.
    // It is a std::function because the lambda has to call itself.
    std::function<void(xml::Element, BookmarkNode*)> copy = [&](xml::Element element, BookmarkNode* parent) {
        for (const xml::Element& child : element.Children()) copy(child, tree_.Append(parent, child.AttrOr("text")));
    };
    tree_.Clear();
    copy(chosen, nullptr);
    LabelBookmarkPages();
    return true;
}

bool BookmarkPanelModel::DropBookmark(BookmarkNode* node, BookmarkNode* target, bool asChild) {
    if (!node || !target || node == target) return false;
    // The index is worked out while node is still in its old place: dropping after a target at
    // index 2 asks for index 3, even if node is an earlier sibling.
    const DropPlace place = DropPlaceOf(target, asChild);
    // Move can refuse the place; modified_ is set only once it has succeeded.
    if (!tree_.Move(node, place.parent, place.index)) return false;
    modified_ = true;
    LabelBookmarkPages();
    return true;
}

// Builds on AddBookmark by preparing what that reads: selected_ becomes the drop target, and the
// dropped page the only selected one. A null target therefore adds at the end of the top level.
BookmarkNode* BookmarkPanelModel::DropPage(int pageIndex, BookmarkNode* target, bool asChild) {
    if (!CanAdd() || pageIndex < 0 || pageIndex >= pages_.Count()) return nullptr;
    gotoOnSelect_ = false;
    selected_ = target;
    pages_.SelectOnly(pageIndex, false);
    BookmarkNode* node = AddBookmark({}, false);
    // The new node was inserted right after target; for a child drop it is then moved to be the
    // first child.
    if (node && target && asChild) tree_.Move(node, target, 0);
    // AddBookmark switches this back on only when it gets as far as selecting the node, so its
    // early returns need it here.
    gotoOnSelect_ = true;
    return node;
}

void BookmarkPanelModel::LabelBookmarkPages() {
    if (!pages_.ShowsOneFile()) return;
    const int count = pages_.Count();
    std::vector<std::string> captions(count);
    // Starting from plain numbers removes the title from a page whose bookmark has gone or been
    // retargeted.
    for (int i = 0; i < count; ++i) captions[i] = pages_.PageNumberText(i);
    for (const BookmarkNode* n : tree_.InTreeOrder()) {
        // Only targets of eight characters, the length of "P0000005", can label a page.
        if (n->Target().size() != 8) continue;
        const int page = TargetPageNumber(n->Target());
        if (page >= 1 && page - 1 < count)
            captions[page - 1] = pages_.PageNumberText(page - 1) + " (" + n->Title() + ")";
    }
    // Captions are gathered first and set once per page, however many bookmarks target it.
    for (int i = 0; i < count; ++i) pages_.SetCaption(i, captions[i]);
}

void BookmarkPanelModel::TreeChangedByPageEvent(bool relabel) {
    modified_ = true;
    if (relabel) LabelBookmarkPages();
}

// For left 100, right 200 and bottom 50, the band spans 75 to 200 by 43 to 50 and the line lies at
// y 46. As a sibling the line starts at 82 and the triangle runs from x 75 to its tip at 80; as a
// child these are 100, 93 and 98, and that shift shows the deeper level.
InsertionMark InsertionMarkOf(int left, int, int right, int bottom, bool asChild) {
    InsertionMark m{};
    m.bandLeft = left - 25;
    m.bandTop = bottom - 7;
    m.bandRight = right;
    m.bandBottom = bottom;
    m.lineLeft = asChild ? left : left - 18;
    m.lineRight = right;
    m.lineY = bottom - 4;
    const int x = asChild ? left - 7 : left - 25;
    const int tip = asChild ? left - 2 : left - 20;
    m.triangle[0][0] = x;
    m.triangle[0][1] = bottom - 7;
    m.triangle[1][0] = x;
    m.triangle[1][1] = bottom - 1;
    m.triangle[2][0] = tip;
    m.triangle[2][1] = bottom - 4;
    return m;
}

std::string BookmarkFileOfFolder(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/" + kBookmarkFileName;
}

std::string BookmarkFileOfPage(const std::string& pagePath) {
    size_t slash = pagePath.find_last_of('/');
    // A bare file name is taken to lie in the current folder, giving "./bookmark.dat".
    return BookmarkFileOfFolder(slash == std::string::npos ? std::string(".") : pagePath.substr(0, slash));
}

std::string PageNameOf(const std::string& pagePath) {
    size_t slash = pagePath.find_last_of('/');
    std::string name = slash == std::string::npos ? pagePath : pagePath.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name does no harm. Only the last
    // extension goes: "a.b.tif" gives "a.b".
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

BookmarkPageEvents::BookmarkPageEvents(BookmarkPanelModel& panel, common::MessageSink& ui) : panel_(panel), ui_(ui) {}

void BookmarkPageEvents::Report(const std::string& file, const std::string& error) {
    // The list is emptied only by BeginOperation, so until then further failures of the same file
    // stay silent.
    if (std::find(reported_.begin(), reported_.end(), file) != reported_.end()) return;
    reported_.push_back(file);
    ui_.Error("书签文件“" + file + "”未能更新：" + error);
}

void BookmarkPageEvents::Retarget(const std::string& bookmarkFile, const std::string& from, const std::string& to) {
    // An empty name would match every bookmark that has no target and give them all the new one.
    if (from.empty()) return;
    if (bookmarkFile == panel_.BookmarkFile()) {
        // Walked in place: a renumbering calls this twice per page.
        bool changed = false;
        const BookmarkTree& tree = panel_.Tree();
        for (int i = 0; i < tree.TopLevelCount(); ++i) changed = RetargetNodes(tree.TopLevel(i), from, to) || changed;
        if (changed) {
            panel_.TreeChangedByPageEvent(!inOperation_);
            // During an operation the relabelling was held back by the call above; this flag makes
            // EndOperation catch up.
            labelsPending_ = labelsPending_ || inOperation_;
        }
        return;
    }
    if (filesDone_ && filesDone_()) return;
    std::error_code ec;
    // A folder without a bookmark file has nothing to update. The error_code form makes a failed
    // check count as absent instead of throwing outside the try.
    if (!std::filesystem::exists(bookmarkFile, ec)) return;
    try {
        TMyTntTreeStrings strings;
        strings.LoadFromFile(bookmarkFile);
        bool changed = false;
        auto& lines = strings.Lines();
        for (size_t i = 1; i < lines.size(); i += 2) {
            if (lines[i] != from) continue;
            lines[i] = to;
            changed = true;
        }
        if (changed) strings.SaveToFile(bookmarkFile);
    } catch (const std::exception& e) {
        Report(bookmarkFile, e.what());
    }
}

void BookmarkPageEvents::PageCopied(const std::string& sourcePath, const std::string& copyPath) {
    const std::string file = BookmarkFileOfPage(sourcePath);
    // Within one folder the bookmarks move from the source page to its copy; a copy into another
    // folder leaves them on the source.
    if (file != BookmarkFileOfPage(copyPath)) return;
    Retarget(file, PageNameOf(sourcePath), PageNameOf(copyPath));
}

void BookmarkPageEvents::PageDeleted(const std::string& path) {
    Retarget(BookmarkFileOfPage(path), PageNameOf(path), {});
}

void BookmarkPageEvents::PageRenamed(const std::string& oldPath, const std::string& newPath) {
    Retarget(BookmarkFileOfPage(oldPath), PageNameOf(oldPath), PageNameOf(newPath));
}

void BookmarkPageEvents::PagesRenumbered() {
    // Labelling happens right here, so EndOperation need not repeat it unless another event
    // changes the tree first.
    labelsPending_ = false;
    panel_.LabelBookmarkPages();
}

void BookmarkPageEvents::EndOperation() {
    inOperation_ = false;
    if (!labelsPending_) return;
    labelsPending_ = false;
    panel_.LabelBookmarkPages();
}

void BookmarkPageEvents::RetargetBookmarks(const std::string& folder, const std::string& oldName,
                                           const std::string& newName) {
    Retarget(BookmarkFileOfFolder(folder), oldName, newName);
}

}  // namespace docketeer::bookmarks
