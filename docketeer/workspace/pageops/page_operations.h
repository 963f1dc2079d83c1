// Merge, divide, page order and make-book carried out on the page files of
// the archive and on the page list. New pages are written under names that
// sort into place (never over an existing file), originals are removed only
// once their replacement is on disk, and the file's folder is then
// renumbered with the page list, so the list always shows the disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/pages/progress.h"
#include "docketeer/workspace/pageops/page_plans.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::pageops {

/// "无法完成操作，文件内总页数应为双数!": make-book of an odd page count.
inline constexpr const char* kMsgOddPageCount = "无法完成操作，文件内总页数应为双数!";

/// What a merge or divide did. The new pages go into place together, with
/// the originals removed, or not at all.
struct PageOpReport {
    /// Captions of the pages left as they were: unreadable, or their result
    /// could not be made or written.
    std::vector<std::string> untouched;
    /// Why the new pages were not put into place (nothing changed then).
    std::string error;
    /// List positions of the new pages, to be selected (for pages put at
    /// the end of their files, the last items of each file).
    std::vector<int> select;
    /// False when a renumbering stopped (it is finished at the next one).
    bool renumbered = true;
    /// The operator stopped it: the pages done so far are in place and
    /// renumbered, the rest are as they were.
    bool stopped = false;
};

/// What a page order did: the new order wholly, or the old one.
struct OrderReport {
    /// False when the order could not be made; the pages keep the old one.
    bool completed = true;
    /// Why not.
    std::string error;
    bool renumbered = true;
};

/// The one message for the operator after an operation; empty when all went well.
std::string ReportText(const PageOpReport& report);
std::string ReportText(const OrderReport& report);

class PageOperations {
public:
    /// `steps` writes the new pages; they are put into place, and the
    /// originals removed, by one change of the archive model
    /// (PageListController::Apply), whose page events keep bookmarks in step.
    /// With "删除原始图像" a new page takes over the bookmarks of the pages
    /// it replaces.
    explicit PageOperations(archive::TImageManager& archive,
                            const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

    /// Merges the listed items (list order, ascending) in pairs; a last item
    /// without a partner stays. `mergeType` 0..3 as the merge dialog. The
    /// pairs' images are made on worker threads (`steps` must allow that);
    /// files are deleted and events raised on the calling thread.
    PageOpReport Merge(const std::vector<int>& items, int mergeType, FileOption option, pages::Progress* progress);

    /// Divides each listed item in two. `forBook`: portrait pages are first
    /// turned (-90 degrees at odd list positions, 90 at even ones).
    PageOpReport Divide(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                        pages::Progress* progress);

    /// Reorders every page of the shown file (the list holds exactly them), as one change.
    OrderReport Order(OrderMode mode, pages::Progress* progress);

    /// Why make-book cannot run on the shown file (kMsgOddPageCount for an
    /// odd page count), or null. The command asks before its job starts, so
    /// a refusal comes without the job's frame.
    const char* MakeBookRefusal() const;
    /// Make-book of the shown file: nothing done when MakeBookRefusal()
    /// refuses (`oddCount`), nor when a page cannot be divided. Otherwise
    /// every page is divided and the halves put into booklet order, as one
    /// change.
    struct BookReport {
        bool oddCount = false;
        PageOpReport divide;
        OrderReport order;
    };
    BookReport MakeBook(pages::Progress* progress);

private:
    class TouchedFolders;
    struct Loaded;
    /// A divided page: its item and path, and its halves made ready.
    struct Half {
        int item;
        std::string page, first, second;
    };
    /// Writes the halves of each item under hidden names; true when every
    /// item was divided.
    bool DivideInto(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                    pages::Progress* progress, PageOpReport& report, TouchedFolders& folders,
                    std::vector<Half>& halves);
    bool Commit(pagelist::PageChange& change, std::string& error);
    void DropReady(const std::vector<std::string>& ready);
    /// The item's page file, folder, name, extension and caption.
    bool Describe(int item, Loaded& out) const;
    /// Reads page 0 of a described page; any thread.
    static bool Decode(Loaded& out);
    bool Load(int item, Loaded& out) const;
    bool WriteNew(const imageio::TImageRec& rec, const std::string& path) const;
    void Renumber(const std::vector<std::string>& relDirs, bool& renumbered);
    std::string Caption(int item) const;

    archive::TImageManager& archive_;
    const platform::fs::FileSteps& steps_;
};

/// Writes a page that must not replace anything: through a temporary file
/// beside `path`, renamed onto it only when no file has that name. The
/// format follows the extension as imageio::SaveImage picks it. True when
/// the page is at `path`.
bool SaveNewPage(const imageio::TImageRec& rec, const std::string& path,
                 const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

}  // namespace docketeer::pageops
