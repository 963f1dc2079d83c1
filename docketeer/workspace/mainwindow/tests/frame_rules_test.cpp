/*
 * Checks the rules behind the main window without creating a window: bar placement, status-bar
 * texts, the stored thumbnail size, the scan panel's height, opening of help documents, and what a
 * cut leaves pending. Most tests pass plain values to a function and compare the result. The help
 * test replaces the desktop and the message box with recorders, so one call can be followed from
 * file lookup to opener to error box. Tests that touch the disk work in a TempDir and share
 * nothing with each other.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docketeer/workspace/mainwindow/cut_marks.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "docketeer/workspace/mainwindow/status_texts.h"
#include "docketeer/workspace/mainwindow/toolbar_layout.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::mainwindow {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep parallel runs apart. The trailing slash lets tests
        // append a file name directly.
        path = (fs::temp_directory_path() / ("dk_frame_" + std::to_string(::getpid()) + "_" + info->name())).string() +
               "/";
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// ---- Tool-bar layout -----------------------------------------------------------

TEST(ArrangeToolBars, WrapsBarsThatPassTheStripWidth) {
    // ToolBar3 carries false and appears in no expected row: it gets no place and its 93 pixels
    // are not counted.
    const std::vector<ToolBarSlot> bars = {{"ToolBar2", 100}, {"ToolBar1", 124}, {"ToolBar3", 93, false},
                                           {"ToolBar4", 256}, {"ToolBar5", 280}, {"ToolBar6", 93}};
    struct Row {
        int width;
        std::vector<ToolBarPlace> want;
    };
    // At width 500 the first three bars end at 100, 224 and 480. ToolBar5 would end at 760, so it
    // drops to x 0, y 36, and ToolBar6 follows at 280. Rows are 36 apart.
    const Row rows[] = {
        {1200,
         {{"ToolBar2", 0, 0}, {"ToolBar1", 100, 0}, {"ToolBar4", 224, 0}, {"ToolBar5", 480, 0}, {"ToolBar6", 760, 0}}},
        // ToolBar6 would end at 853: it starts the second row.
        {852,
         {{"ToolBar2", 0, 0}, {"ToolBar1", 100, 0}, {"ToolBar4", 224, 0}, {"ToolBar5", 480, 0}, {"ToolBar6", 0, 36}}},
        {500,
         {{"ToolBar2", 0, 0}, {"ToolBar1", 100, 0}, {"ToolBar4", 224, 0}, {"ToolBar5", 0, 36}, {"ToolBar6", 280, 36}}},
        // A bar wider than the strip still takes the first place of its row.
        {50,
         {{"ToolBar2", 0, 0}, {"ToolBar1", 0, 36}, {"ToolBar4", 0, 72}, {"ToolBar5", 0, 108}, {"ToolBar6", 0, 144}}},
    };
    for (const Row& r : rows) {
        std::vector<ToolBarPlace> got = ArrangeToolBars(bars, r.width);
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the size
        // of one.
        ASSERT_EQ(got.size(), r.want.size()) << r.width;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, r.want[i].name) << r.width;
            EXPECT_EQ(got[i].x, r.want[i].x) << r.width << " " << got[i].name;
            EXPECT_EQ(got[i].y, r.want[i].y) << r.width << " " << got[i].name;
        }
    }
}

// ---- Status texts ------------------------------------------------------------

TEST(StatusTexts, CountsAndPageDetails) {
    // The first argument chooses the text: 1 counts folders, 2 files, 3 pages, the last taken from
    // the third argument. Other values give no text.
    EXPECT_EQ(NodeCountText(1, 3, 0), " 3 个文件夹");
    EXPECT_EQ(NodeCountText(2, 7, 0), " 7 个文件");
    EXPECT_EQ(NodeCountText(3, 0, 12), " 12 个页面");
    EXPECT_EQ(NodeCountText(0, 5, 5), std::nullopt);
    EXPECT_EQ(NodeCountText(-1, 0, 0), std::nullopt);

    EXPECT_EQ(PageSizeText(900), "900");
    // 46285 / 1024 is 45.2; below, 104858 is a tenth of 1048576, hence 3.1M. Values under 1024
    // such as 900 stay without a unit.
    EXPECT_EQ(PageSizeText(46285), "45.2K");
    EXPECT_EQ(PageSizeText(3 * 1048576 + 104858), "3.1M");
    EXPECT_EQ(PageDetailsText("5", "/a/P0000005.tif", 46285), "5 | 页面类型：TIF | 页面大小：45.2K 字节");
    EXPECT_EQ(PageDetailsText("f-2", "/a/P0000002.Jpg", std::nullopt), "f-2 | 页面类型：JPG ");
    // A name ending in a dot yields "." as its type, and the dot in the directory "/a.b" is not
    // taken for the start of an extension.
    EXPECT_EQ(PageDetailsText("3", "/a.b/P0000003.", std::nullopt), "3 | 页面类型：. ");
    EXPECT_EQ(SelectedPagesText(4), "选定4个页面");
}

// ---- Thumbnail size ------------------------------------------------------------

TEST(ThumbSize, WritingKeepsTheRestOfTheSettings) {
    TempDir d;
    const std::string ini = d.path + "Settings.ini";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // WriteThumbSize reads it.
    std::ofstream(ini) << "[SYSTEM]\nROOTPATH=/x\n";
    ASSERT_TRUE(WriteThumbSize(ini, 333));
    EXPECT_EQ(platform::GetProfileString(ini, kThumbSection, kThumbKey), "333");
    EXPECT_EQ(platform::GetProfileString(ini, "SYSTEM", "ROOTPATH"), "/x");
}

TEST(ScanPanelHeight, KeepsHalfTheSpaceAboveThePages) {
    // The result is the first value minus half the difference, 400 - 100 / 2 = 350. Adding the
    // half to the second value instead would give 350, not 351, for the odd case below.
    EXPECT_EQ(ScanPanelHeight(400, 300), 350);
    EXPECT_EQ(ScanPanelHeight(401, 300), 351);  // 101 / 2 = 50
    EXPECT_EQ(ScanPanelHeight(300, 301), 300);  // -1 / 2 = 0 towards zero
    EXPECT_EQ(ScanPanelHeight(300, 303), 301);  // -3 / 2 = -1
}

// ---- Help documents --------------------------------------------------------------

class RecordingOpener : public DocumentOpener {
public:
    void Open(const std::string& path, std::function<void(bool)> done) override {
        opened.push_back(path);
        // Answers before Open returns, so a test can check the boxes right after the call.
        done(answer);
    }
    std::vector<std::string> opened;
    bool answer = true;
};

TEST(HelpDocument, OpensWhatIsThereAndReportsWhatIsMissing) {
    TempDir d;
    RecordingOpener opener;
    common::RecordingMessageSink ui;
    EXPECT_FALSE(OpenHelpDocument(d.path, kHelpFile, opener, ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kMsgHelpMissing);
    EXPECT_EQ(ui.boxes[0].caption, common::kCaptionError);
    EXPECT_EQ(ui.boxes[0].icon, common::MessageIcon::Error);
    EXPECT_TRUE(opener.opened.empty());

    // The file is found through kHelpFile although its name is in capitals, and the opener gets
    // the name as it stands on disk.
    std::ofstream(d.path + "HELP.PDF") << "%PDF";
    std::ofstream(d.path + kReleaseNotesFile) << "notes";
    EXPECT_TRUE(OpenHelpDocument(d.path, kHelpFile, opener, ui));
    EXPECT_TRUE(OpenHelpDocument(d.path, kReleaseNotesFile, opener, ui));
    EXPECT_EQ(opener.opened, (std::vector<std::string>{d.path + "HELP.PDF", d.path + kReleaseNotesFile}));
    EXPECT_EQ(ui.boxes.size(), 1u);

    // No program took it: the operator is told where the document is.
    opener.answer = false;
    // The result tells whether the document was found, not whether a program opened it, so it
    // stays true here.
    EXPECT_TRUE(OpenHelpDocument(d.path, kHelpFile, opener, ui));
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, HelpNotOpenedMessage(d.path + "HELP.PDF"));
    EXPECT_NE(ui.boxes[1].text.find(d.path + "HELP.PDF"), std::string::npos);
    EXPECT_EQ(ui.boxes[1].caption, common::kCaptionError);
}

// ---- Cut marks and keys ------------------------------------------------------------

TEST(CutMarks, CutCopyEscapeAndPaste) {
    CutMarks m;
    // Esc with nothing cut does nothing.
    EXPECT_EQ(RouteKey(Key::Escape, false, m, true, true), KeyAction::None);

    m.Cut();
    EXPECT_TRUE(m.PasteMoves(true));
    EXPECT_FALSE(m.PasteMoves(false));  // another program took the clipboard: copy

    // Esc while another program owns the clipboard, or without files: nothing.
    EXPECT_EQ(RouteKey(Key::Escape, false, m, false, true), KeyAction::None);
    EXPECT_FALSE(m.Escape(false, true));
    EXPECT_FALSE(m.Escape(true, false));
    // Neither the refused Esc calls nor the PasteMoves questions above used up the mark.
    EXPECT_TRUE(m.Pending());

    // RouteKey only names the action; the mark stays until Escape itself is called on the next
    // line.
    EXPECT_EQ(RouteKey(Key::Escape, false, m, true, true), KeyAction::CancelCut);
    EXPECT_TRUE(m.Escape(true, true));  // the clipboard is emptied
    EXPECT_FALSE(m.Pending());
    EXPECT_FALSE(m.Escape(true, true));  // twice: nothing more

    // Copy after a cut leaves no move pending.
    m.Cut();
    // Copy drops the mark, so even a clipboard still owned by the program pastes as a copy.
    m.Copy();
    EXPECT_FALSE(m.PasteMoves(true));
    EXPECT_EQ(RouteKey(Key::Escape, false, m, true, true), KeyAction::None);
}

TEST(RouteKey, CtrlDDespecklesAlways) {
    CutMarks m;
    // Both clipboard flags are false here, so Ctrl+D depends on neither; without Ctrl the same key
    // does nothing.
    EXPECT_EQ(RouteKey(Key::D, true, m, false, false), KeyAction::Despeckle);
    EXPECT_EQ(RouteKey(Key::D, false, m, false, false), KeyAction::None);
    EXPECT_EQ(RouteKey(Key::Other, true, m, true, true), KeyAction::None);
}

}  // namespace
}  // namespace docketeer::workspace::mainwindow
