// Whole scans through SANE's test device: the panel, the SANE scanner on
// its worker thread, the pipeline and the placement into a temporary archive.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "docketeer/store/capture/page_placement.h"
#include "docketeer/store/capture/sane/sane_scanner.h"
#include "docketeer/store/capture/testing/ui_queue.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/workspace/scanpanel/scan_workspace.h"

namespace {

using namespace docketeer;
using namespace docketeer::workspace::scanpanel;
namespace fs = std::filesystem;

using Queue = docketeer::capture::testing::UiQueue;

class ScanIntegrationTest : public docketeer::testing::PagesTest {
protected:
    static void SetUpTestSuite() {
        static platform::testing::TempDir dir("sane");
        platform::testing::WriteText(dir.path + "dll.conf", "test\n");
        setenv("SANE_CONFIG_DIR", dir.path.c_str(), 1);
    }
};

// The panel on the archive and the test device, set to take `pages` pages
// from the feeder at 75 dpi, one side each.
struct Rig {
    Rig(archive::TImageManager& mgr, common::MessageSink& ui, const database::ProgramPaths& paths, WindowHooks hooks,
        int pages)
        : ws(mgr, WithQueue(std::move(hooks))),
          work(paths.TempDir() + "/"),
          placer(mgr, work, ui),
          panel(ScanPanelDeps{scanner, ui, ws, queue.Poster(), paths.appDir + "Scan.xml", nullptr, imaging, work,
                              placer, nullptr, nullptr, nullptr}) {
        panel.FormCreate();
        PanelControls& c = panel.Controls();
        c[kPaperSource].index = 1;  // document feeder
        c[kScanPages].checked = true;
        c[kScanPagesSpin].value = pages;
        c[kDpi].index = 0;  // 75 dpi
        c[kDuplex].checked = false;
    }
    WindowHooks WithQueue(WindowHooks h) {
        h.scanRunning = [this](bool r) { running = r; };
        h.runUntil = [this](const std::function<bool()>& done) { queue.RunUntil(done); };
        return h;
    }
    bool Finish() {
        return queue.RunUntil([this] { return !running; });
    }

    Queue queue;
    capture::SaneScanner scanner{queue.Poster()};
    capture::PageImaging imaging;
    bool running = false;
    ArchiveScanWorkspace ws;
    capture::WorkFolder work;
    capture::PagePlacer placer;
    ScanPanel panel;
};

TEST_F(ScanIntegrationTest, AnAppendScanFromTheFeederLandsInANewFileWithThumbnails) {
    archive::TreeNode* folder = Folder("收文");
    tree_.SetSelected(folder);
    mgr_->ShowNode(folder, nullptr);

    std::vector<std::string> prompts;
    WindowHooks hooks;
    hooks.continuousPrompt = [&](bool, int, int) {
        prompts.push_back("prompt");
        return false;  // Stop
    };
    Rig rig(*mgr_, ui_, paths_, hooks, 3);
    ASSERT_GE(rig.panel.SourceIndex(), 0);

    rig.panel.btn_scan_appendClick();
    ASSERT_TRUE(rig.running);
    ASSERT_TRUE(rig.Finish());
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(ui_.boxes.empty()) << ui_.boxes.front().text;

    ASSERT_EQ(folder->Count(), 1);
    archive::TreeNode* made = folder->Item(0);
    EXPECT_EQ(Names(made), (std::vector<std::string>{"P0000001.tif", "P0000002.tif", "P0000003.tif"}));
    for (const std::string& n : Names(made)) {
        EXPECT_TRUE(fs::exists(mgr_->ThumbnailPath(Dir(made) + n))) << n;
        imageio::TImageRec rec;
        ASSERT_EQ(imageio::LoadFile(Dir(made) + n, &rec, 0), 1);
        EXPECT_EQ(rec.XDpi, 75);
        EXPECT_EQ(imageio::DibBitCount(rec.Dib), 1);
        GlobalFree(rec.Dib);
    }
    EXPECT_EQ(list_.Count(), 3);
    EXPECT_FALSE(rig.scanner.IsOpen());
}

// Scanning does not block the window: the operator opens another file while
// an insert scan runs. The pages go into the file the scan began in and take
// their places there; the other file and its list are left alone.
TEST_F(ScanIntegrationTest, AnInsertScanFinishesInItsOwnFileWhileAnotherIsShown) {
    archive::TreeNode* folder = Folder("收文");
    archive::TreeNode* a = File(folder, "A");
    archive::TreeNode* b = File(folder, "B");
    Pages(a, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, "a");
    Pages(b, {"P0000001.tif"}, "b");
    tree_.SetSelected(a);
    mgr_->ShowNode(a, nullptr);

    WindowHooks hooks;
    hooks.focusedItem = [] { return 1; };  // before page 2
    Rig rig(*mgr_, ui_, paths_, hooks, 2);
    ASSERT_GE(rig.panel.SourceIndex(), 0);

    rig.panel.btn_scan_insertClick();
    ASSERT_TRUE(rig.running);
    tree_.SetSelected(b);
    mgr_->ShowNode(b, nullptr);
    ASSERT_TRUE(rig.Finish());
    EXPECT_TRUE(ui_.boxes.empty()) << ui_.boxes.front().text;

    const std::vector<std::string> pages = Contents(a);
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0], "P0000001.tif=a:P0000001.tif");
    EXPECT_EQ(pages[3], "P0000004.tif=a:P0000002.tif");
    EXPECT_EQ(pages[4], "P0000005.tif=a:P0000003.tif");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"P0000001.tif=b:P0000001.tif"}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"1|B|1|.tif"}));
}

}  // namespace
