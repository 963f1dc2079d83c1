#include "docketeer/workspace/pageops/page_operations.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "docketeer/store/pages/ordered_work.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::pageops {

namespace {

std::string Stem(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// The page's size into `w` and `h`; false, leaving them, when it cannot be read.
bool DibSize(DibHandle dib, int& w, int& h) {
    const auto shape = platform::ReadDibShape(dib);
    if (!shape) return false;
    w = shape->width;
    h = shape->height;
    return true;
}

std::string JoinCaptions(const std::vector<std::string>& captions) {
    std::string text;
    for (const std::string& c : captions) text += (text.empty() ? "" : "、") + c;
    return text;
}

}  // namespace

struct PageOperations::Loaded {
    std::string path, dir, stem, ext, caption;
    int pageNumber = 0;
    imageio::TImageRec rec;
    int width = 0, height = 0;
    ~Loaded() {
        if (rec.Dib) GlobalFree(rec.Dib);
    }
};

PageOperations::PageOperations(archive::TImageManager& archive, const platform::fs::FileSteps& steps)
    : archive_(archive), steps_(steps) {}

std::string PageOperations::Caption(int item) const {
    const auto& list = archive_.PageList();
    return item >= 0 && item < list.Count() ? list.Item(item).Caption : std::string();
}

bool PageOperations::Describe(int item, Loaded& out) const {
    const auto& list = archive_.PageList();
    if (item < 0 || item >= list.Count()) return false;
    out.path = archive_.PagePath(item);
    out.dir = pages::DirectoryOf(out.path);
    out.stem = Stem(pages::FileNameOf(out.path));
    out.ext = list.Item(item).Sub(pagelist::kSubExtension);
    out.caption = list.Item(item).Caption;
    out.pageNumber = std::atoi(list.Item(item).Sub(pagelist::kSubPageNumber).c_str());
    return true;
}

bool PageOperations::Decode(Loaded& out) {
    if (out.path.empty() || imageio::LoadFile(out.path, &out.rec, 0) <= 0 || !out.rec.Dib) return false;
    return DibSize(out.rec.Dib, out.width, out.height);
}

bool PageOperations::Load(int item, Loaded& out) const { return Describe(item, out) && Decode(out); }

bool PageOperations::WriteNew(const imageio::TImageRec& rec, const std::string& path) const {
    return SaveNewPage(rec, path, steps_);
}

void PageOperations::Renumber(const std::vector<std::string>& relDirs, bool& renumbered) {
    for (const std::string& rel : relDirs)
        if (!archive_.RenumberPages(rel, nullptr, true, nullptr)) renumbered = false;
    archive_.ArrangeThumbnails(0);
}

// The folders an operation renumbers, relative to the images root, in the
// order they were first touched; a shown file is always one of them.
class PageOperations::TouchedFolders {
public:
    explicit TouchedFolders(archive::TImageManager& archive) : archive_(archive) {
        if (!archive.Shown().FCurFileName.empty()) rel_.push_back(archive.Shown().FShownNodeDir);
    }
    void Add(const std::string& fullDir) {
        std::string rel = pages::ReplaceRootNoCase(fullDir, archive_.ImagesRoot(), "");
        if (!rel.empty() && rel.back() == '/') rel.pop_back();
        if (std::find(rel_.begin(), rel_.end(), rel) == rel_.end()) rel_.push_back(rel);
    }
    const std::vector<std::string>& Rel() const { return rel_; }

private:
    archive::TImageManager& archive_;
    std::vector<std::string> rel_;
};

namespace {

void StartProgress(pages::Progress* progress, int maximum) {
    if (!progress) return;
    progress->Reset(maximum);
    progress->Show();
}

void Step(pages::Progress* progress) {
    if (progress) progress->Step();
}

// Runs work(0 .. n - 1) on a few worker threads; the calling thread steps
// the progress bar as jobs finish in order (it alone touches widgets) and
// keeps the window alive. A stop hands out no further jobs; the ones
// running finish, so every job has either wholly run or not at all.
void RunParallel(int n, pages::Progress* progress, const std::function<void(int)>& work) {
    StartProgress(progress, n);
    if (n <= 0) return;
    const int workers = std::clamp(pages::IdleCores(), 1, std::min(n, 4));
    pages::OrderedWork<bool> jobs(n, workers, 2 * workers, [&](int, int i) {
        work(i);
        return true;
    });
    for (int i = 0; i < n; ++i) {
        if (pages::Stopped(progress)) {
            jobs.Finish(progress);
            return;
        }
        jobs.Take(progress);
        Step(progress);
    }
}

// New pages put at the end of their files: after the renumbering they are
// the last items of each file's block (`appended`: the page folder and how
// many went there).
std::vector<int> EndPositions(const pagelist::PageListModel& list,
                              const std::vector<std::pair<std::string, int>>& appended) {
    std::vector<int> out;
    for (const auto& [dir, count] : appended) {
        std::string folder = dir;
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        const std::string file = pages::FileNameOf(folder);
        std::vector<int> block;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Item(i).Sub(pagelist::kSubFileName) == file) block.push_back(i);
        for (size_t k = block.size() - std::min(block.size(), static_cast<size_t>(count)); k < block.size(); ++k)
            out.push_back(block[k]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Counts new pages per folder, in the order the folders were first met.
void CountAppended(std::vector<std::pair<std::string, int>>& appended, const std::string& dir, int pages) {
    auto it = std::find_if(appended.begin(), appended.end(), [&](const auto& a) { return a.first == dir; });
    if (it == appended.end()) it = appended.insert(appended.end(), {dir, 0});
    it->second += pages;
}

std::vector<int> Below(std::vector<int> positions, int count) {
    positions.erase(std::remove_if(positions.begin(), positions.end(), [count](int p) { return p >= count; }),
                    positions.end());
    return positions;
}

}  // namespace

namespace {

// What a change of whole files does to the pages of each folder touched:
// the folders' pages now, in page order, where new pages go in and which
// pages go, made into one PageChange of the archive.
class FolderPlan {
public:
    FolderPlan(archive::TImageManager& archive, std::string title) : archive_(archive) {
        change_.title = std::move(title);
    }
    /// The pages of the folder of `path`, from disk.
    std::vector<pagelist::PageChange::Page>& Pages(const std::string& dir) {
        for (pagelist::PageChange::Dir& d : change_.dirs)
            if (d.dir == dir) return d.pages;
        pagelist::PageChange::Dir d{dir, {}, true};
        for (const std::string& n : pages::CollectPages(dir, archive_.PagePrefix())) d.pages.push_back({dir + n, n});
        change_.dirs.push_back(std::move(d));
        return change_.dirs.back().pages;
    }
    /// A new page made ready goes in right before `before` (a page of its
    /// folder) or, with `before` empty, at the end of `dir`.
    void Insert(const std::string& dir, const std::string& ready, const std::string& before) {
        auto& pages = Pages(dir);
        auto at = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.path == before; });
        if (before.empty()) at = pages.end();
        pages.insert(at, {ready, {}});
        change_.ready.push_back(ready);
    }
    void Remove(const std::string& path) {
        auto& pages = Pages(pages::DirectoryOf(path));
        pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const auto& p) { return p.path == path; }),
                    pages.end());
        change_.removed.push_back(path);
    }
    /// The bookmarks of `page` go to the new page.
    void Follow(const std::string& page, const std::string& ready) { change_.follow.push_back({page, ready}); }
    pagelist::PageChange& Change() { return change_; }

private:
    archive::TImageManager& archive_;
    pagelist::PageChange change_;
};

}  // namespace

bool PageOperations::Commit(pagelist::PageChange& change, std::string& error) {
    if (change.ready.empty() && change.removed.empty() && change.dirs.empty()) return true;
    return archive_.Pages().Apply(change, error);
}

void PageOperations::DropReady(const std::vector<std::string>& ready) {
    for (const std::string& r : ready) {
        steps_.Unlink(r);
        steps_.Unlink(archive_.ThumbnailPath(r));
    }
}

PageOpReport PageOperations::Merge(const std::vector<int>& items, int mergeType, FileOption option,
                                   pages::Progress* progress) {
    PageOpReport report;
    TouchedFolders folders(archive_);
    pagelist::PageListController::Preparing preparing(archive_.Pages());
    struct Pair {
        Loaded a, b;
        std::string path;
        bool written = false;
        bool done = false;  // its job ran (a stop leaves later pairs alone)
    };
    std::vector<Pair> pairs(items.size() / 2);
    for (size_t p = 0; p < pairs.size(); ++p) {
        Pair& pair = pairs[p];
        Describe(items[2 * p], pair.a);
        Describe(items[2 * p + 1], pair.b);
        if (!pair.a.dir.empty()) folders.Add(pair.a.dir);
        if (!pair.b.dir.empty()) folders.Add(pair.b.dir);
    }
    // The image work of the pairs is independent: decoded, joined and
    // written on worker threads under hidden names; the change that puts
    // them into place is made here, as one.
    if (progress) progress->SetText("合页");
    RunParallel(static_cast<int>(pairs.size()), progress, [&](int p) {
        Pair& pair = pairs[p];
        pair.done = true;
        if (pair.a.dir.empty() || pair.b.dir.empty() || !Decode(pair.a) || !Decode(pair.b)) return;
        const MergeLayout layout = MergeLayoutFor(mergeType, pair.a.width, pair.a.height, pair.b.width, pair.b.height);
        platform::ScopedGlobal joined(
            Combine(pair.a.rec.Dib, pair.b.rec.Dib, layout == MergeLayout::Stacked ? TRUE : FALSE));
        GlobalFree(pair.a.rec.Dib);
        GlobalFree(pair.b.rec.Dib);
        pair.a.rec.Dib = pair.b.rec.Dib = nullptr;
        if (!joined) return;
        const imageio::TImageRec out{pair.a.rec.XDpi, pair.a.rec.YDpi, joined.get()};
        pair.path = archive_.Pages().ReadyPath(
            pair.a.dir, MergedExtension(pair.a.ext, pair.b.ext, imageio::DibBitCount(joined.get())));
        pair.written = WriteNew(out, pair.path);
    });
    report.stopped = pages::Stopped(progress);
    FolderPlan plan(archive_, "合页");
    std::vector<int> merged;
    std::vector<std::pair<std::string, int>> appended;
    for (size_t p = 0; p < pairs.size(); ++p) {
        Pair& pair = pairs[p];
        if (!pair.done) continue;
        if (!pair.written) {
            report.untouched.push_back(Caption(items[2 * p]));
            report.untouched.push_back(Caption(items[2 * p + 1]));
            continue;
        }
        merged.push_back(items[2 * p]);
        plan.Insert(pair.a.dir, pair.path, option == FileOption::AppendAtEnd ? std::string() : pair.a.path);
        CountAppended(appended, pair.a.dir, 1);
        if (option == FileOption::DeleteOriginals) {
            plan.Follow(pair.a.path, pair.path);
            plan.Follow(pair.b.path, pair.path);
            plan.Remove(pair.a.path);
            plan.Remove(pair.b.path);
        }
    }
    if (!Commit(plan.Change(), report.error)) {
        DropReady(plan.Change().ready);
        merged.clear();
        appended.clear();
    }
    Renumber(folders.Rel(), report.renumbered);
    report.select = option == FileOption::AppendAtEnd
                        ? EndPositions(archive_.PageList(), appended)
                        : Below(MergedPositions(merged, option), archive_.PageList().Count());
    return report;
}

bool PageOperations::DivideInto(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                                pages::Progress* progress, PageOpReport& report, TouchedFolders& folders,
                                std::vector<Half>& halves) {
    struct Job {
        Loaded page;
        std::string first, second;
        bool done = false;  // its job ran (a stop leaves later pages alone)
        bool written = false;
    };
    std::vector<Job> jobs(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        Describe(items[k], jobs[k].page);
        if (!jobs[k].page.dir.empty()) folders.Add(jobs[k].page.dir);
    }
    // Each page is decoded, cut and its halves written under hidden names
    // on worker threads; the change that puts them into place is made by
    // the caller, as one.
    if (progress) progress->SetText(forBook ? "拆成书" : "拆页");
    RunParallel(static_cast<int>(jobs.size()), progress, [&](int k) {
        Job& job = jobs[k];
        Loaded& page = job.page;
        job.done = true;
        if (!Decode(page)) return;
        if (forBook && page.width < page.height) {
            // Folded sheets are scanned side after side: the spine lies on
            // alternate sides, so the turns alternate too.
            if (DibHandle turned = RotateExpand(page.rec.Dib, items[k] % 2 ? -90.0 : 90.0, 0, 0, 0)) {
                GlobalFree(page.rec.Dib);
                page.rec.Dib = turned;
                DibSize(turned, page.width, page.height);
            }
        }
        const auto [r1, r2] = Halves(DivideSplitFor(divideType, page.width, page.height), page.width, page.height);
        PageRect p1{r1.left, r1.top, r1.right, r1.bottom}, p2{r2.left, r2.top, r2.right, r2.bottom};
        platform::ScopedGlobal h1(Crop(page.rec.Dib, &p1, 0, 0)), h2(Crop(page.rec.Dib, &p2, 0, 0));
        GlobalFree(page.rec.Dib);
        page.rec.Dib = nullptr;
        if (!h1 || !h2) return;
        const std::string path1 = archive_.Pages().ReadyPath(page.dir, page.ext),
                          path2 = archive_.Pages().ReadyPath(page.dir, page.ext);
        const imageio::TImageRec half1{page.rec.XDpi, page.rec.YDpi, h1.get()},
            half2{page.rec.XDpi, page.rec.YDpi, h2.get()};
        if (!WriteNew(half1, path1)) return;
        if (!WriteNew(half2, path2)) {
            // Half a page is no page: the first half goes again.
            steps_.Unlink(path1);
            return;
        }
        job.first = path1;
        job.second = path2;
        job.written = true;
    });
    report.stopped = pages::Stopped(progress);
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Job& job = jobs[k];
        if (!job.done) continue;
        if (job.written)
            halves.push_back({items[k], job.page.path, job.first, job.second});
        else
            report.untouched.push_back(Caption(items[k]));
    }
    (void)option;
    return report.untouched.empty() && !report.stopped;
}

PageOpReport PageOperations::Divide(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                                    pages::Progress* progress) {
    PageOpReport report;
    TouchedFolders folders(archive_);
    pagelist::PageListController::Preparing preparing(archive_.Pages());
    std::vector<Half> halves;
    DivideInto(items, divideType, option, forBook, progress, report, folders, halves);
    FolderPlan plan(archive_, "拆页");
    std::vector<int> divided;
    std::vector<std::pair<std::string, int>> appended;
    for (const Half& h : halves) {
        divided.push_back(h.item);
        const std::string dir = pages::DirectoryOf(h.page);
        CountAppended(appended, dir, 2);
        const std::string before = option == FileOption::AppendAtEnd ? std::string() : h.page;
        plan.Insert(dir, h.first, before);
        plan.Insert(dir, h.second, before);
        if (option == FileOption::DeleteOriginals) {
            plan.Follow(h.page, h.first);
            plan.Remove(h.page);
        }
    }
    if (!Commit(plan.Change(), report.error)) {
        DropReady(plan.Change().ready);
        divided.clear();
        appended.clear();
    }
    Renumber(folders.Rel(), report.renumbered);
    report.select = option == FileOption::AppendAtEnd
                        ? EndPositions(archive_.PageList(), appended)
                        : Below(DividedPositions(divided, option), archive_.PageList().Count());
    return report;
}

OrderReport PageOperations::Order(OrderMode mode, pages::Progress* progress) {
    OrderReport report;
    const archive::ShownPages& shown = archive_.Shown();
    auto& list = archive_.PageList();
    if (shown.FCurFileName.empty()) return report;  // the list must hold one file's pages
    const std::string rel = shown.FShownNodeDir;
    const std::string dir = archive_.ImagesRoot() + rel + "/";
    const int count = list.Count();
    const OrderPlan order = PlanPageOrder(
        mode, count, [this](int n) { return archive_.PageFileName(n); }, archive_.PageFileName(-1));
    std::vector<std::string> paths(count);
    for (int i = 0; i < count; ++i) paths[i] = archive_.PagePath(i);
    list.ClearSelection();
    StartProgress(progress, count);
    if (progress) progress->SetText("页面排序");
    FolderPlan plan(archive_, "页面排序");
    auto& pages = plan.Pages(dir);
    pages.clear();
    for (int p : order.order) pages.push_back({paths[p], {}});
    // Renames are quick and a partial order would scramble the file: the
    // order is not stopped halfway, only the window is served.
    if (!archive_.Pages().Apply(plan.Change(), report.error, [&] {
            Step(progress);
            if (progress) progress->KeepAlive();
        }))
        report.completed = false;
    Renumber({rel}, report.renumbered);
    return report;
}

const char* PageOperations::MakeBookRefusal() const {
    return archive_.PageList().Count() % 2 != 0 ? kMsgOddPageCount : nullptr;
}

PageOperations::BookReport PageOperations::MakeBook(pages::Progress* progress) {
    BookReport report;
    if (MakeBookRefusal()) {
        report.oddCount = true;
        return report;
    }
    const int count = archive_.PageList().Count();
    const archive::ShownPages& shown = archive_.Shown();
    if (shown.FCurFileName.empty()) return report;
    // Every page of the file by position, not by selection: the single-page
    // view keeps only one page selected.
    std::vector<int> all(count);
    for (int i = 0; i < count; ++i) all[i] = i;
    TouchedFolders folders(archive_);
    pagelist::PageListController::Preparing preparing(archive_.Pages());
    std::vector<Half> halves;
    // Halves of a page left undivided would put every later half out of
    // place: nothing changes unless every page is divided.
    if (!DivideInto(all, 2, FileOption::DeleteOriginals, true, progress, report.divide, folders, halves)) {
        for (const Half& h : halves) DropReady({h.first, h.second});
        return report;
    }
    const std::string dir = archive_.ImagesRoot() + shown.FShownNodeDir + "/";
    std::vector<std::string> scanned;
    FolderPlan plan(archive_, "拆成书");
    for (const Half& h : halves) {
        scanned.push_back(h.first);
        scanned.push_back(h.second);
        plan.Change().ready.push_back(h.first);
        plan.Change().ready.push_back(h.second);
        plan.Follow(h.page, h.first);
        plan.Remove(h.page);
    }
    const OrderPlan order = PlanPageOrder(
        OrderMode::Booklet, static_cast<int>(scanned.size()), [this](int n) { return archive_.PageFileName(n); },
        archive_.PageFileName(-1));
    auto& pages = plan.Pages(dir);
    pages.clear();
    for (int p : order.order) pages.push_back({scanned[p], {}});
    if (!Commit(plan.Change(), report.order.error)) {
        DropReady(plan.Change().ready);
        report.order.completed = false;
    }
    Renumber(folders.Rel(), report.order.renumbered);
    return report;
}

std::string ReportText(const PageOpReport& r) {
    std::string text;
    if (r.stopped) text = "操作已停止：已完成的页面已保存并重新编号，其余页面保持原样。";
    if (!r.untouched.empty())
        text += (text.empty() ? "" : "\n") + std::string("以下页面无法读取或保存，已保持原样：") +
                JoinCaptions(r.untouched);
    if (!r.error.empty()) text += (text.empty() ? "" : "\n") + r.error;
    if (!r.renumbered) text += (text.empty() ? "" : "\n") + std::string("页面重新编号未能完成，下次打开该文件时继续。");
    return text;
}

std::string ReportText(const OrderReport& r) {
    std::string text = r.error;
    if (!r.renumbered) text += (text.empty() ? "" : "\n") + std::string("页面重新编号未能完成，下次打开该文件时继续。");
    return text;
}

bool SaveNewPage(const imageio::TImageRec& rec, const std::string& path, const platform::fs::FileSteps& steps) {
    if (pages::FileExists(path)) return false;
    platform::fs::PendingFile pending(path, steps);
    if (!pending.ok()) return false;
    // The work file is the page's one temporary name: written in place.
    return imageio::SaveImageAs(&rec, pending.path(), path, imageio::SaveTo::kInPlace) == 1 &&
           pending.Commit(false, false);
}

}  // namespace docketeer::pageops
