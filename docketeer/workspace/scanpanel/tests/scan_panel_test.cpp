/*
 * Drives a ScanPanel through its button handlers against in-memory fakes, with its template file
 * kept as real XML in a temporary directory. A typical test calls FormCreate, presses a scan
 * button, hands images over with Deliver and ends the batch with Disable. What the panel does
 * after a batch is only queued, so a test must call RunPosted before the prompt, the next batch or
 * the closing of the source can be seen. Results are read from the ordered logs of the workspace
 * and the sink, the recorded message boxes and the capabilities sent. A second group blocks the
 * device probe on purpose to check start-up, waiting and destruction, and the last group ticks the
 * countdown prompt by hand.
 */
#include "docketeer/workspace/scanpanel/scan_panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "docketeer/store/barcode/fake/fake_barcode_reader.h"
#include "docketeer/store/capture/fake/fake_scanner.h"
#include "docketeer/store/capture/testing/recording_sink.h"
#include "docketeer/store/capture/testing/test_pages.h"
#include "docketeer/workspace/scanpanel/con_scan_prompt.h"
#include "platform/testing/temp_dir.h"

namespace {

using namespace docketeer::workspace::scanpanel;
using docketeer::capture::Capability;
using docketeer::capture::FakeScanner;
using docketeer::capture::FileRef;
using docketeer::capture::ScanMode;
using docketeer::common::RecordingMessageSink;
namespace pages = docketeer::capture::testing;
namespace xml = platform::xml;

// Scripted workspace: a test sets the public fields as answers beforehand and compares the log
// afterwards. Tests compare the whole log, so an extra push_back in one of these overrides breaks
// them. CancelTreeRename and SetBusyCursor do nothing and leave no entry.
class FakeWorkspace : public ScanWorkspace {
public:
    std::optional<FileRef> selectedFile;
    int pageCount = 0;
    std::optional<InsertPoint> focused;
    std::optional<int> selectedPage;
    std::vector<std::string> log;
    std::deque<bool> promptAnswers;  // empty: Stop
    std::function<void()> whileLooping;
    bool running = false;
    // Returned as the new source index: 0 and 1 pick from the list, -1 stands for a cancelled
    // choice.
    int chooseAnswer = 0;
    std::vector<std::string> pagePaths;

    void CancelTreeRename() override {}
    std::optional<FileRef> SelectedFile() override { return selectedFile; }
    int PageCount() override { return pageCount; }
    std::optional<InsertPoint> FocusedPage() override { return focused; }
    void ClearPageSelection() override { log.push_back("clear selection"); }
    std::optional<int> SelectedPage() override { return selectedPage; }
    std::vector<std::string> PagePathsFrom(int index) override {
        // The index is clamped to the size, so the iterator never passes end(). With two paths,
        // index 1 gives the second alone and index 5 gives an empty list. A negative index becomes
        // a huge size_t and also gives an empty list.
        return std::vector<std::string>(pagePaths.begin() + std::min<size_t>(index, pagePaths.size()), pagePaths.end());
    }
    std::string PagePrefix() override { return "P"; }
    void FinishInsertBatch(const std::string& dir) override { log.push_back("show again " + dir); }
    void SetScanRunning(bool r) override {
        running = r;
        log.push_back(r ? "running" : "stopped");
    }
    void SetBusyCursor(bool) override {}
    int ChooseSource(const std::vector<docketeer::capture::SourceInfo>&, int) override {
        log.push_back("choose");
        return chooseAnswer;
    }
    // Lets a test inspect or change the set-up while the dialog would be open. Its return value is
    // OK (true) or Cancel (false); left unset, the dialog counts as accepted with nothing changed.
    std::function<bool(docketeer::capture::ScanSetup&)> setupDialog;  // unset: no dialog
    bool ScanSetupDialog(docketeer::capture::ScanSetup& setup, const std::string&) override {
        log.push_back("setup");
        return !setupDialog || setupDialog(setup);
    }
    // Takes one scripted answer per call, and answers Stop once they are used up, so a test that
    // scripts nothing ends after one batch instead of looping. The bool is logged as a digit: a
    // countdown of 7 seconds reads "prompt 1 7".
    bool ContinuousPrompt(bool autoStart, int seconds, int) override {
        log.push_back("prompt " + std::to_string(autoStart) + " " + std::to_string(seconds));
        if (promptAnswers.empty()) return false;
        bool a = promptAnswers.front();
        promptAnswers.pop_front();
        return a;
    }
    // Stands in for an event loop: the test's script runs once, and after it the awaited condition
    // has to hold. A condition that stays false fails the test here rather than hanging it.
    void RunUntil(const std::function<bool()>& done) override {
        if (whileLooping) whileLooping();
        EXPECT_TRUE(done());
    }
};

// Member order matters. The panel holds references to the members above it, so it is declared
// last: it is built after them and destroyed before them. For the same reason dir precedes xmlPath
// and fakeReader precedes reader.
struct PanelRig {
    // Without a reader the panel gets a null pointer, which is how the tests get a panel that
    // cannot split by barcode.
    explicit PanelRig(bool withReader = true) : reader(withReader ? &fakeReader : nullptr) {}
    platform::testing::TempDir dir{"scanpanel"};
    FakeScanner scanner;
    RecordingMessageSink ui;
    FakeWorkspace workspace;
    std::deque<std::function<void()>> posted;
    docketeer::barcode::FakeBarcodeReader fakeReader;
    const docketeer::barcode::BarcodeReader* reader;
    docketeer::capture::PageImaging imaging;
    pages::MemoryWork work;
    pages::RecordingSink sink;
    std::string xmlPath = dir.path + "Scan.xml";
    int controlsChanged = 0;
    std::vector<std::string> progress;  ///< what the panel showed at each change of the batch
    // The fields are filled by position, so a new field in ScanPanelDeps shifts what follows it.
    // The posting callback only queues; nothing posted runs until RunPosted. The progress callback
    // records "-" when no source is active, otherwise the text shown at that moment.
    ScanPanel panel{ScanPanelDeps{
        scanner, ui, workspace, [this](std::function<void()> f) { posted.push_back(f); }, xmlPath, reader, imaging,
        work, sink, nullptr, nullptr, nullptr, nullptr, [this] { ++controlsChanged; },
        [this] { progress.push_back(panel.SourceActive() ? panel.ProgressText() : "-"); }, dir.path + "Settings.ini"}};
    // Each closure is copied out and popped before it runs, because it may post more work. Such
    // work lands at the back of the queue and is run by the same loop, so the queue is empty on
    // return.
    void RunPosted() {
        while (!posted.empty()) {
            auto f = posted.front();
            posted.pop_front();
            f();
        }
    }
    // Draws text lines so that blank-page detection does not take the page for a separator;
    // BlankPage has the same size and format without the lines.
    DibHandle Page() {
        DibHandle d = pages::MakePage(200, 280, 1, 100);
        pages::DrawTextLines(d, 200, 280, 20);
        return d;
    }
    DibHandle BlankPage() { return pages::MakePage(200, 280, 1, 100); }
    // Selects by the item's text, so a test does not depend on list order. The item must be in the
    // list: otherwise the index becomes items.size(), one past the last entry.
    void Choose(Control& combo, const std::string& item) {
        combo.index = static_cast<int>(std::find(combo.items.begin(), combo.items.end(), item) - combo.items.begin());
    }
};

// ---- Scan.xml ---------------------------------------------------------------------------

TEST(ScanTemplatesFile, StartUpWithoutAFileWritesOnlyTheReservedTemplateInComponentOrder) {
    PanelRig rig;
    rig.panel.FormCreate();
    EXPECT_EQ(rig.panel.Controls()[kTypeName].text, "默认模板");
    xml::Document doc = xml::Document::Load(rig.xmlPath);
    EXPECT_EQ(doc.Encoding(), "UTF-8");
    ASSERT_EQ(doc.Root().Name(), "ScanSettings");
    EXPECT_EQ(doc.Root().AttrOr("version"), "1.0");
    auto templates = doc.Root().Children();
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].AttrOr("text"), "CurrentFormScanSettings");
    // Flattens each element to "tag name=value" and compares ordered vectors, so a wrong tag, a
    // wrong value or a changed order all fail, and the printed difference shows which.
    std::vector<std::string> got;
    for (xml::Element e : templates[0].Children())
        got.push_back(e.Name() + " " + e.AttrOr("name") + "=" + e.AttrOr("value"));
    // These are also the defaults the other tests start from: 200 dpi, manual separation, duplex
    // checked, the set-up dialog on and continuous scanning off.
    const std::vector<std::string> want = {
        "chkbox chkbox_DESKEW=False",
        "combobox ComboBox_CUTMODE=手工分隔",
        "combobox ComboBox_ROTATE=不旋转",
        "chkbox chkbox_AUTOCROP=False",
        "chkbox chkbox_CROPBLACKBOX=False",
        "combobox ComboBox_TYPENAME=默认模板",
        "spinedit Spin_CutPages=1",
        "chkbox chkbox_DELBLANK=False",
        "chkbox chkbox_AUTODIVIDE=False",
        "combobox ComboBox_IMAGE=黑白(1位)",
        "combobox ComboBox_DPI=200",
        "chkbox chkbox_BEIJING=False",
        "chkbox chkbox_ShowScanSetup=True",
        "chkbox chkbox_Zhedie=False",
        "chkbox chkbox_ContinuousScan=False",
        "chkbox chkbox_ScanPages=False",
        "spinedit Spin_ContinuousScan=5",
        "spinedit Spin_ScanPages=1",
        "combobox ComboBox_PAPERSOURCE=自动选择设备",
        "chkbox chkbox_Duplex=True",
    };
    EXPECT_EQ(got, want);
}

TEST(ScanTemplatesFile, SavingTrimsTheNameAndReplacesTheTemplateAndDeletingRemovesIt) {
    PanelRig rig;
    rig.panel.FormCreate();
    Control& type = rig.panel.Controls()[kTypeName];
    // The blanks around the name must not reach the file or the list: both are later expected to
    // hold just "合同".
    type.text = "  合同 ";
    rig.panel.Controls()[kDpi].index = 5;
    // Saved twice under the same name, the second time with deskew checked. One entry with deskew
    // "True" must remain, which shows that the second save replaced the first instead of adding to
    // it.
    rig.panel.SpeedButton2Click(true);
    rig.panel.Controls()[kDeskew].checked = true;
    rig.panel.SpeedButton2Click(true);
    EXPECT_EQ(type.items, (std::vector<std::string>{"合同"}));
    xml::Document doc = xml::Document::Load(rig.xmlPath);
    // Loads the file anew at each call, because doc above is a snapshot that would not show the
    // later deletion.
    auto names = [&] {
        std::vector<std::string> n;
        xml::Document file = xml::Document::Load(rig.xmlPath);
        for (xml::Element t : file.Root().Children()) n.push_back(t.AttrOr("text"));
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"CurrentFormScanSettings", "合同"}));
    xml::Element t = xml::FindChildByAttr(doc.Root(), "text", "合同");
    // The reserved template has 20 elements; without ComboBox_TYPENAME that leaves 19.
    EXPECT_EQ(t.Children().size(), 19u);  // no template combo in an ordinary template
    EXPECT_EQ(xml::FindChildByAttr(t, "name", "chkbox_DESKEW").AttrOr("value"), "True");

    // A fresh start lists it first and applies it.
    PanelRig again;
    // Each rig has its own temporary directory, so the file is copied over, and before FormCreate,
    // which is where the panel reads it.
    std::filesystem::copy_file(rig.xmlPath, again.xmlPath);
    again.panel.FormCreate();
    EXPECT_EQ(again.panel.Controls()[kTypeName].text, "合同");
    EXPECT_EQ(again.panel.Controls()[kDpi].Text(), "300");
    EXPECT_TRUE(again.panel.Controls()[kDeskew].checked);

    type.text = "合同";
    // Deletes the template named in the combo's text. The reserved template is not in the list and
    // must survive in the file.
    rig.panel.SpeedButton3Click();
    EXPECT_TRUE(type.items.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"CurrentFormScanSettings"}));
}

TEST(ScanTemplatesFile, ApplyingFollowsTheControlsThatExistAndShow) {
    PanelRig rig(/*withReader=*/false);
    // Each element tries one rule: an item this panel does not offer, a value the list lacks, a
    // spin edit that is hidden, a name no control has, and last an ordinary check box. The last
    // one also shows that the unknown name before it does not stop the rest from being applied.
    platform::testing::WriteText(rig.xmlPath,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ScanSettings version=\"1.0\">"
                                 "<template text=\"t\">"
                                 "<combobox name=\"ComboBox_CUTMODE\" value=\"条码分割\"/>"
                                 "<combobox name=\"ComboBox_DPI\" value=\"999\"/>"
                                 "<spinedit name=\"Spin_CutPages\" value=\"12\"/>"
                                 "<chkbox name=\"chkbox_NOSUCH\" value=\"True\"/>"
                                 "<chkbox name=\"chkbox_Duplex\" value=\"False\"/>"
                                 "</template></ScanSettings>");
    // The file's only template is also the first, so start-up applies it without any choice being
    // made.
    rig.panel.FormCreate();
    PanelControls& c = rig.panel.Controls();
    EXPECT_EQ(c[kCutMode].Text(), "手工分隔");  // no barcode reader: that item is gone
    EXPECT_EQ(c[kDpi].Text(), "75");            // no such item: the first
    EXPECT_EQ(c[kCutPages].value, 12);          // spin edits apply while hidden
    EXPECT_FALSE(c[kDuplex].checked);
    EXPECT_FALSE(c[kCutPages].visible);  // applying runs no change handler
}

// Found by fuzzing: a template element without a name was offered in the
// list, and choosing it did nothing.
TEST(ScanTemplatesFile, OnlyNamedTemplatesAreOffered) {
    PanelRig rig(/*withReader=*/false);
    platform::testing::WriteText(rig.xmlPath,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ScanSettings version=\"1.0\">"
                                 "<template teyt=\"x\"/><template text=\"\"/><template text=\"合同\"/></ScanSettings>");
    docketeer::common::RecordingMessageSink ui;
    // Uses ScanTemplates directly with a bare set of controls, so no panel start-up adds a
    // reserved template or applies anything in between.
    ScanTemplates templates(rig.xmlPath, ui);
    templates.Load();
    EXPECT_EQ(templates.Names(), (std::vector<std::string>{"", "合同"}));
    PanelControls controls;
    // Ties the two methods together: whatever Names offers, Apply has to find. A name that could
    // be listed but not applied fails here and is printed.
    for (const std::string& name : templates.Names()) EXPECT_TRUE(templates.Apply(name, controls)) << name;
}

TEST(ScanTemplatesFile, AGbkFileStaysGbk) {
    PanelRig rig;
    // The starting file has a GBK declaration and no templates, so whatever encoding is found
    // later comes from the panel's own saves.
    xml::Document doc = xml::Document::Parse("<?xml version=\"1.0\" encoding=\"GBK\"?><ScanSettings version=\"1.0\"/>");
    doc.Save(rig.xmlPath);
    rig.panel.FormCreate();
    rig.panel.Controls()[kTypeName].text = "发票";
    rig.panel.SpeedButton2Click(true);
    EXPECT_EQ(xml::Document::Load(rig.xmlPath).Encoding(), "GBK");
    // Looks at the raw text as well as at the parsed document, so the declaration itself is known
    // to be in the file.
    EXPECT_NE(platform::testing::ReadText(rig.xmlPath).find("encoding=\"GBK\""), std::string::npos);
}

TEST(ScanTemplatesFile, ACorruptFileIsSetAsideAndReported) {
    PanelRig rig;
    // The template element is never closed, so parsing fails. The exact text is compared later to
    // show that the operator's file was kept unchanged under the new name.
    platform::testing::WriteText(rig.xmlPath, "<ScanSettings><template text='a'>");
    rig.panel.FormCreate();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].caption, "错误");
    EXPECT_EQ(platform::testing::ReadText(rig.xmlPath + ".bad"), "<ScanSettings><template text='a'>");
    EXPECT_EQ(rig.panel.Controls()[kTypeName].text, "默认模板");
    EXPECT_EQ(xml::Document::Load(rig.xmlPath).Root().Children().size(), 1u);  // defaults written anew

    // A second corrupt file does not replace the first one set aside.
    platform::testing::WriteText(rig.xmlPath, "garbage");
    // The second panel works in another directory, so both the new garbage and the earlier ".bad"
    // are copied there. With ".bad" taken, the garbage must go to ".bad1".
    PanelRig other;
    std::filesystem::copy_file(rig.xmlPath, other.xmlPath);
    std::filesystem::copy_file(rig.xmlPath + ".bad", other.xmlPath + ".bad");
    other.panel.FormCreate();
    EXPECT_EQ(platform::testing::ReadText(other.xmlPath + ".bad1"), "garbage");
}

// ---- Scan commands and the device set-up --------------------------------------------------

TEST(ScanPanelRules, CapabilitiesFollowThePanelAndAreSentOnlyBeforeTheFirstImage) {
    // Image item 0 must send pixel type 0, item 3 type 2 and item 1 type 1. The page count counts
    // only while its box is checked: 7 with the box off sends 0, 20 sends 20, and 999999 is capped
    // at 65535.
    struct Case {
        int image;
        int wantPixel;
        bool scanPages;
        int pages;
        int wantCount;
    };
    for (const Case& c : {Case{0, 0, false, 7, 0}, Case{3, 2, true, 20, 20}, Case{1, 1, true, 999999, 65535}}) {
        PanelRig rig;
        rig.panel.FormCreate();
        rig.panel.Controls()[kImage].index = c.image;
        rig.panel.Controls()[kScanPages].checked = c.scanPages;
        rig.panel.Controls()[kScanPagesSpin].value = c.pages;
        rig.panel.btn_scan_appendClick();
        // The fake records every Set in order. Copying them into a map keeps the last value per
        // capability, which is the one in force when scanning starts.
        std::map<Capability, double> sent;
        for (auto& [cap, v] : rig.scanner.sets) sent[cap] = v;
        EXPECT_EQ(sent[Capability::kPixelType], c.wantPixel);
        EXPECT_EQ(sent[Capability::kPageCount], c.wantCount);
        // 200 comes from the default of the resolution combo, which no case changes.
        EXPECT_EQ(sent[Capability::kXResolution], 200);
        for (auto& [cap, v] : rig.scanner.sets)
            if (cap == Capability::kUnits) {
                EXPECT_EQ(v, 0) << "units stay inches";
            }
        // A second batch of the same command sends nothing.
        rig.scanner.Deliver(rig.Page());
        rig.scanner.Disable();
        rig.workspace.promptAnswers = {true};
        // Taken after the first batch has ended but before RunPosted, which asks the prompt and,
        // with the single scripted "continue", starts the second batch. An unchanged count after
        // two enables means nothing was sent again.
        const size_t before = rig.scanner.sets.size();
        rig.RunPosted();
        EXPECT_EQ(rig.scanner.enables, 2);
        EXPECT_EQ(rig.scanner.sets.size(), before);
    }
}

TEST(ScanPanelRules, AppendStartsWhereThePartSays) {
    struct Case {
        std::optional<FileRef> file;
        int pages;
        const char* cut;
        bool pending;
        int pageNo;
    };
    // With a file of 7 pages and manual separation the scan carries on at 7 + 1 = 8 in that file.
    // With no file selected a new one is pending and numbering starts at 1. Blank-page separation
    // also starts a new file at 1, even though a file with 7 pages is selected.
    for (const Case& c : {Case{FileRef{1, 2, 3}, 7, "手工分隔", false, 8}, Case{std::nullopt, 0, "手工分隔", true, 1},
                          Case{FileRef{1, 2, 3}, 7, "空白页分隔", true, 1}}) {
        PanelRig rig;
        rig.panel.FormCreate();
        rig.workspace.selectedFile = c.file;
        rig.workspace.pageCount = c.pages;
        auto& cut = rig.panel.Controls()[kCutMode];
        cut.index = static_cast<int>(std::find(cut.items.begin(), cut.items.end(), c.cut) - cut.items.begin());
        rig.panel.btn_scan_appendClick();
        EXPECT_EQ(rig.panel.Pipeline().State().FNewFilePending, c.pending) << c.cut;
        EXPECT_EQ(rig.panel.Pipeline().State().FPageNo, c.pageNo) << c.cut;
        EXPECT_EQ(rig.panel.Pipeline().State().FScanMode, ScanMode::kAppend);
    }
}

TEST(ScanPanelRules, NoSourceOrNoConnectionIsReportedAndEndsTheCommand) {
    PanelRig rig;
    // The list is emptied before FormCreate because that call starts the probe which reads it.
    rig.scanner.sources.clear();
    rig.panel.FormCreate();
    rig.panel.btn_scan_appendClick();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "请选择扫描仪!");
    // SetScanRunning(true) must not be left standing after a failed start, or the workspace would
    // stay in its scanning state with no batch to end it.
    EXPECT_FALSE(rig.workspace.running);

    PanelRig broken;
    broken.scanner.openFails = true;
    broken.panel.FormCreate();
    broken.panel.btn_scan_appendClick();
    ASSERT_EQ(broken.ui.boxes.size(), 1u);
    EXPECT_EQ(broken.ui.boxes[0].text, "连接扫描仪出错!");
    EXPECT_FALSE(broken.workspace.running);
}

TEST(ScanPanelRules, ABatchEndsInThePromptAndStopClosesTheSource) {
    PanelRig rig;
    rig.panel.FormCreate();
    rig.panel.Controls()[kContinuous].checked = true;
    rig.panel.Controls()[kContinuousSpin].value = 7;
    rig.panel.Controls()[kZhedie].checked = true;
    rig.workspace.selectedFile = FileRef{1, 1, 9};
    rig.panel.btn_scan_appendClick();
    EXPECT_TRUE(rig.workspace.running);
    // With folding on, two images make one page. Three images therefore give one placed page, and
    // the third waits as a half whose partner never comes.
    for (int i = 0; i < 3; ++i) rig.scanner.Deliver(rig.Page());
    EXPECT_EQ(pages::Join(rig.sink.log), "place 1/1 f9");
    EXPECT_TRUE(rig.panel.Pipeline().HasPendingHalf());
    // The device fails: the message is shown, the placed page stays, the prompt still comes.
    rig.scanner.Disable("扫描出错: Error during device I/O");
    rig.RunPosted();
    EXPECT_EQ(rig.ui.boxes.back().text, "扫描出错: Error during device I/O");
    // The prompt gets the countdown flag from the check box and the 7 seconds from the spin edit.
    // No answer is scripted, so it returns Stop, and "stopped" follows. The set-up box is checked
    // by default, yet no "setup" entry appears: this test gives the scanner no options.
    EXPECT_EQ(pages::Join(rig.workspace.log), "running, prompt 1 7, stopped");
    EXPECT_FALSE(rig.scanner.IsOpen());
    EXPECT_FALSE(rig.panel.Pipeline().HasPendingHalf());  // Stop freed the odd half
}

TEST(ScanPanelRules, InsertBatchesRenumberBetweenBatchesAndBeforePageOneUseNumberZero) {
    PanelRig rig;
    rig.panel.FormCreate();
    // The insert point has number 0, the place before page one, and the directory that later shows
    // up in both the file names and the "show again" entries.
    rig.workspace.focused = InsertPoint{0, "/a/t/f/x/", 1};
    rig.panel.btn_scan_insertClick();
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Disable();
    // One answer only: it starts the second batch, and the second RunPosted then finds the queue
    // empty and stops.
    rig.workspace.promptAnswers = {true};
    rig.RunPosted();
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Disable();
    rig.RunPosted();
    ASSERT_EQ(rig.sink.placed.size(), 2u);
    // The name is the prefix "P", the seven-digit base number and a five-digit counter. Between
    // the batches the base moves from 0 to 1 and the counter starts again at 00001, so the second
    // batch cannot collide with the names of the first.
    EXPECT_EQ(rig.sink.placed[0].insertName, "/a/t/f/x/P0000000_00001");
    EXPECT_EQ(rig.sink.placed[1].insertName, "/a/t/f/x/P0000001_00001");
    // "show again" comes before each prompt, so the inserted pages are taken in before the
    // operator decides. The prompt gets 0 seconds although the spin edit defaults to 5, because
    // the continuous box is off.
    EXPECT_EQ(pages::Join(rig.workspace.log),
              "clear selection, running, show again /a/t/f/x/, prompt 0 0, show again /a/t/f/x/, prompt 0 0, stopped");
}

// A device without duplex while "双面扫描" is checked (its default): the
// batch is single-sided, so a blank sheet separates instead of being stored
// as a back, and the operator is told once; the box stays off for that device.
TEST(ScanPanelRules, ADeviceThatRefusesDuplexScansSingleSidedAndSaysSo) {
    PanelRig rig;
    // A second device, used only at the end, where choosing it must offer the duplex box again.
    rig.scanner.sources.push_back({"fake:1", "Duplex Scanner"});
    rig.scanner.unsupported = {Capability::kDuplex};
    rig.panel.FormCreate();
    PanelControls& c = rig.panel.Controls();
    ASSERT_TRUE(c[kDuplex].checked);
    rig.Choose(c[kCutMode], "空白页分隔");
    rig.panel.btn_scan_appendClick();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "扫描仪“Fake Scanner”不支持双面扫描，本次按单面扫描。");
    EXPECT_EQ(rig.ui.boxes[0].icon, docketeer::common::MessageIcon::Information);
    EXPECT_FALSE(c[kDuplex].checked);
    EXPECT_FALSE(c[kDuplex].enabled);
    // The panel changed a control by itself, so it has to tell its owner, and once is enough for
    // unchecking and disabling together.
    EXPECT_EQ(rig.controlsChanged, 1);
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Deliver(rig.BlankPage());
    rig.scanner.Deliver(rig.Page());
    // The blank sheet is used up as a separator: it leaves no entry of its own and the page after
    // it opens file 102 as page 1. The second number is 3 because the blank was the second of
    // three images.
    EXPECT_EQ(pages::Join(rig.sink.log), "new , place 1/1 f101, new , place 1/3 f102");
    rig.scanner.Disable();
    rig.RunPosted();

    // The next command on that device asks for one side and says nothing more.
    rig.scanner.sets.clear();
    c[kDuplex].checked = true;  // a template may check it again
    rig.panel.btn_scan_appendClick();
    std::map<Capability, double> sent;
    for (auto& [cap, v] : rig.scanner.sets) sent[cap] = v;
    EXPECT_EQ(sent[Capability::kDuplex], 0);
    // Still the one box from the first command: the notice is not repeated for the same device.
    EXPECT_EQ(rig.ui.boxes.size(), 1u);
    rig.scanner.Disable();
    rig.RunPosted();

    // Another device may have duplex: the box is offered again.
    rig.workspace.chooseAnswer = 1;
    rig.panel.btn_selectscanerClick();
    EXPECT_TRUE(c[kDuplex].enabled);
}

TEST(ScanPanelRules, TheDeviceCannotBeChangedWhileABatchRunsAndTheCommandAlwaysEnds) {
    PanelRig rig;
    rig.panel.FormCreate();
    rig.workspace.selectedFile = FileRef{1, 1, 9};
    rig.panel.btn_scan_appendClick();
    ASSERT_TRUE(rig.workspace.running);
    // Makes a chooser opened by mistake visible twice over: the source index would turn to -1 and
    // the log would gain a "choose" entry. Neither may happen while the batch runs.
    rig.workspace.chooseAnswer = -1;  // the operator would cancel the choice
    rig.panel.btn_selectscanerClick();
    EXPECT_EQ(rig.panel.SourceIndex(), 0);
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Disable();
    rig.RunPosted();
    EXPECT_EQ(pages::Join(rig.workspace.log), "running, prompt 0 0, stopped");
    EXPECT_FALSE(rig.scanner.IsOpen());
    EXPECT_FALSE(rig.panel.CommandRunning());
    // Between commands the choice is free again.
    rig.panel.btn_selectscanerClick();
    EXPECT_EQ(rig.panel.SourceIndex(), -1);
}

TEST(ScanPanelRules, APageThatCannotBeStoredStopsTheScanWithAMessage) {
    PanelRig rig;
    rig.panel.FormCreate();
    rig.panel.Controls()[kContinuous].checked = true;
    rig.workspace.selectedFile = FileRef{1, 1, 9};
    rig.panel.btn_scan_appendClick();
    // Deliver returns whether the panel asks the device to stop, so false means "keep going".
    EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
    rig.work.failSaves = true;                     // the work folder became read-only or full
    EXPECT_TRUE(rig.scanner.Deliver(rig.Page()));  // the device is told to stop
    // A further image after the failure is refused again, but must not raise a second box.
    EXPECT_TRUE(rig.scanner.Deliver(rig.Page()));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].caption, "错误");
    EXPECT_NE(rig.ui.boxes[0].text.find("扫描已停止"), std::string::npos);
    rig.scanner.Disable();
    rig.RunPosted();
    EXPECT_EQ(pages::Join(rig.sink.log), "place 1/1 f9");
    // The continuous box is checked, so a prompt would normally follow; after a storage failure
    // the command goes straight to its end.
    EXPECT_EQ(pages::Join(rig.workspace.log), "running, stopped");  // no offer of the next batch
    EXPECT_FALSE(rig.scanner.IsOpen());
}

TEST(ScanPanelRules, StopCancelsTheDevicePlacesEveryImageItReadWholeAndSaysHowManyTheBatchStored) {
    PanelRig rig;
    rig.panel.FormCreate();
    rig.panel.Controls()[kContinuous].checked = true;
    rig.workspace.selectedFile = FileRef{1, 1, 9};
    rig.panel.btn_scan_appendClick();
    EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
    EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
    // Unlike a storage failure, stopping by hand does not refuse images: those that still arrive
    // are accepted, and Deliver goes on returning false for them.
    rig.panel.StopScan();
    EXPECT_EQ(rig.scanner.cancels, 1);  // the device is told at once, not at its next image
    EXPECT_EQ(rig.progress.back(), "正在停止扫描……");
    // Three images were read whole or queued when stop was pressed: each is placed.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
    // Arriving images must not turn the text back to "scanning", or the operator would think that
    // the stop was lost.
    EXPECT_EQ(rig.progress.back(), "正在停止扫描……");
    rig.scanner.Disable();
    rig.RunPosted();
    EXPECT_EQ(pages::Join(rig.sink.log), "place 1/1 f9, place 2/2 f9, place 3/3 f9, place 4/4 f9, place 5/5 f9");
    EXPECT_EQ(pages::Join(rig.workspace.log), "running, stopped");  // no offer of the next batch
    EXPECT_FALSE(rig.scanner.IsOpen());
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].caption, "提示");
    // Two images before the stop and three after it make 5.
    EXPECT_EQ(rig.ui.boxes[0].text, "扫描已停止，本批共存入 5 页。");
    // The next command scans again.
    rig.panel.btn_scan_appendClick();
    EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
    // The count starts again at 1 with the new command instead of going on from 5, and the stop
    // request no longer holds.
    EXPECT_EQ(rig.progress.back(), "正在扫描，已收到 1 页");
}

TEST(ScanPanelRules, TheSettingsDialogComesAtEachBatchRemembersPerDeviceAndCancelStartsNothing) {
    using docketeer::capture::OptionDesc;
    PanelRig rig;
    OptionDesc mode;
    mode.name = "mode";
    mode.type = OptionDesc::Type::kString;
    mode.strings = {"Lineart", "Gray"};
    OptionDesc bright;
    bright.name = "brightness";
    bright.range = OptionDesc::Range{-100, 100, 1};
    rig.scanner.options = {mode, bright};
    // What the device reports as its present values. The dialog is expected to start from these
    // unless the panel remembers something for the device.
    rig.scanner.optionValues = {{"mode", "Lineart"}, {"brightness", "0"}};
    rig.panel.FormCreate();
    rig.workspace.selectedFile = FileRef{1, 1, 9};
    // The mode is the panel's: the dialog cannot change it.
    rig.workspace.setupDialog = [](docketeer::capture::ScanSetup& s) {
        return s.Set("brightness", "30") && !s.Set("mode", "Gray");
    };
    rig.panel.btn_scan_appendClick();
    EXPECT_EQ(rig.scanner.enables, 1);
    // Only the option changed in the dialog goes to the device through this path; the refused mode
    // leaves no entry.
    EXPECT_EQ(rig.scanner.optionSets, (std::vector<std::string>{"brightness=30"}));
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Disable();
    rig.RunPosted();
    // The next command: brightness as last chosen, mode as the panel set it; Cancel starts nothing.
    rig.scanner.optionValues = {{"mode", "Lineart"}, {"brightness", "0"}};
    std::string shown;
    rig.workspace.setupDialog = [&](docketeer::capture::ScanSetup& s) {
        shown = s.Values().at("mode") + " " + s.Values().at("brightness");
        return false;
    };
    rig.panel.btn_scan_appendClick();
    EXPECT_EQ(shown, "Lineart 30");
    // Still the one enable from the first command: Cancel returns before the device is started.
    EXPECT_EQ(rig.scanner.enables, 1);
    EXPECT_FALSE(rig.workspace.running);
    // Unchecked, there is no dialog.
    rig.panel.Controls()[kShowScanSetup].checked = false;
    // Drops the entries of the earlier commands, so that the missing "setup" below is that of this
    // command.
    rig.workspace.log.clear();
    rig.panel.btn_scan_appendClick();
    EXPECT_EQ(rig.scanner.enables, 2);
    EXPECT_EQ(pages::Join(rig.workspace.log), "running");
}

// What the device says as it ends a stopped batch (a jam found while
// stopping, a sheet it left half read) stands beside the count, in one box.
TEST(ScanPanelRules, WhatTheDeviceSaysAsAStoppedBatchEndsIsShownBesideTheCount) {
    // With nothing said by the device the box is a plain notice with the count. With a message the
    // caption turns to an error and the message follows the count on its own line. The count is 2
    // in both cases.
    struct Case {
        const char* said;
        const char* caption;
        std::string text;
    } cases[] = {
        {"", "提示", "扫描已停止，本批共存入 2 页。"},
        {"扫描出错: 输稿器卡纸", "错误", "扫描已停止，本批共存入 2 页。\n扫描出错: 输稿器卡纸"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        PanelRig rig;
        rig.panel.FormCreate();
        rig.workspace.selectedFile = FileRef{1, 1, 9};
        rig.panel.btn_scan_appendClick();
        EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
        EXPECT_FALSE(rig.scanner.Deliver(rig.Page()));
        rig.panel.StopScan();
        rig.scanner.Disable(c.said);
        rig.RunPosted();
        EXPECT_EQ(pages::Join(rig.workspace.log), "running, stopped");
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].caption, c.caption);
        EXPECT_EQ(rig.ui.boxes[0].text, c.text);
    }
}

TEST(ScanPanelRules, AReplaceScanPlacesByThePathsListedWhenItBegan) {
    PanelRig rig;
    rig.panel.FormCreate();
    rig.workspace.pagePaths = {"/i/t/f/A/P0000001.tif", "/i/t/f/A/P0000002.tif"};
    // The index counts from zero, so 1 means the second page and leaves one path to replace. Two
    // images are delivered: the first replaces that page and the second finds no path left.
    rig.workspace.selectedPage = 1;
    rig.panel.btn_scan_replaceClick();
    rig.scanner.Deliver(rig.Page());
    rig.scanner.Deliver(rig.Page());
    ASSERT_EQ(rig.sink.placed.size(), 2u);
    EXPECT_EQ(rig.sink.placed[0].replacing, "/i/t/f/A/P0000002.tif");
    EXPECT_EQ(rig.sink.placed[1].replacing, "");  // past the end
}

TEST(ScanPanelRules, ASinglePageScanReturnsThePageAndLeavesTheSourceClosed) {
    PanelRig rig;
    rig.panel.FormCreate();
    // Has to be set before AcquireSinglePage, which does not return until the page is there: the
    // script runs inside its RunUntil call and plays the device's part.
    rig.workspace.whileLooping = [&] {
        EXPECT_TRUE(rig.scanner.Deliver(rig.Page()));  // the scan asks to stop after one page
        rig.scanner.Disable();
    };
    DibHandle page = rig.panel.AcquireSinglePage();
    ASSERT_NE(page, nullptr);
    // The caller owns the returned page and must free it; nothing was placed in the sink, as the
    // next check shows.
    GlobalFree(page);
    EXPECT_TRUE(rig.sink.log.empty());
    EXPECT_FALSE(rig.scanner.IsOpen());
    std::map<Capability, double> sent;
    for (auto& [cap, v] : rig.scanner.sets) sent[cap] = v;
    EXPECT_EQ(sent[Capability::kPageCount], 1);
    EXPECT_TRUE(rig.posted.empty());  // no prompt after a single page
}

// ---- The source list at start-up ------------------------------------------------------------

// A scanner whose device probe blocks until the test lets it answer, as a
// SANE probe of every backend does for seconds.
class SlowProbeScanner : public docketeer::capture::Scanner {
public:
    FakeScanner inner;
    // Atomic, like probing, because Sources runs on the panel's probe thread while the test's
    // thread reads them.
    std::atomic<int> probes{0};
    std::atomic<bool> probing{false};

    // Releasing is permanent: the flag is never reset, so a later probe returns at once, a second
    // call does no harm, and a call made before the wait begins is not lost.
    void Release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    std::vector<docketeer::capture::SourceInfo> Sources() override {
        ++probes;
        // Set before blocking, so that a test can spin on it and know the probe has really begun.
        probing = true;
        std::unique_lock lock(m_);
        // The predicate covers both a spurious wake-up and a Release that came first.
        cv_.wait(lock, [this] { return released_; });
        return inner.Sources();
    }
    int DefaultSource() override { return inner.DefaultSource(); }
    bool Open(int index) override { return inner.Open(index); }
    bool IsOpen() const override { return inner.IsOpen(); }
    void Close() override { inner.Close(); }
    docketeer::capture::CapResult Set(Capability cap, double value) override { return inner.Set(cap, value); }
    std::optional<double> Get(Capability cap) override { return inner.Get(cap); }
    bool Enable(docketeer::capture::ScannerEvents events) override { return inner.Enable(std::move(events)); }
    bool IsEnabled() const override { return inner.IsEnabled(); }
    void Cancel() override { inner.Cancel(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

// The panel is declared last so that it is destroyed first, while the scanner its probe uses still
// exists. The callback passed last reports that the sources have been found; it fills the place
// that PanelRig leaves as the last of its four nulls.
struct SlowProbeRig {
    platform::testing::TempDir dir{"scanpanel"};
    SlowProbeScanner scanner;
    RecordingMessageSink ui;
    FakeWorkspace workspace;
    docketeer::capture::PageImaging imaging;
    pages::MemoryWork work;
    pages::RecordingSink sink;
    std::atomic<int> found{0};
    ScanPanel panel{ScanPanelDeps{scanner, ui, workspace, nullptr, dir.path + "Scan.xml", nullptr, imaging, work, sink,
                                  nullptr, nullptr, nullptr, [this] { ++found; }}};
};

TEST(ScanPanelSources, StartUpDoesNotWaitForTheDeviceProbeAndShowsTheProductWhenItAnswers) {
    SlowProbeRig rig;
    rig.panel.FormCreate();  // returns while the probe still blocks
    EXPECT_EQ(rig.panel.Controls()[kEdtScanerName].text, "");
    // The answer reaches the controls only through TakeSources, which the owner calls on its own
    // thread. Until the probe has answered it returns false and changes nothing.
    EXPECT_FALSE(rig.panel.TakeSources());  // nothing known yet
    rig.scanner.Release();
    // Waits up to 5000 steps of at least 1 ms. The test's thread only sleeps here, so the callback
    // has to come from another thread, which is why found is atomic.
    for (int i = 0; i < 5000 && rig.found == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(rig.found, 1);
    EXPECT_TRUE(rig.panel.TakeSources());
    EXPECT_EQ(rig.panel.Controls()[kEdtScanerName].text, "Fake Scanner");
    EXPECT_EQ(rig.panel.SourceIndex(), 0);
    EXPECT_EQ(rig.scanner.probes, 1);
}

TEST(ScanPanelSources, AScanBeforeTheProbeAnswersWaitsForItAndUsesTheDefaultSource) {
    SlowProbeRig rig;
    rig.panel.FormCreate();
    // Started before the click, because the click blocks this thread until the probe answers. It
    // waits for probing first, so the release comes while the probe is under way.
    std::thread late([&] {
        while (!rig.scanner.probing) std::this_thread::yield();
        rig.scanner.Release();
    });
    rig.panel.btn_scan_appendClick();
    late.join();
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_TRUE(rig.scanner.IsEnabled());
    EXPECT_EQ(rig.panel.Controls()[kEdtScanerName].text, "Fake Scanner");
    // The scan waited for the probe already running instead of starting a second one.
    EXPECT_EQ(rig.scanner.probes, 1);
}

TEST(ScanPanelSources, ThePanelCanGoWhileTheProbeRuns) {
    auto rig = std::make_unique<SlowProbeRig>();
    rig->panel.FormCreate();
    // The helper thread gets a plain pointer, as it must not touch the unique_ptr that reset
    // changes at the same time.
    SlowProbeScanner* scanner = &rig->scanner;
    std::thread late([scanner] {
        while (!scanner->probing) std::this_thread::yield();
        scanner->Release();
    });
    rig.reset();  // joins the probe; nothing is left running on freed memory
    late.join();
}

// A probe that hangs (a backend that never answers): the panel's own waits
// for it are bounded. The guard answers for the backend after a while, so
// that a run without the bound fails instead of hanging.
struct HangingProbeRig {
    // The bound handed to the panel. The tests allow 2000 ms on top, so a slow machine does not
    // fail them, while the guard's release after about 5 seconds still would.
    static constexpr std::chrono::milliseconds kWait{100};
    platform::testing::TempDir dir{"scanpanel"};
    // Shared because a probe that outlives the panel needs the scanner to outlive it too.
    std::shared_ptr<SlowProbeScanner> scanner = std::make_shared<SlowProbeScanner>();
    RecordingMessageSink ui;
    FakeWorkspace workspace;
    docketeer::capture::PageImaging imaging;
    pages::MemoryWork work;
    pages::RecordingSink sink;
    std::unique_ptr<ScanPanel> panel;
    std::thread guard;
    std::atomic<bool> over{false};

    HangingProbeRig() {
        ScanPanelDeps deps{*scanner, ui,      workspace, nullptr, dir.path + "Scan.xml", nullptr, imaging, work,
                           sink,     nullptr, nullptr,   nullptr};
        // These two fields are set by name after the positional ones. The wait bounds how long the
        // panel stays blocked on the probe, and the owner keeps the scanner alive for a probe that
        // is left behind.
        deps.deviceWait = kWait;
        deps.scannerOwner = scanner;  // a probe left to the backend keeps it
        panel = std::make_unique<ScanPanel>(std::move(deps));
        // The guard holds its own reference to the scanner, so its Release is valid even after a
        // test has dropped the rig's. It answers after 500 steps of 10 ms, about 5 seconds, or as
        // soon as over is set.
        guard = std::thread([s = scanner, this] {
            for (int i = 0; i < 500 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            s->Release();
        });
    }
    // The panel goes first, while the probe may still be blocked. Then over lets the guard release
    // the probe and finish, and the join has to come before the members are destroyed, because the
    // guard reads over through this.
    ~HangingProbeRig() {
        panel.reset();
        over = true;
        guard.join();
    }
};

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// wait.
long MsSince(std::chrono::steady_clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

TEST(ScanPanelSources, ThePanelGoesWithinTheBoundWhileTheProbeHangsAndLeavesItTheScanner) {
    HangingProbeRig rig;
    rig.panel->FormCreate();
    while (!rig.scanner->probing) std::this_thread::yield();
    // Timed from the moment the probe is known to be blocked, so the figure covers the panel's
    // destructor alone.
    const auto start = std::chrono::steady_clock::now();
    rig.panel.reset();
    EXPECT_LT(MsSince(start), HangingProbeRig::kWait.count() + 2000);
    // The probe still holds the scanner; once the backend answers, it lets go.
    std::weak_ptr<SlowProbeScanner> left = rig.scanner;
    rig.scanner.reset();
    EXPECT_FALSE(left.expired());
    // The guard holds a reference as well. Setting over makes it release the probe and end, and
    // the scanner is freed once both the guard and the probe have let go.
    rig.over = true;
    for (int i = 0; i < 5000 && !left.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(left.expired());
}

TEST(ScanPanelSources, AScanWhileTheProbeHangsSaysSoWithinTheBoundAndTheCommandEnds) {
    HangingProbeRig rig;
    rig.panel->FormCreate();
    const auto start = std::chrono::steady_clock::now();
    rig.panel->btn_scan_appendClick();
    EXPECT_LT(MsSince(start), HangingProbeRig::kWait.count() + 2000);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, kMsgStillProbing);
    EXPECT_FALSE(rig.workspace.running);
    EXPECT_FALSE(rig.panel->CommandRunning());
    EXPECT_FALSE(rig.scanner->IsEnabled());
    // "选择" waits no longer and asks the backend no second time.
    rig.panel->btn_selectscanerClick();
    EXPECT_EQ(rig.ui.boxes.size(), 2u);
    // The second box came without a second probe: a new call to Sources would have raised the
    // count to 2.
    EXPECT_EQ(rig.scanner->probes, 1);
    // Once the backend answers, the next scan goes ahead.
    rig.over = true;
    rig.scanner->Release();
    // Polls until the released probe's answer has been taken over, so the scan below starts with a
    // known source instead of racing the probe.
    for (int i = 0; i < 5000 && !rig.panel->TakeSources(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rig.panel->btn_scan_appendClick();
    EXPECT_TRUE(rig.scanner->IsEnabled());
    EXPECT_EQ(rig.panel->Controls()[kEdtScanerName].text, "Fake Scanner");
}

// ---- The continuous-scan prompt ---------------------------------------------------------------

TEST(ConScanPromptTest, CountsDownAndPressesContinueAtTheSixthTick) {
    ConScanPrompt p;
    p.FAutoStart = true;
    p.Tag = 5;
    p.Show();
    std::vector<std::string> captions = {p.Caption()};
    // The first tick leaves the caption at 5 and each later one lowers it, so after five ticks it
    // reads 1 and no outcome is set yet. With Tag at 5 it takes a sixth tick to press Continue.
    for (int tick = 1; tick <= 5; ++tick) {
        p.Tick();
        captions.push_back(p.Caption());
        EXPECT_EQ(p.Outcome(), ConScanPrompt::Result::kNone);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"5秒后自动开始扫描", "5秒后自动开始扫描", "4秒后自动开始扫描",
                                                  "3秒后自动开始扫描", "2秒后自动开始扫描", "1秒后自动开始扫描"}));
    p.Tick();
    EXPECT_EQ(p.Outcome(), ConScanPrompt::Result::kContinue);
    EXPECT_FALSE(p.TimerRunning());
}

TEST(ConScanPromptTest, KeysAndTheNoCountdownCaption) {
    struct Case {
        bool autoStart;
        ConScanPrompt::Key key;
        bool consumed;
        ConScanPrompt::Result want;
    };
    // Escape stops during a countdown, Space continues even without one, and another key is passed
    // on unconsumed and decides nothing.
    for (const Case& c : {Case{true, ConScanPrompt::Key::kEscape, true, ConScanPrompt::Result::kStop},
                          Case{false, ConScanPrompt::Key::kSpace, true, ConScanPrompt::Result::kContinue},
                          Case{false, ConScanPrompt::Key::kOther, false, ConScanPrompt::Result::kNone}}) {
        ConScanPrompt p;
        p.FAutoStart = c.autoStart;
        p.Tag = 3;
        p.Show();
        // Without a countdown the caption is fixed, although Tag is 3.
        if (!c.autoStart) {
            EXPECT_EQ(p.Caption(), "扫描");
        }
        EXPECT_EQ(p.KeyDown(c.key), c.consumed);
        EXPECT_EQ(p.Outcome(), c.want);
        // Once a key has decided, the timer must be off, or a later tick could press Continue
        // after a Stop.
        if (c.want != ConScanPrompt::Result::kNone) {
            EXPECT_FALSE(p.TimerRunning());
        }
    }
}

}  // namespace
