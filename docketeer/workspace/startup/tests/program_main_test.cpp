/*
 * Tests the start-up sequence, the first-start content and the creation of outside components. The
 * start-up tests run RunStartup on a host that logs each step, so order is checked by comparing
 * whole logs. The first-start test works on a temporary archive with a real connection and image
 * manager. The component test tries the default factories, empty ones and fakes. Message boxes are
 * recorded by the sink, so the tests can count and read them.
 */
#include "docketeer/workspace/startup/program_main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/database/tests/temp_archive.h"
#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"
#include "docketeer/workspace/startup/components.h"

namespace docketeer::workspace::startup {
namespace {

// Records the steps; fails where told.
class FakeHost : public StartupHost {
public:
    bool InitPaths() override {
        log.push_back("paths");
        if (failPaths) throw std::runtime_error("no program folder");
        return true;
    }
    bool SignIn() override {
        log.push_back("signin");
        return signIn;
    }
    void CreateForm(int i) override {
        // Throws before logging, so a failed form leaves no "+" entry, just as RunStartup does not
        // count it.
        if (i == failForm) throw std::runtime_error("form failed");
        log.push_back(std::string("+") + kStartupForms[static_cast<size_t>(i)]);
    }
    void DestroyForm(int i) override { log.push_back(std::string("-") + kStartupForms[static_cast<size_t>(i)]); }

    std::vector<std::string> log;
    bool failPaths = false;
    bool signIn = true;
    // No form has index -1, so by default none fails.
    int failForm = -1;
};

std::vector<std::string> Created(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::string("+") + kStartupForms[static_cast<size_t>(i)]);
    return v;
}

TEST(RunStartup, CreatesTheTenFormsInOrderAndDestroysThemInReverse) {
    FakeHost host;
    common::RecordingMessageSink ui;
    StartupReport r = RunStartup(host, ui);
    EXPECT_EQ(r.outcome, StartupOutcome::Ready);
    EXPECT_EQ(r.formsCreated, 10);
    std::vector<std::string> want = {"paths", "signin"};
    for (const std::string& s : Created(10)) want.push_back(s);
    EXPECT_EQ(host.log, want);
    EXPECT_TRUE(ui.boxes.empty());

    // Drops the creation entries so that the log checked below holds only the teardown.
    host.log.clear();
    // After Ready the forms stay alive, and the caller passes the reported count back to destroy
    // them.
    DestroyForms(host, r.formsCreated);
    ASSERT_EQ(host.log.size(), 10u);
    EXPECT_EQ(host.log.front(), "-TFormImgProcSetting");
    EXPECT_EQ(host.log.back(), "-TForm1");  // the main window goes last
}

TEST(RunStartup, FailuresStopWithOneErrorBox) {
    struct Case {
        const char* what;
        bool failPaths;
        bool signIn;
        int failForm;
        StartupOutcome outcome;
        std::vector<std::string> log;
        std::string message;
    };
    // The form at index 3 fails, so 0, 1 and 2 are logged as made and then destroyed as 2, 1, 0.
    // The failed form appears in neither half.
    std::vector<std::string> threeThenBack = {"paths",   "signin",  "+TForm1", "+TForm3",
                                              "+TForm5", "-TForm5", "-TForm3", "-TForm1"};
    // The sign-in row gets its text from RunStartup itself, as the fake host only answers false.
    // The last row fails at index 0, where nothing has been made yet, so its log ends at the
    // sign-in.
    const Case cases[] = {
        {"paths", true, true, -1, StartupOutcome::Failed, {"paths"}, "no program folder"},
        // No form is made on a closed connection.
        {"sign-in", false, false, -1, StartupOutcome::NoDatabase, {"paths", "signin"}, kMsgNoDatabase},
        // A form that fails leaves no half-made window behind.
        {"fourth form", false, true, 3, StartupOutcome::Failed, threeThenBack, "form failed"},
        {"main window", false, true, 0, StartupOutcome::Failed, {"paths", "signin"}, "form failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host and sink for each row keep the log and the box count from carrying over.
        FakeHost host;
        host.failPaths = c.failPaths;
        host.signIn = c.signIn;
        host.failForm = c.failForm;
        common::RecordingMessageSink ui;
        StartupReport r = RunStartup(host, ui);
        EXPECT_EQ(r.outcome, c.outcome);
        // Zero holds for each row: a failed creation resets the count after the undo, and the
        // other rows stop before the first form.
        EXPECT_EQ(r.formsCreated, 0);
        EXPECT_EQ(host.log, c.log);
        // Fatal on a mismatch, because the lines below index the first box.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, common::kCaptionError);
        EXPECT_EQ(ui.boxes[0].icon, common::MessageIcon::Error);
        EXPECT_EQ(ui.boxes[0].text, c.message);
    }
}

// ---- First start ----------------------------------------------------------------

class FirstStartTest : public ::testing::Test {
protected:
    void SignIn() {
        paths_ = database::LoadProgramPaths(ui_);
        ASSERT_EQ(database::SignIn(db_, paths_, database::kAdminUser, "", ui_), database::SignInResult::Ok);
    }
    testing::TempArchive tmp_;
    common::RecordingMessageSink ui_;
    database::ProgramPaths paths_;
    database::Connection db_;
    pagelist::PageListModel list_;
};

TEST_F(FirstStartTest, FirstStartCreatesOneOfEachAndTheSecondNothing) {
    tmp_.UseRoot();
    SignIn();
    {
        // The inner scope destroys the manager and the tree before the connection they were given
        // is closed. The second half then starts from a new tree and sees only what was stored.
        archive::ArchiveTree tree;
        archive::TImageManager m(tree, list_, db_, ui_, paths_);
        m.LoadTree("0,1,2,3,4,5,6");
        archive::TreeNode* file = CreateStarterContent(m);
        ASSERT_NE(file, nullptr);
        // Levels count from the root at 0, so the type is 1, the folder 2 and the file 3.
        EXPECT_EQ(file->Level(), 3);
        EXPECT_EQ(file->Text(), "新建文件(1)");
        EXPECT_EQ(file->Parent()->Text(), "新建文件夹(1)");
        EXPECT_EQ(file->Parent()->Parent()->Text(), "新建文件类型(1)");
        EXPECT_TRUE(std::filesystem::is_directory(tmp_.rootDir + "Images/新建文件类型(1)/新建文件夹(1)/新建文件(1)"));
    }
    db_.Close();
    SignIn();
    archive::ArchiveTree tree;
    archive::TImageManager m(tree, list_, db_, ui_, paths_);
    m.LoadTree("0,1,2,3,4,5,6");
    // The root now has the stored file type as a child, so the function returns before making
    // anything.
    EXPECT_EQ(CreateStarterContent(m), nullptr);
    EXPECT_EQ(tree.Count(), 4);  // root, type, folder, file
    EXPECT_TRUE(ui_.boxes.empty());
}

// ---- Outside components --------------------------------------------------------------

class FakeReader : public BarcodeReader {
public:
    // The settings target is borrowed and must outlive the reader, since Apply writes through it.
    explicit FakeReader(bool refuse, BarcodeReaderSettings* seen) : refuse_(refuse), seen_(seen) {}
    void Apply(const BarcodeReaderSettings& s) override {
        if (refuse_) throw std::runtime_error("refused");
        *seen_ = s;
    }

private:
    bool refuse_;
    BarcodeReaderSettings* seen_;
};

TEST(CreateComponents, MissingBarcodeReaderIsToldOnceMissingOcrIsSilent) {
    // This build's reader decodes once it has its settings; the OCR
    // document is there exactly when tesseract and its models are.
    common::RecordingMessageSink ui0;
    Components built = CreateComponents(DefaultComponentFactories(), ui0);
    ASSERT_NE(built.barcodeReader, nullptr);
    EXPECT_NE(built.barcodeReader->Decoder(), nullptr);
    // Whether the recogniser can be made depends on the machine, so the expected answer comes from
    // a direct attempt.
    EXPECT_EQ(built.ocrDocument != nullptr, ocr::CreateTesseractOcr() != nullptr);
    if (built.ocrDocument) {
        EXPECT_NE(built.ocrDocument->Engine(), nullptr);
    }
    EXPECT_TRUE(ui0.boxes.empty());

    common::RecordingMessageSink ui;
    // With both factories unset neither component is made, yet only the barcode reader's absence
    // raises a box.
    Components c = CreateComponents(ComponentFactories{}, ui);
    EXPECT_EQ(c.barcodeReader, nullptr);
    EXPECT_EQ(c.ocrDocument, nullptr);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kMsgBarcodeUnavailable);
    EXPECT_EQ(ui.boxes[0].caption, common::kCaptionError);
    EXPECT_EQ(ui.boxes[0].icon, common::MessageIcon::Error);

    // Starts as the opposite of each default, so the checks below pass only if Apply really wrote
    // the settings here.
    BarcodeReaderSettings seen{false, false, false, true};
    ComponentFactories f;
    f.barcodeReader = [&] { return std::make_unique<FakeReader>(false, &seen); };
    // A document without an engine still counts as present, because CreateComponents checks only
    // what the factory returns and never asks for the engine.
    f.ocrDocument = [] { return std::make_unique<OcrDocument>(); };
    common::RecordingMessageSink ui2;
    c = CreateComponents(f, ui2);
    EXPECT_NE(c.barcodeReader, nullptr);
    EXPECT_NE(c.ocrDocument, nullptr);
    EXPECT_TRUE(ui2.boxes.empty());
    EXPECT_TRUE(seen.readCode128 && seen.readCode39 && seen.readCode39Extended);
    EXPECT_FALSE(seen.readCode25Interleaved);

    // A reader that refuses its settings is dropped with the same box.
    f.barcodeReader = [&] { return std::make_unique<FakeReader>(true, &seen); };
    common::RecordingMessageSink ui3;
    c = CreateComponents(f, ui3);
    // Here the factory succeeds and Apply throws, so a null reader shows that the one already made
    // was discarded.
    EXPECT_EQ(c.barcodeReader, nullptr);
    EXPECT_EQ(ui3.boxes.size(), 1u);
}

}  // namespace
}  // namespace docketeer::workspace::startup
