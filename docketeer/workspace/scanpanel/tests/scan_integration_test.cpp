// A whole append scan through SANE's test device: the panel, the SANE
// scanner on its worker thread, the pipeline and the placement into a
// temporary archive.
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

TEST_F(ScanIntegrationTest, AnAppendScanFromTheFeederLandsInANewFileWithThumbnails) {
    archive::TreeNode* folder = Folder("收文");
    tree_.SetSelected(folder);
    mgr_->ShowNode(folder, nullptr);

    Queue queue;
    capture::SaneScanner scanner(queue.Poster());
    bool running = false;
    std::vector<std::string> prompts;
    WindowHooks hooks;
    hooks.scanRunning = [&](bool r) { running = r; };
    hooks.continuousPrompt = [&](bool, int) {
        prompts.push_back("prompt");
        return false;  // Stop
    };
    hooks.runUntil = [&](const std::function<bool()>& done) { queue.RunUntil(done); };
    ArchiveScanWorkspace ws(*mgr_, hooks);
    capture::WorkFolder work(paths_.TempDir() + "/");
    capture::PagePlacer placer(*mgr_, work, ui_);
    capture::PageImaging imaging;
    ScanPanel panel(ScanPanelDeps{scanner, ui_, ws, queue.Poster(), paths_.appDir + "Scan.xml", nullptr, imaging, work,
                                  placer, nullptr, nullptr, nullptr});
    panel.FormCreate();
    ASSERT_GE(panel.SourceIndex(), 0);
    PanelControls& c = panel.Controls();
    c[kPaperSource].index = 1;  // document feeder
    c[kScanPages].checked = true;
    c[kScanPagesSpin].value = 3;
    c[kDpi].index = 0;  // 75 dpi
    c[kDuplex].checked = false;

    panel.btn_scan_appendClick();
    ASSERT_TRUE(running);
    ASSERT_TRUE(queue.RunUntil([&] { return !running; }));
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
    EXPECT_FALSE(scanner.IsOpen());
}

}  // namespace
