// The rules of the bookmark panel ("书签"): the bookmark tree of the file
// selected in the archive tree, going to a bookmark's pages, targets, the
// thumbnail labels, templates and the common caption menus. The Qt panel is
// a tree view over `Tree()`; the page list is reached through PageListAccess.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/store/bookmarks/bookmark_tree.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::bookmarks {

/// What the panel needs of the page list (thumbnails of the shown file).
class PageListAccess {
public:
    static constexpr int kStateRange = 3;  ///< a page in the gone-to bookmark's range
    static constexpr int kStateEmpty = 5;

    virtual ~PageListAccess() = default;
    virtual int Count() const = 0;
    /// True while the list shows the pages of one file.
    virtual bool ShowsOneFile() const = 0;
    virtual std::vector<int> SelectedIndices() const = 0;
    virtual void ClearSelection() = 0;
    /// Makes `index` the only selected and focused page; scrolls it fully
    /// into view when asked.
    virtual void SelectOnly(int index, bool scrollIntoView) = 0;
    virtual void SetStateImage(int index, int image) = 0;
    /// The page-number sub-item of a thumbnail.
    virtual std::string PageNumberText(int index) const = 0;
    virtual void SetCaption(int index, const std::string& caption) = 0;
    /// The single-page view hides the others: no scrolling then.
    virtual bool SinglePageView() const = 0;
    /// Name of page `number` (from 1) without extension, as the page files
    /// are named ("P0000005").
    virtual std::string PageFileName(int number) const = 0;
};

/// Page number of a target "P0000005" -> 5; 0 when it is not a number or
/// below 1 (a target that names no page).
int TargetPageNumber(const std::string& target);

/// Captions of the common bookmark menus for a file in folder `folderName`
/// (empty: no folder selected): the folder's entry in "Folders", or
/// "Default" when it is missing or has no children; captions blank after
/// trimming are left out, the others kept as they are.
std::vector<std::string> CommonCaptionsFor(const CommonBookmarks& bookmarks, const std::string& folderName,
                                           bool folderSelected);
/// Menu text of caption i (from 1): "1. caption", with "&" doubled so a menu
/// shows it literally.
std::string CaptionMenuText(int number, const std::string& caption);
/// Template names of the "Templates" section, in order.
std::vector<std::string> TemplateNames(const CommonBookmarks& bookmarks);

class BookmarkPanelModel {
public:
    BookmarkPanelModel(PageListAccess& pages, common::MessageSink& ui);

    /// Saves pending changes, then shows the bookmarks of `bookmarkFile`
    /// (empty: no file node selected). A file that exists but cannot be read
    /// is named in a message and shown empty; it is never saved over and
    /// adding is disabled for it. False when the pending changes could not
    /// be saved: the panel then stays on its file with the changes pending.
    bool LoadFileBookmarks(const std::string& bookmarkFile);
    /// Writes the tree when it changed. False (with a message) when the
    /// write failed; the edits then stay pending. `notDone` (one sentence)
    /// ends the message: what was not done for it.
    bool SaveFileBookmarks(const std::string& notDone = {});
    /// Writes the tree when it changed, without a message: the reason when
    /// the write failed (the edits then stay pending), else empty.
    std::string TrySaveFileBookmarks();
    /// The page folder `oldDir` (or one above it) was renamed to `newDir`:
    /// a shown file below it is reached by the new path from now on, and
    /// its pending changes go with it and are saved there (they stay
    /// pending when that fails). Nothing is read again: the folder's file
    /// is older than the tree shown.
    void FolderRenamed(const std::string& oldDir, const std::string& newDir);
    /// Before the folder `dir` is removed: saves the pending changes of a
    /// shown file below it. False (with a message ended by `notDone`) when
    /// they could not be saved: the removal must not go ahead.
    bool SaveBeforeRemoving(const std::string& dir, const std::string& notDone);
    /// Forgets the pending changes: nothing is written for them.
    void DiscardChanges() { modified_ = false; }

    const std::string& BookmarkFile() const { return file_; }
    bool Modified() const { return modified_; }
    /// Adding needs a shown file whose bookmark file could be read.
    bool CanAdd() const { return !file_.empty() && !unreadable_; }

    BookmarkTree& Tree() { return tree_; }
    BookmarkNode* Selected() const { return selected_; }
    /// Selecting a bookmark goes to it (unless during an insertion).
    void Select(BookmarkNode* node);

    /// Goes to the selected bookmark: selects its page and marks its range.
    void GotoBookmark();
    /// The selected page becomes the selected bookmark's target; asks first
    /// when `ask`. False when nothing changed.
    bool SetBookmarkTarget(bool ask);
    void ResetBookmarkTarget();
    /// Asks, then deletes the selected bookmark with its descendants.
    bool DeleteBookmark();
    /// In-place rename: the title is trimmed and refused when nothing is
    /// left; the target page's label follows.
    bool RenameBookmark(BookmarkNode* node, const std::string& title);
    /// Adds "title" (empty: "未标题") for the selected page: after the
    /// selected bookmark, as its last child, or at the end of the top level.
    /// Null when no file is shown or its bookmark file is unreadable.
    BookmarkNode* AddBookmark(const std::string& title, bool asChild);
    /// Replaces the tree by the template `name` of `bookmarks`, asking first
    /// when the tree is not empty. False when nothing changed.
    bool ApplyTemplate(const CommonBookmarks& bookmarks, const std::string& name);
    /// Moves a bookmark by drag: as first child of `target` or right after it.
    bool DropBookmark(BookmarkNode* node, BookmarkNode* target, bool asChild);
    /// A page dropped on `target` (null: empty space): a new bookmark for
    /// it, as first child of target when `asChild`, else after it.
    BookmarkNode* DropPage(int pageIndex, BookmarkNode* target, bool asChild);

    /// Thumbnail captions: page number, plus " (title)" of the last bookmark
    /// in tree order that targets the page.
    void LabelBookmarkPages();

    /// Called by the page-event handler when it changed the open tree; the
    /// thumbnails are labelled again unless the handler does it later.
    void TreeChangedByPageEvent(bool relabel = true);

private:
    void ClearTarget(BookmarkNode* node);
    int FirstSelectedPage();

    PageListAccess& pages_;
    common::MessageSink& ui_;
    BookmarkTree tree_;
    std::string file_;
    BookmarkNode* selected_ = nullptr;
    bool modified_ = false;
    bool unreadable_ = false;
    bool gotoOnSelect_ = true;
};

/// Keeps bookmark targets in step with page files: on the open panel's tree
/// when the page's folder is the panel's file, else in the folder's
/// "bookmark.dat" on disk (written only when a line changed). A file that
/// cannot be read or written is reported once per operation (see
/// BeginOperation) and left as it was; the page operation goes on.
class BookmarkPageEvents {
public:
    BookmarkPageEvents(BookmarkPanelModel& panel, common::MessageSink& ui);

    /// A page operation starts: its failures will be reported again, and
    /// the thumbnails are labelled once at its end instead of after every
    /// event (a renumbering raises two events per page).
    void BeginOperation() {
        reported_.clear();
        inOperation_ = true;
    }
    /// The operation is over: labels the thumbnails when the open tree changed.
    void EndOperation();
    bool InOperation() const { return inOperation_; }

    /// `done` says when the page operation that raises the events has
    /// rewritten the bookmark files on disk itself; only the open panel's
    /// tree then follows.
    void SetFilesDone(std::function<bool()> done) { filesDone_ = std::move(done); }

    void PageCopied(const std::string& sourcePath, const std::string& copyPath);
    void PageDeleted(const std::string& path);
    void PageRenamed(const std::string& oldPath, const std::string& newPath);
    void PagesRenumbered();

    /// One entry for page renames of merge and divide: bookmarks of
    /// `folder` that target `oldName` target `newName` (empty: none).
    void RetargetBookmarks(const std::string& folder, const std::string& oldName, const std::string& newName);

private:
    void Retarget(const std::string& bookmarkFile, const std::string& from, const std::string& to);
    void Report(const std::string& file, const std::string& error);

    BookmarkPanelModel& panel_;
    common::MessageSink& ui_;
    std::vector<std::string> reported_;
    bool inOperation_ = false;
    bool labelsPending_ = false;
    std::function<bool()> filesDone_;
};

/// Where a drag over a bookmark would put what is dropped: as the node's
/// first child when the pointer is at or right of the left edge of the
/// node's text, else as its next sibling.
inline bool DropAsChild(int pointerX, int textLeft) { return pointerX >= textLeft; }

/// Where a bookmark dropped on `target` goes: its first child, or right
/// after it among its siblings.
struct DropPlace {
    BookmarkNode* parent;
    int index;
};
inline DropPlace DropPlaceOf(BookmarkNode* target, bool asChild) {
    return asChild ? DropPlace{target, 0} : DropPlace{target->Parent(), target->Index() + 1};
}

/// The insertion mark under a node's text rectangle (L, T, R, B): a white
/// band, a red line and a red triangle pointing at the line.
struct InsertionMark {
    int bandLeft, bandTop, bandRight, bandBottom;  ///< filled white
    int lineLeft, lineRight, lineY;                ///< red
    int triangle[3][2];                            ///< red, filled
};
InsertionMark InsertionMarkOf(int left, int top, int right, int bottom, bool asChild);

/// "bookmark.dat" of a page folder; the panel's file and every page event's
/// file are made by this one function, so they compare equal exactly when
/// they are the same file.
std::string BookmarkFileOfFolder(const std::string& folder);
/// "bookmark.dat" of the folder a page path lies in.
std::string BookmarkFileOfPage(const std::string& pagePath);
/// A page path's name without folder and extension.
std::string PageNameOf(const std::string& pagePath);

}  // namespace docketeer::bookmarks
