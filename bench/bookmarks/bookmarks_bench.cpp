// The bookmark panel's work on a large file: 1,000 pages whose
// "bookmark.dat" holds 5,000 bookmarks three levels deep. Aims: selecting
// the file (loading its bookmarks and labelling the thumbnails) under
// 100 ms; going to a bookmark under 1 ms; the bookmark work of renumbering
// the file after its first page was deleted (one delete and about 2,000
// rename events, each page through a temporary name) under 200 ms with the
// file open in the panel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"
#include "docketeer/store/bookmarks/tree_strings.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace bm = docketeer::bookmarks;

constexpr int kPages = 1000;
constexpr int kTop = 100, kChildren = 7, kGrandChildren = 6;  // 100 + 700 + 4,200 = 5,000 bookmarks

std::string PageName(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%07d", number);
    return buf;
}

// The page list of one file, as the panel sees it; captions and marks kept
// as the list would keep them.
class ListPages : public bm::PageListAccess {
public:
    explicit ListPages(int n) : captions(n), states(n, 0) {}
    int Count() const override { return static_cast<int>(captions.size()); }
    bool ShowsOneFile() const override { return true; }
    std::vector<int> SelectedIndices() const override { return selected; }
    void ClearSelection() override { selected.clear(); }
    void SelectOnly(int index, bool) override { selected = {index}; }
    void SetStateImage(int index, int image) override { states[index] = image; }
    std::string PageNumberText(int index) const override { return std::to_string(index + 1); }
    void SetCaption(int index, const std::string& caption) override {
        if (captions[index] != caption) captions[index] = caption;
    }
    bool SinglePageView() const override { return false; }
    std::string PageFileName(int number) const override { return PageName(number); }

    std::vector<std::string> captions;
    std::vector<int> states;
    std::vector<int> selected;
};

// The file's folder with its "bookmark.dat"; each bookmark targets a page,
// in page order as an operator sets them.
struct LargeFile {
    platform::testing::TempDir dir{"bookmarks_bench"};
    std::string folder = dir.path + "F";
    std::string file = bm::BookmarkFileOfFolder(folder);
    LargeFile() {
        std::filesystem::create_directories(folder);
        bm::TMyTntTreeStrings s;
        int n = 0;
        auto add = [&](int level, const std::string& title) {
            s.Lines().push_back(std::string(level, '\t') + title);
            s.Lines().push_back(PageName(n++ * kPages / (kTop * (1 + kChildren * (1 + kGrandChildren))) + 1));
        };
        for (int t = 0; t < kTop; ++t) {
            add(0, "第" + std::to_string(t + 1) + "章");
            for (int c = 0; c < kChildren; ++c) {
                add(1, "节 " + std::to_string(c + 1));
                for (int g = 0; g < kGrandChildren; ++g) add(2, "条 " + std::to_string(g + 1));
            }
        }
        s.SaveToFile(file);
    }
};

void BM_SelectFile(benchmark::State& state) {
    LargeFile f;
    ListPages pages(kPages);
    docketeer::common::RecordingMessageSink ui;
    bm::BookmarkPanelModel panel(pages, ui);
    for (auto _ : state) {
        panel.LoadFileBookmarks(f.file);
        panel.LabelBookmarkPages();
    }
    state.counters["bookmarks"] = static_cast<double>(panel.Tree().InTreeOrder().size());
}
BENCHMARK(BM_SelectFile)->Unit(benchmark::kMillisecond);

void BM_GotoBookmark(benchmark::State& state) {
    LargeFile f;
    ListPages pages(kPages);
    docketeer::common::RecordingMessageSink ui;
    bm::BookmarkPanelModel panel(pages, ui);
    panel.LoadFileBookmarks(f.file);
    // A chapter half-way down: its range runs to the next chapter.
    bm::BookmarkNode* chapter = panel.Tree().TopLevel(kTop / 2);
    for (auto _ : state) panel.Select(chapter);
}
BENCHMARK(BM_GotoBookmark)->Unit(benchmark::kMicrosecond);

void BM_RenumberAfterDeletingFirstPage(benchmark::State& state) {
    LargeFile f;
    ListPages pages(kPages);
    docketeer::common::RecordingMessageSink ui;
    bm::BookmarkPanelModel panel(pages, ui);
    bm::BookmarkPageEvents events(panel, ui);
    const std::string dir = f.folder + "/";
    const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    for (auto _ : state) {
        state.PauseTiming();
        panel.LoadFileBookmarks({});  // nothing saved: the file stays as made
        panel.LoadFileBookmarks(f.file);
        state.ResumeTiming();
        events.BeginOperation();
        events.PageDeleted(dir + PageName(1) + ".tif");
        // Every page that moves goes through a temporary name first.
        for (int p = 2; p <= kPages; ++p)
            events.PageRenamed(dir + PageName(p) + ".tif", dir + PageName(p) + guid + ".tif");
        for (int p = 2; p <= kPages; ++p)
            events.PageRenamed(dir + PageName(p) + guid + ".tif", dir + PageName(p - 1) + ".tif");
        events.PagesRenumbered();
        events.EndOperation();
    }
    if (!ui.boxes.empty()) state.SkipWithError(ui.boxes.front().text.c_str());
}
BENCHMARK(BM_RenumberAfterDeletingFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace
