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

/// What a merge or divide did.
struct PageOpReport {
    /// Captions of the pages left as they were: unreadable, or their result
    /// could not be made or written.
    std::vector<std::string> untouched;
    /// Pages whose replacement was written but that could not be deleted.
    std::vector<std::string> notDeleted;
    /// List positions of the new pages, to be selected.
    std::vector<int> select;
    /// False when a renumbering stopped (it is finished at the next one).
    bool renumbered = true;
    /// The operator stopped it: the pages done so far are in place and
    /// renumbered, the rest are as they were.
    bool stopped = false;
};

/// What a page order did.
struct OrderReport {
    /// False when a rename failed; the order stopped there.
    bool completed = true;
    /// Caption of the page whose rename failed.
    std::string failedCaption;
    bool renumbered = true;
};

/// The one message for the operator after an operation; empty when all went well.
std::string ReportText(const PageOpReport& report);
std::string ReportText(const OrderReport& report);

/// Bookmarks of `folder` (full path, "/") that target page `oldName` target
/// `newName` instead (bare names without extension).
using RetargetFn =
    std::function<void(const std::string& folder, const std::string& oldName, const std::string& newName)>;

class PageOperations {
public:
    /// `steps` writes the new pages; renames and deletions go through the
    /// archive model (and its page events).
    explicit PageOperations(archive::TImageManager& archive,
                            const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

    /// With "删除原始图像" a new page takes over the bookmarks of the pages
    /// it replaces, before they are deleted.
    void SetRetarget(RetargetFn retarget) { retarget_ = std::move(retarget); }

    /// Merges the listed items (list order, ascending) in pairs; a last item
    /// without a partner stays. `mergeType` 0..3 as the merge dialog. The
    /// pairs' images are made on worker threads (`steps` must allow that);
    /// files are deleted and events raised on the calling thread.
    PageOpReport Merge(const std::vector<int>& items, int mergeType, FileOption option, pages::Progress* progress);

    /// Divides each listed item in two. `forBook`: portrait pages are first
    /// turned (-90 degrees at odd list positions, 90 at even ones).
    PageOpReport Divide(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                        pages::Progress* progress);

    /// Reorders every page of the shown file (the list holds exactly them).
    OrderReport Order(OrderMode mode, pages::Progress* progress);

    /// Make-book of the shown file: false (nothing done) for an odd page
    /// count. Otherwise every page is divided and, when every page was, the
    /// halves are put into booklet order.
    struct BookReport {
        bool oddCount = false;
        PageOpReport divide;
        OrderReport order;
    };
    BookReport MakeBook(pages::Progress* progress);

private:
    class Names;
    struct Loaded;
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
    RetargetFn retarget_;
};

/// Writes a page that must not replace anything: through a temporary file
/// beside `path`, renamed onto it only when no file has that name. The
/// format follows the extension (".tif" G4 for 1-bit pages, else LZW;
/// ".jpg"; ".bmp"). True when the page is at `path`.
bool SaveNewPage(const imageio::TImageRec& rec, const std::string& path,
                 const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

}  // namespace docketeer::pageops
