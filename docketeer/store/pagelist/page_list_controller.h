// The pages of the archive and the page list that shows them: page names and
// paths, the page files with their thumbnails and events, renumbering, moving
// pages, filling the list for a tree node and drawing its thumbnails. It owns
// what the list shows (the shown node, type, folder and file) and works on
// the catalogue's tree and directories, which it is handed.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/store/pages/progress.h"
#include "platform/fs/atomic_write.h"
#include "platform/win32/windef.h"

namespace docketeer::pagelist {

/// A page file event: a path and another path (empty where there is none).
using TPageFileEvent = std::function<void(const std::string& path, const std::string& other)>;
using TNotifyEvent = std::function<void()>;

/// The four page events; each fires only when set and only after the page
/// file's own operation succeeded.
struct PageEvents {
    TPageFileEvent OnPageRenamed;
    TPageFileEvent OnPageDeleted;
    TPageFileEvent OnPageCopied;
    /// After a renumbering that updated the page list.
    TNotifyEvent OnPagesRenumbered;
};

/// One operation on page files, made wholly or not at all
/// (PageListController::Apply): what each file directory holds afterwards,
/// in page order, and which pages go.
struct PageChange {
    /// A page of a directory afterwards: a page there or elsewhere now, or a
    /// new page made ready (MakeReady); `name` is its bare final name where
    /// the directory is not renumbered.
    struct Page {
        std::string path;
        std::string name;
    };
    struct Dir {
        std::string dir;  ///< full, ending "/"
        std::vector<Page> pages;
        bool renumber = true;
    };
    /// What the operator is told the operation was ("删除页面").
    std::string title;
    std::vector<Dir> dirs;
    /// Pages that go (full paths).
    std::vector<std::string> removed;
    /// New pages made ready for the change (hidden names); removed again
    /// when it is not made.
    std::vector<std::string> ready;
    /// (page, new page made ready): the page's bookmarks go to the new page
    /// first, as a copy within one folder takes them.
    std::vector<std::pair<std::string, std::string>> follow;
    /// File directories whose file is deleted when they end without pages.
    std::vector<std::string> emptied;
};

/// What the page list shows. Written by ShowNode only (and forgotten when
/// its node is removed).
struct ShownPages {
    archive::TreeNode* FShownNode = nullptr;
    /// The shown node's directory below the images root, without "/".
    std::string FShownNodeDir;
    int32_t FCurTypeID = 0;
    int32_t FCurFolderID = 0;
    /// 0 while a whole folder is shown, -1 while the list is being filled.
    int32_t FCurFileID = 0;
    std::string FCurTypeName;
    std::string FCurFolderName;
    /// Empty while a whole folder is shown.
    std::string FCurFileName;
};

class PageListController : public archive::CatalogObserver {
public:
    /// `fallbackPicture`: the picture shown for a page that cannot be read
    /// (the program folder's "unknown-file.bmp"), made here when it is
    /// missing. `steps` makes every change
    /// to a page or thumbnail file. Registers itself as the catalogue's
    /// observer.
    PageListController(archive::Catalog& catalog, PageListModel& list, std::string fallbackPicture,
                       const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());
    ~PageListController() override;
    PageListController(const PageListController&) = delete;
    PageListController& operator=(const PageListController&) = delete;

    void SetEvents(PageEvents events) { events_ = std::move(events); }
    /// How pages and thumbnails are decoded (LoadPage unless set).
    void SetPageLoader(PageLoader load) { loader_ = std::move(load); }
    const ShownPages& Shown() const { return shown_; }
    /// True while ShowNode fills the list (FLoading).
    bool Loading() const { return loading_; }
    /// True while the list is being rebuilt or drawn (FListCurrent).
    bool ListCurrent() const { return listCurrent_; }
    const std::string& PagePrefix() const { return prefix_; }
    PageListModel& List() const { return list_; }

    /// The node's directory (Catalog::NodeDir) through the shown node's
    /// kept directory; no node: the shown node's.
    std::string NodeDir(const archive::TreeNode* node, bool withImagesRoot) const;

    // ---- Page names and files -------------------------------------------------

    /// Prefix + number in seven digits; a negative number gives prefix + "Z".
    std::string PageFileName(int pageNumber) const;
    /// Full path of the page of a page-list item ("" for no such item).
    std::string PagePath(int itemIndex) const;
    std::string ThumbnailPath(const std::string& pagePath) const;
    /// Each fires its event after the page file's own operation succeeded,
    /// then treats the thumbnail (whose failure is ignored).
    bool DeletePage(const std::string& path);
    /// Copies a page, replacing an existing target.
    bool CopyPage(const std::string& source, const std::string& target);
    /// Renames a page; never replaces an existing file.
    bool RenamePage(const std::string& oldPath, const std::string& newPath);
    /// Renumbers the pages of one file as one operation (Apply); `relDir` is
    /// below the images root. True when it was made. Finishes a renumbering
    /// an older journal of the directory left first.
    bool RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                       pages::Progress* progress);
    /// Null `paths`: the selected pages. One operation (Apply) for all of
    /// them; with `renumber` each directory is renumbered and a file left
    /// without pages is deleted.
    void DeletePages(std::vector<std::string>* paths, bool renumber);
    /// Copies pages in before `beforePage` (0 or less: at the end) under
    /// names that sort into place and never replace a file, as one operation
    /// (Apply). `paths` is left holding the sources that were copied: every
    /// page source that exists, or none when the copy was not made.
    void CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber);
    /// Moves pages in where CopyPagesInto would copy them, as one operation
    /// (Apply) with the renumbering of the source files (a file left without
    /// pages is deleted) and the target when `renumber` is set. `paths` is
    /// left holding the sources that were moved (all, or none). A refused
    /// move is told to the operator, or handed to `refused` when given.
    void MovePagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber, std::string* refused = nullptr);
    bool IsShownDir(const std::string& dir) const;

    // ---- Page operations made wholly or not at all ----------------------------

    /// A hidden path in `dir` for a new page with extension `ext`, made
    /// ready before a PageChange names it.
    std::string ReadyPath(const std::string& dir, const std::string& ext) const;
    /// Makes the change: journalled before the first change, then every page
    /// parked and placed, the bookmark files rewritten and the thumbnails
    /// following their pages; the page events fire once it is done. When a
    /// step fails the change is undone. False, with `error` saying why, when
    /// the change was not made (nothing changed).
    bool Apply(PageChange& change, std::string& error, const std::function<void()>& onPlaced = {});
    /// Apply, telling the operator when it fails, or handing why to
    /// `refused` when given: a caller with more to tell says it in one box.
    bool ApplyOrSay(PageChange& change, std::string* refused = nullptr);
    /// While an operation makes new pages ready, a renumbering leaves the
    /// hidden files of directories alone.
    class Preparing {
    public:
        explicit Preparing(PageListController& c) : c_(c) { ++c_.preparing_; }
        ~Preparing() { --c_.preparing_; }
        Preparing(const Preparing&) = delete;
        Preparing& operator=(const Preparing&) = delete;

    private:
        PageListController& c_;
    };
    /// True while the page events of a finished change fire: its bookmark
    /// files on disk are already rewritten.
    bool BookmarkFilesDone() const { return firingChange_; }
    /// What the start-up recovery did, for the operator (empty: nothing).
    const std::vector<std::string>& RecoveryNotes() const { return recoveryNotes_; }

    // ---- The page list ----------------------------------------------------------

    /// Fills the page list with the pages of a folder's files or of one file.
    void ShowNode(archive::TreeNode* node, pages::Progress* progress);
    void ArrangeThumbnails(int first);
    int FindPageItem(const std::string& fileName, const std::string& pageNumber, int first) const;
    void GetSelectedPagePaths(std::vector<std::string>& paths) const;
    std::string ItemFileName(int itemIndex) const;
    int ItemFileIndex(int itemIndex) const;
    int ItemFileId(int itemIndex) const;
    void MovePagesBefore(int targetItem, std::vector<std::string>* paths);
    void MovePagesToNode(archive::TreeNode* node, std::vector<std::string>* paths, int beforePage,
                         std::string* refused = nullptr);
    /// A BMP thumbnail fitting width x height; true only when the page (or
    /// `dib`) could be scaled and written. See pagelist::MakeThumbnail.
    bool MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width, int height);
    /// Gives a visible item without a thumbnail its framed picture; true
    /// when the item got an image.
    bool DrawThumbnailItem(int itemIndex);

    /// A node was renamed (its text is already the new one): when it is the
    /// shown node or lies above it, the shown names and the kept directory
    /// follow; a renamed file's items take its new name and captions.
    void NodeRenamed(const archive::TreeNode* node, const std::string& oldName);
    /// Empties the list and its images.
    void ClearPageList() { list_.Clear(); }
    /// Forgets the shown type's name, so that the next ShowNode fills the
    /// list again (and renumbers) even for the node it shows now.
    void ForgetShownType() { shown_.FCurTypeName.clear(); }

    // archive::CatalogObserver: drops what the list shows of a node that goes.
    void NodeRemoving(const archive::TreeNode& node) override;

private:
    // Plans pages copied (made ready) or moved into `dir` before
    // `beforePage`; `paths` keeps the pages taken. False when a copy could
    // not be made ready.
    bool PlanCopyIn(std::vector<std::string>& paths, const std::string& dir, int beforePage, bool renumber, bool move,
                    PageChange& change);
    void ShowChangedDirs(const PageChange& change);
    // The page folder of an archive file, made when missing; "" when it
    // cannot be made.
    std::string MadeFileDir(const std::string& typeName, const std::string& folderName, const std::string& fileName);
    // Finishes the move of a journal left by a stopped run.
    void FinishInterruptedMove();
    // Finishes (or undoes) the operation of the page journal left by a
    // stopped run; at start (`atStart`) before any page is read and any
    // event is hooked, and again before a change while it is left. The files
    // it left without pages are deleted before its journal goes. What became
    // of it, for the operator; empty when there is none.
    std::string RecoverJournal(bool atStart);
    // Sets aside a journal that is not followed (`bytes`), keeping the hidden
    // files it names; what the operator is told.
    std::string SetJournalAside(const std::string& bytes);
    // The hidden files an operation left in `dir` and its thumbnail folder.
    void RemoveJournalLeftovers(const std::string& dir);
    // Deletes the file of a directory left without pages, found by its
    // names in the database (no tree need be loaded); run again, it does
    // nothing more.
    void DeleteEmptiedFile(const std::string& dir);
    // The items of pages just written or renamed (full paths) drop the
    // picture of the page they showed before; they get their own when
    // next drawn.
    void ForgetPictures(const std::vector<std::string>& pagePaths);
    // Removes the directory's thumbnails whose page is gone (`names`: the
    // pages there) and what a stopped write left in its thumbnail folder.
    void RemoveOrphanPictures(const std::string& dir, const std::vector<std::string>& names);
    // Copies a page and keeps its thumbnail in step.
    bool CopyPageFile(const std::string& source, const std::string& target, bool replace);
    // The file node of an item: the selected folder's child of the item's
    // file name, or the selected file.
    archive::TreeNode* ItemFileNode(const std::string& fileName) const;

    archive::Catalog& catalog_;
    PageListModel& list_;
    const std::string fallbackPicture_;
    const platform::fs::FileSteps& steps_;
    PageEvents events_;
    PageLoader loader_ = LoadPage;
    ShownPages shown_;
    std::string prefix_ = "P";
    bool loading_ = false;
    bool listCurrent_ = false;
    int preparing_ = 0;
    bool firingChange_ = false;
    std::vector<std::string> recoveryNotes_;
    // Names of hidden files a journal set aside names: never removed.
    std::set<std::string> keptHidden_;
};

}  // namespace docketeer::pagelist
