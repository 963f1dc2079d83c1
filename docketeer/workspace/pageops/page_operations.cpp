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

constexpr int kMaxSuffix = 99999;

std::string Stem(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

bool DibSize(DibHandle dib, int& w, int& h) {
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return false;
    w = v.width;
    h = v.height;
    return true;
}

std::string JoinCaptions(const std::vector<std::string>& captions) {
    std::string text;
    for (const std::string& c : captions) text += (text.empty() ? "" : "、") + c;
    return text;
}

}  // namespace

// Names of new pages in each folder touched. A name is taken when any file
// of the folder has it as its stem, whatever its extension: two pages of
// one stem would sort by extension, not where they belong.
class PageOperations::Names {
public:
    /// The first free after-n name of `pageName` with a suffix of at least `minSuffix`.
    std::string After(const std::string& dir, const std::string& pageName, int minSuffix, int* suffix = nullptr) {
        for (int s = std::max(1, minSuffix); s <= kMaxSuffix; ++s) {
            std::string stem = AfterName(pageName, s);
            if (Take(dir, stem)) {
                if (suffix) *suffix = s;
                return stem;
            }
        }
        return {};
    }
    /// The next free end name; `k` counts on within the operation.
    std::string End(const std::string& dir, const std::string& endPrefix, int& k) {
        for (; k <= kMaxSuffix; ++k) {
            std::string stem = EndName(endPrefix, k);
            if (Take(dir, stem)) {
                ++k;
                return stem;
            }
        }
        return {};
    }

private:
    bool Take(const std::string& dir, const std::string& stem) {
        auto [it, added] = taken_.try_emplace(dir);
        if (added) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir, ec))
                it->second.insert(pages::LowerAscii(Stem(e.path().filename().string())));
        }
        return it->second.insert(pages::LowerAscii(stem)).second;
    }
    std::map<std::string, std::set<std::string>> taken_;
};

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

namespace {

// The folders an operation renumbers, relative to the images root, in the
// order they were first touched; a shown file is always one of them.
class TouchedFolders {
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

// At a page boundary of a loop on the calling thread: the window is
// served; true when the operator asked to stop.
bool StopHere(pages::Progress* progress) {
    if (!progress) return false;
    progress->KeepAlive();
    return progress->StopRequested();
}

std::vector<int> Below(std::vector<int> positions, int count) {
    positions.erase(std::remove_if(positions.begin(), positions.end(), [count](int p) { return p >= count; }),
                    positions.end());
    return positions;
}

}  // namespace

PageOpReport PageOperations::Merge(const std::vector<int>& items, int mergeType, FileOption option,
                                   pages::Progress* progress) {
    PageOpReport report;
    TouchedFolders folders(archive_);
    Names names;
    int k = 1;
    // Names first, in pair order, so that the pages sort as the pairs do.
    struct Pair {
        Loaded a, b;
        std::string stem, path;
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
        if (pair.a.dir.empty() || pair.b.dir.empty()) continue;
        pair.stem = option == FileOption::AppendAtEnd
                        ? names.End(pair.a.dir, archive_.PageFileName(-1), k)
                        : names.After(pair.a.dir, archive_.PageFileName(pair.a.pageNumber - 1), 1);
    }
    // The image work of the pairs is independent: decoded, joined and
    // written on worker threads. Deleting and retargeting stay here, in order.
    if (progress) progress->SetText("合页");
    RunParallel(static_cast<int>(pairs.size()), progress, [&](int p) {
        Pair& pair = pairs[p];
        pair.done = true;
        if (pair.stem.empty() || !Decode(pair.a) || !Decode(pair.b)) return;
        const MergeLayout layout = MergeLayoutFor(mergeType, pair.a.width, pair.a.height, pair.b.width, pair.b.height);
        platform::ScopedGlobal joined(
            Combine(pair.a.rec.Dib, pair.b.rec.Dib, layout == MergeLayout::Stacked ? TRUE : FALSE));
        GlobalFree(pair.a.rec.Dib);
        GlobalFree(pair.b.rec.Dib);
        pair.a.rec.Dib = pair.b.rec.Dib = nullptr;
        if (!joined) return;
        const imageio::TImageRec out{pair.a.rec.XDpi, pair.a.rec.YDpi, joined.get()};
        pair.path =
            pair.a.dir + pair.stem + MergedExtension(pair.a.ext, pair.b.ext, imageio::DibBitCount(joined.get()));
        pair.written = WriteNew(out, pair.path);
    });
    report.stopped = pages::Stopped(progress);
    std::vector<int> merged;
    for (size_t p = 0; p < pairs.size(); ++p) {
        Pair& pair = pairs[p];
        if (!pair.done) continue;
        if (!pair.written) {
            report.untouched.push_back(Caption(items[2 * p]));
            report.untouched.push_back(Caption(items[2 * p + 1]));
            continue;
        }
        merged.push_back(items[2 * p]);
        if (option == FileOption::DeleteOriginals) {
            if (retarget_) {
                retarget_(pair.a.dir, pair.a.stem, pair.stem);
                if (pair.b.dir == pair.a.dir) retarget_(pair.b.dir, pair.b.stem, pair.stem);
            }
            if (!archive_.DeletePage(pair.a.path)) report.notDeleted.push_back(pair.a.caption);
            if (!archive_.DeletePage(pair.b.path)) report.notDeleted.push_back(pair.b.caption);
        }
    }
    Renumber(folders.Rel(), report.renumbered);
    report.select = Below(MergedPositions(merged, option), archive_.PageList().Count());
    return report;
}

PageOpReport PageOperations::Divide(const std::vector<int>& items, int divideType, FileOption option, bool forBook,
                                    pages::Progress* progress) {
    PageOpReport report;
    TouchedFolders folders(archive_);
    Names names;
    int k = 1;
    std::vector<int> divided;
    StartProgress(progress, static_cast<int>(items.size()));
    if (progress) progress->SetText(forBook ? "拆成书" : "拆页");
    for (int item : items) {
        if (StopHere(progress)) {
            report.stopped = true;
            break;
        }
        Loaded page;
        const bool read = Load(item, page);
        if (!page.dir.empty()) folders.Add(page.dir);
        auto leave = [&] {
            report.untouched.push_back(Caption(item));
            Step(progress);
        };
        if (!read) {
            leave();
            continue;
        }
        if (forBook && page.width < page.height) {
            // Folded sheets are scanned side after side: the spine lies on
            // alternate sides, so the turns alternate too.
            if (DibHandle turned = RotateExpand(page.rec.Dib, item % 2 ? -90.0 : 90.0, 0, 0, 0)) {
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
        std::string s1, s2;
        if (option == FileOption::AppendAtEnd) {
            s1 = names.End(page.dir, archive_.PageFileName(-1), k);
            s2 = names.End(page.dir, archive_.PageFileName(-1), k);
        } else {
            const std::string before = archive_.PageFileName(page.pageNumber - 1);
            int first = 0;
            s1 = names.After(page.dir, before, 1, &first);
            s2 = names.After(page.dir, before, first + 1);
        }
        if (!h1 || !h2 || s1.empty() || s2.empty()) {
            leave();
            continue;
        }
        const std::string path1 = page.dir + s1 + page.ext, path2 = page.dir + s2 + page.ext;
        const imageio::TImageRec half1{page.rec.XDpi, page.rec.YDpi, h1.get()},
            half2{page.rec.XDpi, page.rec.YDpi, h2.get()};
        if (!WriteNew(half1, path1)) {
            leave();
            continue;
        }
        if (!WriteNew(half2, path2)) {
            // Half a page is no page: the first half goes again.
            steps_.Unlink(path1);
            leave();
            continue;
        }
        divided.push_back(item);
        if (option == FileOption::DeleteOriginals) {
            if (retarget_) retarget_(page.dir, page.stem, s1);
            if (!archive_.DeletePage(page.path)) report.notDeleted.push_back(page.caption);
        }
        Step(progress);
    }
    Renumber(folders.Rel(), report.renumbered);
    report.select = Below(DividedPositions(divided, option), archive_.PageList().Count());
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
    const OrderPlan plan = PlanPageOrder(
        mode, count, [this](int n) { return archive_.PageFileName(n); }, archive_.PageFileName(-1));
    // The paths as they are now: the list is not touched until the renumbering.
    std::vector<std::string> paths(count), exts(count);
    for (int i = 0; i < count; ++i) {
        paths[i] = archive_.PagePath(i);
        exts[i] = list.Item(i).Sub(pagelist::kSubExtension);
    }
    list.ClearSelection();
    StartProgress(progress, static_cast<int>(plan.renames.size()));
    if (progress) progress->SetText("页面排序");
    for (const OrderPlan::Rename& r : plan.renames) {
        // Renames are quick and a partial order would scramble the file:
        // the order is not stopped halfway, only the window is served.
        if (progress) progress->KeepAlive();
        if (!archive_.RenamePage(paths[r.index], dir + r.newName + exts[r.index])) {
            // Renamed pages sort where they were put; the rest stay. The
            // renumbering below shows the list as the disk now is.
            report.completed = false;
            report.failedCaption = list.Item(r.index).Caption;
            break;
        }
        Step(progress);
    }
    Renumber({rel}, report.renumbered);
    return report;
}

PageOperations::BookReport PageOperations::MakeBook(pages::Progress* progress) {
    BookReport report;
    const int count = archive_.PageList().Count();
    if (count % 2 != 0) {
        report.oddCount = true;
        return report;
    }
    // Every page of the file by position, not by selection: the single-page
    // view keeps only one page selected.
    std::vector<int> all(count);
    for (int i = 0; i < count; ++i) all[i] = i;
    report.divide = Divide(all, 2, FileOption::DeleteOriginals, true, progress);
    // Halves of a page left undivided would put every later half out of
    // place: the order waits until every page is divided.
    if (!report.divide.stopped && report.divide.untouched.empty() && report.divide.notDeleted.empty() &&
        report.divide.renumbered)
        report.order = Order(OrderMode::Booklet, progress);
    return report;
}

std::string ReportText(const PageOpReport& r) {
    std::string text;
    if (r.stopped) text = "操作已停止：已完成的页面已保存并重新编号，其余页面保持原样。";
    if (!r.untouched.empty())
        text += (text.empty() ? "" : "\n") + std::string("以下页面无法读取或保存，已保持原样：") +
                JoinCaptions(r.untouched);
    if (!r.notDeleted.empty())
        text += (text.empty() ? "" : "\n") + std::string("以下原始页面未能删除：") + JoinCaptions(r.notDeleted);
    if (!r.renumbered) text += (text.empty() ? "" : "\n") + std::string("页面重新编号未能完成，下次打开该文件时继续。");
    return text;
}

std::string ReportText(const OrderReport& r) {
    std::string text;
    if (!r.completed)
        text = "页面排序未能完成：第 " + r.failedCaption + " 页无法改名。列表显示的是磁盘上现在的页面顺序。";
    if (!r.renumbered) text += (text.empty() ? "" : "\n") + std::string("页面重新编号未能完成，下次打开该文件时继续。");
    return text;
}

bool SaveNewPage(const imageio::TImageRec& rec, const std::string& path, const platform::fs::FileSteps& steps) {
    if (pages::FileExists(path)) return false;
    platform::fs::PendingFile pending(path, steps);
    if (!pending.ok()) return false;
    const std::string ext = pages::LowerAscii(std::string(pages::Extension(path)));
    int saved = 0;
    if (ext == ".tif")
        saved = imageio::SaveTIF(&rec, pending.path(),
                                 imageio::DibBitCount(rec.Dib) == 1 ? imageio::kTiffG4 : imageio::kTiffLzw, 0);
    else if (ext == ".jpg")
        saved = imageio::SaveJPG(&rec, pending.path());
    else if (ext == ".bmp")
        saved = imageio::SaveBMP(&rec, pending.path());
    return saved == 1 && pending.Commit(false, false);
}

}  // namespace docketeer::pageops
