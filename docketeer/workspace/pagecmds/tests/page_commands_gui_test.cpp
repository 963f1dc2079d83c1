// The tree and page-list commands in the real main window over a temporary
// archive (offscreen): naming in place, rename and its refusals, delete,
// properties, the pickers, cut/copy/paste, merge, import, print and drops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/page_journal.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/treecmds/tree_forms.h"
#include "platform/dib/dib.h"
#include "platform/ini/ini_file.h"

namespace docketeer::pagecmds {
namespace {

namespace fs = std::filesystem;
using archive::TreeNode;
using workspace::mainwindow::TForm1;

// Answers every request at once with success. `done(true)` runs before Open returns, so a command
// that continues in the callback has gone on by then, and no other program is started by the
// tests.
class NoOpener : public workspace::mainwindow::DocumentOpener {
public:
    void Open(const std::string&, std::function<void(bool)> done) override { done(true); }
};

// Stands in for the file dialogs. Open returns the same `chosen` list on each call, whatever the
// filter or `multiple` says, so a test sets the list before it runs an import command. The filter
// is kept for comparison, and Save gives an empty path.
class FakeFiles : public database::FilePicker {
public:
    std::vector<std::string> Open(const std::string&, const std::string& filter, bool multiple) override {
        lastFilter = filter;
        return chosen;
    }
    std::string Save(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::vector<std::string> chosen;
    std::string lastFilter;
};

// Stands in for the target dialogs. `index` is an absolute tree index as given by
// ArchiveTree::AbsoluteIndex; the default -1 is a pick that was cancelled. The captions pile up in
// call order during one test, cancelled picks included.
class FakeTargets : public TargetPicker {
public:
    int PickTargetNode(int mode, const std::string& caption) override {
        captions.push_back(caption);
        return index;
    }
    // The placement goes back through `p`. As the table in MergePlacements shows, 0 puts the
    // source pages before the target's, 1 after them, 2 alternates starting with the source and 3
    // alternates starting with the target.
    int PickMergeTarget(int sourceIndex, int& p) override {
        p = placement;
        return index;
    }
    int index = -1, placement = 0;
    std::vector<std::string> captions;
};

// Writes each canvas call as one line of text into a log that belongs to the printer, so the log
// has to outlive the canvas. The destructor adds "end", which makes the release of the canvas
// visible: a log without it as the last entry means the job was not closed.
class RecordingCanvas : public PrintCanvas {
public:
    explicit RecordingCanvas(std::vector<std::string>& log) : log_(log) {}
    ~RecordingCanvas() override { log_.push_back("end"); }
    // Twice the 300 dpi of the images from WriteImage, so a page printed at its true size is drawn
    // with doubled pixel counts.
    int DpiX() const override { return 600; }
    int DpiY() const override { return 600; }
    // At 600 dpi this is an area of 8 x 11 inches. A page larger than this has to be scaled down,
    // which the fourth page of the print test uses.
    QSize Printable() const override { return {4800, 6600}; }
    void NewSheet() override { log_.push_back("sheet"); }
    void Draw(const QImage& image, const QRect& r) override {
        log_.push_back("draw " + std::to_string(image.width()) + " " + std::to_string(r.width()) + "x" +
                       std::to_string(r.height()));
    }

private:
    std::vector<std::string>& log_;
};

// Plays the print dialog and the printer in one. The test sets `range`, `from` and `to` as the
// operator's answers and reads `log` after the command; the log is not emptied between two print
// runs of one test.
class RecordingPrinter : public PagePrinter {
public:
    bool Ask(PrintOptions& o) override {
        // The options are copied before the answers are filled in, so `asked` holds what the
        // command offered (page limits, whether a selection can be printed) and not what was
        // chosen.
        asked = o;
        o.range = range;
        o.fromPage = from;
        o.toPage = to;
        return true;
    }
    std::unique_ptr<PrintCanvas> Begin() override { return std::make_unique<RecordingCanvas>(log); }
    PrintOptions asked;
    PrintOptions::Range range = PrintOptions::Range::All;
    int from = 0, to = 0;
    std::vector<std::string> log;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Where that
// matters, a test has to check first that the bytes are not empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real image file of w x h pixels (format from the extension), 300 dpi.
void WriteImage(const std::string& path, int w, int h, uint8_t level) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 24;
    // The header counts pixels per metre: 11811 x 0.0254 = 299.9994, which is 300 dpi.
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 11811;
    DibHandle dib = platform::AllocDib(hdr, nullptr, 0);
    {
        // The inner block ends the lock before the handle is passed to SaveImage and later freed.
        platform::ScopedGlobalLock lock(dib);
        auto* p = static_cast<uint8_t*>(lock.get());
        // One value for every byte gives equal blue, green and red, so the picture is an even
        // grey. The stride covers the padding at the end of each row: 16 pixels of 24 bits take 48
        // bytes, and a row is rounded up to a multiple of four.
        std::memset(p + platform::DibPixelOffset(*reinterpret_cast<BITMAPINFOHEADER*>(p)), level,
                    static_cast<size_t>(platform::DibStride(24, w) * h));
    }
    imageio::TImageRec rec{300, 300, dib};
    // ASSERT_EQ leaves with a plain return, which is why this helper returns void. It ends only
    // the helper: the calling test is marked as failed but runs on.
    ASSERT_EQ(imageio::SaveImage(&rec, path), 1) << path;
    GlobalFree(dib);
}

// One workspace and one main window serve the whole suite, as they are static. What a test may
// change freely is made anew in SetUp: the fake services, a file type and a folder. Nodes from
// earlier tests stay in the tree, so a test should work below its own `type_` and `folder_` and
// count from what it finds, not from zero.
class PageCommandsTest : public ::testing::Test {
protected:
    // The order matters: directories, environment variables and Settings.ini have to be in place
    // before the workspace is built and RunStartup is called, so that startup works on the
    // temporary archive.
    static void SetUpTestSuite() {
        // The process id keeps test programs running side by side apart. What an earlier process
        // with the same id left behind is removed first.
        base_ = fs::temp_directory_path() / ("dk_pagecmds_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "app");
        fs::create_directories(base_ / "root");
        fs::create_directories(base_ / "sane");
        // SANE reads the names of its scanner backends from dll.conf. A file with just an empty
        // line names none, so the tests do not depend on the scanners set up on the machine.
        std::ofstream((base_ / "sane" / "dll.conf").string()) << "\n";
        ::setenv("SANE_CONFIG_DIR", (base_ / "sane").string().c_str(), 1);
        // The trailing slash belongs to the value: file names are appended to `appDir_` directly,
        // as in the Settings.ini path.
        appDir_ = (base_ / "app").string() + "/";
        ::setenv("DOCKETEER_APPDIR", appDir_.c_str(), 1);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before startup needs the file. The other one-line writes in these tests rely on the same
        // thing.
        std::ofstream(appDir_ + "Settings.ini") << "[SYSTEM]\nROOTPATH=" << (base_ / "root").string() << "\n";
        ui_ = new common::RecordingMessageSink;
        ws_ = new workspace::startup::Workspace(
            workspace::startup::WorkspaceServices{ui_, &opener_, workspace::startup::DefaultComponentFactories()});
        workspace::startup::RunStartup(*ws_, *ui_);
        form_ = ws_->Form1();
        ASSERT_NE(form_, nullptr);
        form_->resize(1200, 800);
        form_->show();
        // Lets the window handle its show and resize events, so that focus and item positions are
        // settled before the first test.
        QCoreApplication::processEvents();
    }
    // The workspace goes first, because it was given the pointer to the message sink and may use
    // it until it is gone. The directory is removed last, with an error code in place of an
    // exception, so leftovers cannot end the run.
    static void TearDownTestSuite() {
        delete ws_;
        ws_ = nullptr;
        delete ui_;
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    void SetUp() override {
        ASSERT_NE(form_, nullptr);
        // The sink is shared by the suite. Boxes that an earlier test did not read, or answers it
        // did not use, would otherwise turn up in this one.
        ui_->boxes.clear();
        ui_->answers.clear();
        services_ = &CommandServices::Of(*form_);
        // The pointer is taken before the move; moving the unique_ptr leaves the object where it
        // is. The services own the fakes from here on, so `files_`, `targets_` and `printer_` are
        // valid only until something else is installed in their place.
        auto files = std::make_unique<FakeFiles>();
        files_ = files.get();
        services_->files = std::move(files);
        auto targets = std::make_unique<FakeTargets>();
        targets_ = targets.get();
        services_->targets = std::move(targets);
        auto printer = std::make_unique<RecordingPrinter>();
        printer_ = printer.get();
        services_->printer = std::move(printer);
        // A new type and folder for each test let names such as "Doc" or "A" be used again without
        // meeting the rule against equal names in one folder.
        type_ = Mgr()->NewFileType(true);
        ASSERT_NE(type_, nullptr);
        folder_ = Mgr()->NewFolder(type_, "F", true);
        ASSERT_NE(folder_, nullptr);
    }

    archive::TImageManager* Mgr() { return form_->FImageManager(); }
    // The bytes of a small real JPEG page of one grey level.
    static std::string Real(int level) {
        // Each call writes over the same file and returns its bytes. Different grey levels give
        // different bytes, and that is how a test tells one real page from another.
        const std::string path = (base_ / "real.jpg").string();
        WriteImage(path, 16, 16, static_cast<uint8_t>(level));
        return ReadAll(path);
    }
    pagelist::PageListModel& List() { return *form_->PageList(); }

    // A file with pages whose contents are their texts.
    TreeNode* File(const std::string& name, const std::vector<std::string>& pages, TreeNode* folder = nullptr) {
        // Without a folder of its own the file goes into the test's `folder_`. The directory is
        // made here too, so a file without pages can be listed by Contents.
        TreeNode* f = Mgr()->NewFile(folder ? folder : folder_, name, true, true);
        const std::string dir = Mgr()->NodeDir(f, true) + "/";
        fs::create_directories(dir);
        for (size_t i = 0; i < pages.size(); ++i) {
            char n[32];
            // Pages count from 1 and have seven digits: the first text goes to P0000001.tif. The
            // leading zeros make the order by name the page order, on which Contents relies. The
            // texts are no images, which is enough for moving, renaming and deleting but not for a
            // copy.
            std::snprintf(n, sizeof n, "P%07zu.tif", i + 1);
            std::ofstream(dir + n) << pages[i];
        }
        return f;
    }
    // The page contents of a file in page order.
    std::vector<std::string> Contents(TreeNode* file) {
        std::vector<std::string> names;
        // Only names beginning with P are pages. This leaves out bookmark.dat and a parked ".pj-"
        // file in the same directory.
        for (const auto& e : fs::directory_iterator(Mgr()->NodeDir(file, true)))
            if (e.path().filename().string()[0] == 'P') names.push_back(e.path().string());
        // A directory is read in no fixed order. All paths share the directory part, so sorting
        // them sorts by page number.
        std::sort(names.begin(), names.end());
        std::vector<std::string> out;
        for (const std::string& n : names) out.push_back(ReadAll(n));
        return out;
    }
    // Selecting a node also fills the page list from it, so this is how a test opens a file or
    // folder. The commands then work on that node, and an assertion that fails here ends only the
    // helper.
    void Show(TreeNode* node) {
        form_->SelectNode(node);
        ASSERT_EQ(form_->Tree().Selected(), node);
    }
    // Replaces the selection; an empty list clears it. The items are set in the model, not by
    // clicks in the view, so the window's handler for a changed selection is called by hand.
    void Select(std::initializer_list<int> items) {
        List().ClearSelection();
        for (int i : items) List().SetSelected(i, true);
        form_->ListView1SelectItem();
    }
    // Triggering a disabled QAction does nothing and reports nothing. If a command seems to have
    // no effect in a test, check first whether the state before it enables the action.
    void Run(const char* command) { form_->Action(command)->trigger(); }
    // Reading empties the box list, so each call returns what was shown since the last one. Some
    // tests call it only to drop the question of a delete they have just answered.
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const auto& b : ui_->boxes) t.push_back(b.text);
        ui_->boxes.clear();
        return t;
    }
    // Uses the model's edit role, the way an item view hands over the text of its editor. The
    // result is the name the node has afterwards: a refused rename gives back the old one.
    std::string Rename(TreeNode* node, const std::string& name) {
        form_->TreeModel()->setData(form_->TreeModel()->IndexOf(node), QString::fromStdString(name), Qt::EditRole);
        return node->Text();
    }
    // A stopped operation that left a new page ("o2") of another file
    // parked: every later change is refused until it is finished.
    TreeNode* LeavePendingOperation(const std::string& name) {
        TreeNode* other = File(name, {"o1"});
        const std::string otherDir = Mgr()->NodeDir(other, true) + "/";
        // The parked name does not begin with P, so Contents sees only "o1" until the operation is
        // finished.
        std::ofstream(otherDir + ".pj-parked.tif") << "o2";
        pages::PageJournal pending;
        // The journal says that the parked file still has to be placed as P0000002.tif. The next
        // change meets it, is refused, and finishes the old operation on the way: `other` then
        // reads "o1", "o2" and the journal is gone. The change after that goes through, so one
        // call of this helper gives one refusal.
        pending.state = pages::PageJournal::State::kPlace;
        pending.title = "复制页面";
        pending.pages = {{"", otherDir + ".pj-parked.tif", otherDir + "P0000002.tif"}};
        std::ofstream(Mgr()->ImagesRoot() + pages::kPageJournal, std::ios::binary)
            << pages::EncodeJournal(pending, Mgr()->ImagesRoot());
        return other;
    }
    // Compares addresses and never looks into `node`, so it may be asked about a node that was
    // deleted. Ask before new nodes are made, because a new one could be given the old address.
    bool Exists(TreeNode* node) {
        for (int i = 0; i < form_->Tree().Count(); ++i)
            if (form_->Tree().NodeAt(i) == node) return true;
        return false;
    }

    static inline fs::path base_;
    static inline std::string appDir_;
    static inline common::RecordingMessageSink* ui_ = nullptr;
    // Static, because the shared workspace is given its address and outlives the single test.
    static inline NoOpener opener_;
    static inline workspace::startup::Workspace* ws_ = nullptr;
    static inline TForm1* form_ = nullptr;
    CommandServices* services_ = nullptr;
    FakeFiles* files_ = nullptr;
    FakeTargets* targets_ = nullptr;
    RecordingPrinter* printer_ = nullptr;
    TreeNode* type_ = nullptr;
    TreeNode* folder_ = nullptr;
};

// ---- Tree -------------------------------------------------------------------------------

TEST_F(PageCommandsTest, NewNodesAreSelectedAndNamedInPlace) {
    Show(folder_);
    Run("MN_FILE_NewFile");
    TreeNode* made = form_->Tree().Selected();
    ASSERT_NE(made, folder_);
    EXPECT_EQ(made->Parent(), folder_);
    // The command itself has to open the editor and give it the focus; the test does nothing to
    // start the naming. The editor is a child of the tree, which shows that the name is edited in
    // place and not in a dialog.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(form_->TreeView1->isAncestorOf(editor));
    editor->setText("  合同 2024  ");
    QTest::keyClick(editor, Qt::Key_Return);
    // Closing the editor can leave events in the queue; they are handled before the name and the
    // directory are checked. The blanks around the typed name are expected to be gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(made->Text(), "合同 2024");
    EXPECT_TRUE(fs::is_directory(Mgr()->NodeDir(made, true)));
    // F2 on the root opens nothing.
    Show(form_->Tree().Root());
    // Puts the focus on the tree first, so that a line edit found afterwards could only come from
    // the rename command.
    form_->TreeView1->setFocus();
    Run("MN_FILE_RENAME");
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

TEST_F(PageCommandsTest, RenameRulesKeepRowsAndDirectoriesInStep) {
    TreeNode* file = File("Doc", {"a"});
    TreeNode* other = File("Other", {"b"});
    TreeNode* elsewhere = Mgr()->NewFolder(type_, "G", true);
    File("Same", {"c"}, elsewhere);
    struct Case {
        std::string typed, kept, message;
    };
    // The rows run in order on one file, and each starts from the name the row before it left. The
    // first turns "Doc" into "Padded", so the six refused rows after it expect "Padded". An empty
    // name is refused without a message, "OTHER" clashes with "Other" because case is ignored, and
    // 51 letters are one more than allowed.
    const Case cases[] = {
        {"  Padded ", "Padded", ""},
        {"", "Padded", ""},
        {"a/b", "Padded", "名称不能包括以下字符:/\\:*?<>|"},
        {"..", "Padded", "名称不能包括以下字符:/\\:*?<>|"},
        {"Other", "Padded", "无法重命名 Padded,指定的文件名与现有文件重名！"},
        {"OTHER", "Padded", "无法重命名 Padded,指定的文件名与现有文件重名！"},
        {std::string(51, 'x'), "Padded", "名称“" + std::string(51, 'x') + "”太长，最多50个字符。"},
        {"Same", "Same", ""},  // the same name in another folder is allowed
        {"O'Brien's", "O'Brien's", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rename(file, c.typed), c.kept) << c.typed;
        const std::vector<std::string> t = Texts();
        EXPECT_EQ(t.empty() ? std::string() : t.front(), c.message) << c.typed;
        // After every row, refused or not, the directory that belongs to the node's current name
        // has to hold the page. A name that changed without its directory, or the other way round,
        // fails here.
        EXPECT_TRUE(fs::is_regular_file(Mgr()->NodeDir(file, true) + "/P0000001.tif")) << c.typed;
    }
    EXPECT_EQ(Contents(file), std::vector<std::string>{"a"});
    EXPECT_EQ(Contents(other), std::vector<std::string>{"b"});
}

TEST_F(PageCommandsTest, FailedRenameLosesNothing) {
    TreeNode* file = File("Doc", {"a", "b"});
    // A stray directory of the wanted name: the rename must not replace it.
    const std::string stray = Mgr()->NodeDir(folder_, true) + "/Taken";
    // No row in the tree has the name "Taken", so the check for equal names passes and it is the
    // renaming of the directory that fails. That is why the message differs from the one for a
    // name in use.
    fs::create_directories(stray);
    std::ofstream(stray + "/keep.txt") << "keep";
    EXPECT_EQ(Rename(file, "Taken"), "Doc");
    EXPECT_EQ(Texts(), std::vector<std::string>{"重命名文件目录失败！"});
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadAll(stray + "/keep.txt"), "keep");
    // The row kept its name: a new file may not take it.
    EXPECT_EQ(Rename(File("Next", {}), "Doc"), "Next");
}

TEST_F(PageCommandsTest, RenamingTheShownFileOrItsTypeKeepsTheListWorking) {
    TreeNode* file = File("Doc", {"a", "b"});
    Show(folder_);
    // A folder lists the pages of its files together, so each caption carries the file name and
    // page number, "Doc-2". When the file itself is shown the caption is the number alone.
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().Item(1).Caption, "Doc-2");
    EXPECT_EQ(Rename(file, "Renamed"), "Renamed");
    EXPECT_EQ(List().Item(1).Caption, "Renamed-2");
    EXPECT_EQ(ReadAll(Mgr()->PagePath(1)), "b");
    Show(file);
    EXPECT_EQ(List().Item(0).Caption, "1");
    const std::string typeName = type_->Text();
    // The type is two levels above the shown file, so the path of every listed page changes with
    // it. The shown state keeps names, such as FCurTypeName, and they have to follow the rename or
    // PagePath would lead to the old directory.
    EXPECT_EQ(Rename(type_, typeName + "X"), typeName + "X");
    EXPECT_EQ(Mgr()->Shown().FCurTypeName, typeName + "X");
    EXPECT_EQ(ReadAll(Mgr()->PagePath(0)), "a");
    // The bookmark panel works on the renamed folder's file.
    ASSERT_NE(ws_->frmShuqianGL(), nullptr);
    EXPECT_EQ(ws_->frmShuqianGL()->Model().BookmarkFile(), Mgr()->NodeDir(file, true) + "/bookmark.dat");
}

TEST_F(PageCommandsTest, DeleteAsksByFocus) {
    TreeNode* file = File("Doc", {"a", "b", "c"});
    Show(file);
    // One delete command serves both views. With the focus in the tree it asks about the file,
    // with the focus in the page list about the selected pages, so each part of the test sets the
    // focus first.
    form_->TreeView1->setFocus();
    ui_->answers = {false};
    Run("MN_FILE_DELETE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"确定要删除文件 “Doc”吗?"});
    EXPECT_TRUE(Exists(file));

    form_->ListView1->setFocus();
    Select({1});
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"确定要删除选中图像吗?"});
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"a", "c"}));
    // Of a, b, c the middle one is gone and "c" has moved up to index 1, where focus and selection
    // stay. The next delete takes the last item, so there is nothing at index 1 any more and the
    // focus goes to 0.
    EXPECT_EQ(form_->FocusedPageItem(), 1);
    EXPECT_EQ(List().SelectedIndices(), std::vector<int>{1});
    Select({1});
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    EXPECT_EQ(form_->FocusedPageItem(), 0);  // the one before it

    form_->TreeView1->setFocus();
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    EXPECT_FALSE(Exists(file));
}

// Deleting the only file of a folder: the tree moves on to the folder, and
// showing it makes no directory for the file on its way out, so the name is
// free for a rename afterwards.
TEST_F(PageCommandsTest, DeletingTheOnlyFileOfAFolderLeavesNoDirectories) {
    TreeNode* folder = Mgr()->NewFolder(type_, "Lone", true);
    TreeNode* only = File("Only", {"a"}, folder);
    Show(only);
    // Both paths are worked out while the node still exists, as they are needed after it is
    // deleted. The thumbnail directory is found as the parent of one page's thumbnail path.
    const std::string pages = Mgr()->NodeDir(only, true);
    const std::string thumbs = fs::path(Mgr()->ThumbnailPath(pages + "/P0000001.tif")).parent_path().string();
    ASSERT_TRUE(fs::is_directory(pages));
    form_->TreeView1->setFocus();
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"确定要删除文件 “Only”吗?"});
    EXPECT_FALSE(Exists(only));
    EXPECT_EQ(form_->Tree().Selected(), folder);
    EXPECT_EQ(Mgr()->Shown().FCurFolderName, "Lone");
    EXPECT_EQ(List().Count(), 0);
    EXPECT_FALSE(fs::exists(pages));
    EXPECT_FALSE(fs::exists(thumbs));
    TreeNode* next = File("Next", {"b"}, folder);
    // A directory left under the name "Only" would make this rename fail, as in
    // FailedRenameLosesNothing.
    EXPECT_EQ(Rename(next, "Only"), "Only");
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Contents(next), std::vector<std::string>{"b"});
}

TEST_F(PageCommandsTest, PropertiesRenameAndRootChange) {
    TreeNode* file = File("Doc", {"a", "b"});
    Show(file);
    std::string caption, pages;
    // Takes the place of running the dialog: it reads and fills the fields and returns true, as if
    // OK had been pressed. It captures locals of this test by reference, so it has to be replaced
    // before the test ends. The cast relies on the properties command opening this form.
    services_->runDialog = [&](QDialog& d) {
        auto& sheet = static_cast<treecmds::TFormFieldDefine&>(d);
        caption = sheet.windowTitle().toStdString();
        pages = sheet.edtPicturen->text().toStdString();
        sheet.edtName->setText(" Named ");
        return true;
    };
    Run("MN_FILE_PROPERTIES");
    EXPECT_EQ(caption, "文件 Doc 属性");
    EXPECT_EQ(pages, "2页");
    EXPECT_EQ(file->Text(), "Named");
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"a", "b"}));

    Show(form_->Tree().Root());
    const std::string newRoot = (base_ / "moved" / "archive").string();
    bool chooserShown = false;
    services_->runDialog = [&](QDialog& d) {
        auto& sheet = static_cast<treecmds::TFormFieldDefine&>(d);
        // The sheet is not on screen here, and a child of an unshown window reports isVisible as
        // false in any case. isHidden tells whether the button itself was hidden.
        chooserShown = !sheet.SpeedButton10->isHidden();
        sheet.edtLocation->setText(QString::fromStdString(newRoot));
        return true;
    };
    // Declines to close the program, so the main window has to be visible still. The new root is
    // saved in Settings.ini all the same, and its two missing directories are created.
    ui_->answers = {false};
    Run("MN_FILE_PROPERTIES");
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(fs::is_directory(newRoot));
    EXPECT_EQ(platform::GetProfileString(appDir_ + "Settings.ini", "SYSTEM", "ROOTPATH"), newRoot);
    EXPECT_EQ(Texts(), std::vector<std::string>{"要使设置生效，必须关闭并重新启动本程序，要立即关闭程序吗？"});
    EXPECT_TRUE(form_->isVisible());
    // The settings file and the services are shared with the tests that follow, so the old root
    // and the real way of running a dialog are put back.
    platform::WriteProfileString(appDir_ + "Settings.ini", "SYSTEM", "ROOTPATH", (base_ / "root").string());
    services_->runDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
}

TEST_F(PageCommandsTest, PickersEnableOkByModeAndLevel) {
    TreeNode* file = File("Doc", {});
    TreeNode* other = File("Other", {});
    archive::ArchiveTree& tree = form_->Tree();
    // Selects a node by its absolute index, checks that the picker reports the same index, and
    // returns whether OK is enabled for it.
    auto ok = [&](treecmds::TreePicker& p, TreeNode* n) {
        p.SelectIndex(tree.AbsoluteIndex(n));
        EXPECT_EQ(p.SelectedIndex(), tree.AbsoluteIndex(n));
        return p.btnOk->isEnabled();
    };
    // Mode 0 picks a place for pages: a folder or a file will do, a type will not, and nothing is
    // selected at first. Mode 1 below accepts a type but not a file.
    treecmds::TForm2 files(*form_->TreeModel(), tree, 0);
    EXPECT_FALSE(files.btnOk->isEnabled());
    EXPECT_FALSE(ok(files, type_));
    EXPECT_TRUE(ok(files, folder_));
    EXPECT_TRUE(ok(files, file));
    treecmds::TForm2 folders(*form_->TreeModel(), tree, 1);
    EXPECT_TRUE(ok(folders, type_));
    EXPECT_FALSE(ok(folders, file));
    // The merge picker knows its source by index. Only another file can be the target, neither the
    // source itself nor a folder, and the placement starts at 0.
    treecmds::TForm6 merge(*form_->TreeModel(), tree, tree.AbsoluteIndex(file));
    EXPECT_EQ(merge.Placement(), 0);
    EXPECT_FALSE(ok(merge, file));
    EXPECT_FALSE(ok(merge, folder_));
    EXPECT_TRUE(ok(merge, other));
}

// ---- Clipboard ----------------------------------------------------------------------------

TEST_F(PageCommandsTest, CutThenPasteMovesAndEscRestores) {
    TreeNode* a = File("A", {"a1", "a2", "a3"});
    TreeNode* b = File("B", {"b1"});
    Show(a);
    Select({0, 2});
    Run("MN_EDIT_CUT");
    EXPECT_TRUE(services_->clipboard.IsOurs());
    EXPECT_TRUE(form_->FCutMarks().Pending());
    EXPECT_TRUE(form_->ListView1->IsDimmed(0));
    EXPECT_FALSE(form_->ListView1->IsDimmed(1));
    // Esc cancels: nothing dimmed, the clipboard emptied.
    form_->ListView1->setFocus();
    // The key goes to the page list, which has to undo the cut as a whole: the marks, the dimming
    // and the paths on the clipboard.
    QTest::keyClick(form_->ListView1, Qt::Key_Escape);
    EXPECT_FALSE(form_->FCutMarks().Pending());
    EXPECT_FALSE(form_->ListView1->IsDimmed(0));
    EXPECT_TRUE(services_->clipboard.Paths().empty());

    Select({0, 2});
    Run("MN_EDIT_CUT");
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"b1", "a1", "a3"}));
    EXPECT_EQ(Contents(a), std::vector<std::string>{"a2"});
    // A finished move empties the clipboard. The pages have left their old paths, so a second
    // paste would have nothing to take.
    EXPECT_TRUE(services_->clipboard.Paths().empty());
    EXPECT_TRUE(Texts().empty());
}

// A paste the store refuses moves nothing: the cut pages stay on the
// clipboard, still dimmed, and the next paste moves them without a new cut.
TEST_F(PageCommandsTest, ARefusedPasteKeepsTheCutPagesOnTheClipboard) {
    TreeNode* a = File("KA", {"a1", "a2", "a3"});
    TreeNode* b = File("KB", {"b1"});
    Show(a);
    Select({0, 2});
    Run("MN_EDIT_CUT");
    const std::vector<std::string> cut = services_->clipboard.Paths();
    ASSERT_EQ(cut.size(), 2u);
    // Set up after the cut, so the paste is the first change to meet the pending operation. That
    // refusal also finishes it, which is why the second paste below goes through with nothing else
    // done.
    LeavePendingOperation("KO");
    Show(b);
    ui_->boxes.clear();
    Run("MN_EDIT_PASTE");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Contents(b), std::vector<std::string>{"b1"});
    EXPECT_TRUE(services_->clipboard.IsOurs());
    EXPECT_EQ(services_->clipboard.Paths(), cut);
    EXPECT_TRUE(form_->FCutMarks().Pending());
    Show(a);
    EXPECT_TRUE(form_->ListView1->IsDimmed(0));
    EXPECT_FALSE(form_->ListView1->IsDimmed(1));
    EXPECT_TRUE(form_->ListView1->IsDimmed(2));

    // The refusal's cause settled, a paste moves them.
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"b1", "a1", "a3"}));
    EXPECT_EQ(Contents(a), std::vector<std::string>{"a2"});
    EXPECT_TRUE(services_->clipboard.Paths().empty());
}

// The dimmed pages are worked out when the cut, the list or the clipboard
// changes; a paint only reads them. Three alike pages: the two cut ones are
// drawn alike and unlike the third, and still so after their files went
// behind the program's back (a paint that looked at them would not dim them).
TEST_F(PageCommandsTest, CutPagesAreDimmedWithoutAPaintLookingAtTheirFiles) {
    TreeNode* a = File("A", {});
    const std::string dir = Mgr()->NodeDir(a, true) + "/";
    for (const char* name : {"P0000001.jpg", "P0000002.jpg", "P0000003.jpg"})
        std::ofstream(dir + name, std::ios::binary) << Real(90);
    Show(a);
    Select({0, 2});
    Run("MN_EDIT_CUT");
    // The selection is cleared so that its highlight cannot make the cut pages look different from
    // the third; what differs then is the dimming alone.
    Select({});
    EXPECT_EQ(form_->ListView1->IsDimmed(0), true);
    EXPECT_EQ(form_->ListView1->IsDimmed(1), false);
    EXPECT_EQ(form_->ListView1->IsDimmed(2), true);
    QWidget* viewport = form_->ListView1->viewport();
    // Cuts one item's picture out of a grab of the viewport. The model's icon rectangle is used
    // directly as viewport coordinates, with right minus left as width and bottom minus top as
    // height.
    auto thumbnail = [&](const QImage& shot, int item) {
        const pagelist::Rect r = List().IconRect(item);
        return shot.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    viewport->grab();  // the thumbnails are made
    const QImage before = viewport->grab().toImage();
    // If cut and uncut pages looked the same, the comparisons after the files are removed would
    // prove nothing, so the test stops here.
    ASSERT_NE(thumbnail(before, 0), thumbnail(before, 1));
    EXPECT_EQ(thumbnail(before, 0), thumbnail(before, 2));
    fs::remove(dir + "P0000001.jpg");
    fs::remove(dir + "P0000003.jpg");
    const QImage after = viewport->grab().toImage();
    EXPECT_EQ(thumbnail(after, 0), thumbnail(before, 0));
    EXPECT_EQ(thumbnail(after, 2), thumbnail(before, 2));
    // A list change looks again: the cut pages are gone.
    Show(folder_);
    Show(a);
    EXPECT_EQ(List().Count(), 1);
    EXPECT_FALSE(form_->ListView1->IsDimmed(0));
}

// Another program taking the clipboard ends the dimming, as a paste would
// then copy.
TEST_F(PageCommandsTest, TheDimmingEndsWhenTheClipboardIsTaken) {
    TreeNode* a = File("A", {"a1", "a2"});
    Show(a);
    Select({1});
    Run("MN_EDIT_CUT");
    EXPECT_TRUE(form_->ListView1->IsDimmed(1));
    QGuiApplication::clipboard()->setText("elsewhere");
    EXPECT_FALSE(form_->ListView1->IsDimmed(1));
    // Only the dimming depends on who holds the clipboard. The record of the cut itself stays.
    EXPECT_TRUE(form_->FCutMarks().Pending());
}

TEST_F(PageCommandsTest, CopyPastesTwiceAndOntoAFolderMakesAFile) {
    // A copy is an import: the pages must be real images.
    const std::string a1 = Real(40), a2 = Real(200);
    TreeNode* a = File("A", {a1, a2});
    TreeNode* b = File("B", {});
    Show(a);
    Select({1});
    Run("MN_EDIT_COPY");
    EXPECT_FALSE(form_->FCutMarks().Pending());
    Show(b);
    Run("MN_EDIT_PASTE");
    // A copy stays on the clipboard after a paste, unlike a cut, so the same page arrives twice.
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{a2, a2}));
    EXPECT_EQ(Contents(a), (std::vector<std::string>{a1, a2}));
    // The new file is added at the end of the folder, so the count before the paste is its index
    // afterwards.
    const int files = folder_->Count();
    Show(folder_);
    Run("MN_EDIT_PASTE");
    ASSERT_EQ(folder_->Count(), files + 1);
    EXPECT_EQ(Contents(folder_->Item(files)), std::vector<std::string>{a2});
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PageCommandsTest, PasteTakesTheCutPagesThroughARenumbering) {
    TreeNode* a = File("A", {"a1", "a2", "a3"});
    TreeNode* b = File("B", {});
    Show(a);
    // a3 is cut as P0000003. When page 1 is deleted its file becomes P0000002, and both the mark
    // and what a paste takes have to follow that new name.
    Select({2});
    Run("MN_EDIT_CUT");
    // Page 1 goes; a3 is renumbered into P0000002 and P0000003 is free.
    form_->ListView1->setFocus();
    Select({0});
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    Texts();
    EXPECT_TRUE(form_->ListView1->IsDimmed(1));  // the mark followed the page
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Contents(b), std::vector<std::string>{"a3"});
    EXPECT_EQ(Contents(a), std::vector<std::string>{"a2"});
}

// A cut page turned in the list before the paste is still the page at its
// path: it is pasted as it now is, with the other cut page.
TEST_F(PageCommandsTest, ACutPageTurnedBeforeThePasteIsPasted) {
    const std::string a1 = Real(40);
    WriteImage((base_ / "wide.jpg").string(), 24, 12, 200);  // turned, it changes its shape
    const std::string a2 = ReadAll((base_ / "wide.jpg").string());
    TreeNode* a = File("A", {});
    const std::string dir = Mgr()->NodeDir(a, true) + "/";
    for (const auto& [name, bytes] : {std::pair{"P0000001.jpg", a1}, {"P0000002.jpg", a2}, {"P0000003.jpg", Real(120)}})
        std::ofstream(dir + name, std::ios::binary) << bytes;
    TreeNode* b = File("B", {});
    Show(a);
    Select({0, 1});
    Run("MN_EDIT_CUT");
    Select({1});
    // Checked first because triggering a disabled action would do nothing, and the test would go
    // on with an unturned page.
    ASSERT_TRUE(form_->Action("MN_IMAGE_ROTATE_R90")->isEnabled());
    Run("MN_IMAGE_ROTATE_R90");
    const std::string turned = ReadAll(dir + "P0000002.jpg");
    ASSERT_FALSE(turned.empty());
    ASSERT_NE(turned, a2);
    // Still dimmed: it is what a paste takes.
    EXPECT_TRUE(form_->ListView1->IsDimmed(1));
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Contents(b), (std::vector<std::string>{a1, turned}));
    EXPECT_EQ(Contents(a).size(), 1u);
}

// The name of a cut page that was deleted, taken by the page after it, is
// not that page: nothing is pasted.
TEST_F(PageCommandsTest, PasteNeverTakesThePageThatTookACutPagesName) {
    TreeNode* a = File("A", {"a1", "a2", "a3"});
    TreeNode* b = File("B", {});
    Show(a);
    // a2 is cut as P0000002. Deleting it moves a3 to that name, so the path on the clipboard
    // exists again but holds another page. A paste that looked at the path alone would take a3 out
    // of the file.
    Select({1});
    Run("MN_EDIT_CUT");
    form_->ListView1->setFocus();
    Select({1});
    ui_->answers = {true};
    Run("MN_FILE_DELETE");
    Texts();
    EXPECT_FALSE(form_->ListView1->IsDimmed(1));  // a3 took the name
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"无法读源文件或磁盘!"});
    EXPECT_TRUE(Contents(b).empty());
    EXPECT_EQ(Contents(a), (std::vector<std::string>{"a1", "a3"}));
}

TEST_F(PageCommandsTest, PasteOfAVanishedEntryPastesNothing) {
    TreeNode* a = File("A", {"a1", "a2"});
    TreeNode* b = File("B", {});
    Show(a);
    Select({0, 1});
    Run("MN_EDIT_COPY");
    // One of the two copied files disappears. The copy is pasted whole or not at all, so the page
    // that is still there must not arrive alone.
    fs::remove(Mgr()->NodeDir(a, true) + "/P0000002.tif");
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"无法读源文件或磁盘!"});
    EXPECT_TRUE(Contents(b).empty());
}

TEST_F(PageCommandsTest, CopyAndMoveToAChosenFile) {
    const std::string a1 = Real(30), a2 = Real(130), a3 = Real(230);
    TreeNode* a = File("A", {a1, a2, a3});
    TreeNode* b = File("B", {"b1"});
    Show(a);
    Select({1});
    // A cancelled pick: nothing is copied, but the picker was asked, so its caption is the first
    // of the three compared at the end.
    targets_->index = -1;
    Run("MN_EDIT_COPYPAGETO");
    EXPECT_EQ(Contents(b), std::vector<std::string>{"b1"});
    targets_->index = form_->Tree().AbsoluteIndex(b);
    Run("MN_EDIT_COPYPAGETO");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"b1", a2}));
    Select({0});
    Run("MN_EDIT_MOVEPAGETO");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"b1", a2, a1}));
    EXPECT_EQ(Contents(a), (std::vector<std::string>{a2, a3}));
    EXPECT_EQ(targets_->captions,
              (std::vector<std::string>{"将选定的页面复制到文件", "将选定的页面复制到文件", "将选定的页面移动到文件"}));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PageCommandsTest, ClipboardOffersFileManagersACopyAndKnowsItsOwner) {
    const std::string a1 = Real(60), a2 = Real(160);
    TreeNode* a = File("A", {a1, a2});
    TreeNode* b = File("B", {});
    Show(a);
    Select({0});
    Run("MN_EDIT_CUT");
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->urls().size(), 1);
    EXPECT_EQ(m->urls()[0].toLocalFile().toStdString(), Mgr()->PagePath(0));
    // File managers paste a copy, never a move out of the archive.
    EXPECT_TRUE(m->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));
    EXPECT_TRUE(services_->clipboard.IsOurs());
    // Another program puts the same file list there: a paste copies.
    auto* other = new QMimeData;
    // The urls are copied into the new data before setMimeData, which hands that data to the
    // clipboard and can destroy the object `m` points to.
    other->setUrls(m->urls());
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_FALSE(services_->clipboard.IsOurs());
    Show(b);
    Run("MN_EDIT_PASTE");
    EXPECT_EQ(Contents(b), std::vector<std::string>{a1});
    EXPECT_EQ(Contents(a), (std::vector<std::string>{a1, a2}));
    EXPECT_TRUE(Texts().empty());
}

TEST(QtShellTest, NameFiltersMatchEitherCase) {
    // The text is a list of name and pattern pairs divided by bars. "*.tif" gets "*.TIF" beside
    // it, "*.JPG" is upper case already and gets no twin, and the second pair has no patterns and
    // is left out.
    EXPECT_EQ(workspace::mainwindow::QtNameFilters("所有图像文件|*.tif;*.JPG|空|"),
              QStringList{QString::fromUtf8("所有图像文件 (*.tif *.TIF *.JPG)")});
}

// ---- Merge --------------------------------------------------------------------------------

TEST_F(PageCommandsTest, MergePlacements) {
    struct Case {
        int placement;
        std::vector<std::string> source, target, merged;  // merged empty: refused
    };
    // In the alternating rows that succeed, the side that begins has one page more: 3 source pages
    // around 2 for placement 2, 4 target pages around 3 for placement 3. Counts that do not fit,
    // such as 3 and 4 for placement 2, are refused before a page is moved.
    const Case cases[] = {
        {0, {"s1", "s2"}, {"t1"}, {"s1", "s2", "t1"}},
        {1, {"s1", "s2"}, {"t1"}, {"t1", "s1", "s2"}},
        {2, {"s1", "s2", "s3"}, {"t1", "t2"}, {"s1", "t1", "s2", "t2", "s3"}},
        {2, {"s1", "s2", "s3"}, {"t1", "t2", "t3", "t4"}, {}},
        {3, {"s1", "s2", "s3"}, {"t1", "t2", "t3", "t4"}, {"t1", "s1", "t2", "s2", "t3", "s3", "t4"}},
        {3, {"s1", "s2"}, {"t1"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        TreeNode* s = File("S" + std::to_string(n), c.source);
        // The number goes up only here, so source and target of one row share it and no name comes
        // twice in the folder.
        TreeNode* t = File("T" + std::to_string(n++), c.target);
        Show(s);
        targets_->index = form_->Tree().AbsoluteIndex(t);
        targets_->placement = c.placement;
        Run("MN_EDIT_MERGEFILETO");
        if (c.merged.empty()) {
            EXPECT_EQ(Texts(), std::vector<std::string>{"两文件页数不符，无法合并！"});
            EXPECT_EQ(Contents(s), c.source);
            EXPECT_EQ(Contents(t), c.target);
            EXPECT_EQ(form_->Tree().Selected(), s);
            continue;
        }
        EXPECT_TRUE(Texts().empty());
        EXPECT_EQ(Contents(t), c.merged) << c.placement;
        // A merge that succeeds uses up its source: the node is gone, the target is selected and
        // the list shows all pages of both.
        EXPECT_FALSE(Exists(s)) << c.placement;
        EXPECT_EQ(form_->Tree().Selected(), t);
        EXPECT_EQ(List().Count(), static_cast<int>(c.merged.size()));
    }
}

// The shown file's new bookmark cannot be saved (a folder stands where its
// bookmark.dat belongs): an interleaving merge keeps the source with every
// page and the pending bookmark, and says why.
TEST_F(PageCommandsTest, AnInterleavingMergeLosesNoBookmarkThatCannotBeSaved) {
    workspace::bookmarkpanel::TfrmShuqianGL* panel = ws_->frmShuqianGL();
    ASSERT_NE(panel, nullptr);
    // focusWidget returns null while the application has no active window, and the bookmark's
    // editor is found through it below.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    for (int placement : {2, 3}) {
        SCOPED_TRACE(placement);
        const std::vector<std::string> source = {"s1", "s2"}, target = {"t1", "t2"};
        TreeNode* s = File("BS" + std::to_string(placement), source);
        TreeNode* t = File("BT" + std::to_string(placement), target);
        Show(s);
        Select({1});
        form_->ApplicationIdle();
        Run("MN_EDIT_ADDBOOKMARK");
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText("目录");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->Model().Modified());
        const std::string bookmarkFile = Mgr()->NodeDir(s, true) + "/bookmark.dat";
        fs::remove(bookmarkFile);
        // A directory in the place of the file cannot be opened for writing, whatever rights the
        // user has, so the save fails reliably. The bookmark is still only in the panel at this
        // point, as the check on Modified shows.
        fs::create_directory(bookmarkFile);
        ui_->boxes.clear();

        targets_->index = form_->Tree().AbsoluteIndex(t);
        targets_->placement = placement;
        Run("MN_EDIT_MERGEFILETO");

        ASSERT_TRUE(Exists(s));
        EXPECT_EQ(Contents(s), source);
        EXPECT_EQ(Contents(t), target);
        EXPECT_EQ(form_->Tree().Selected(), s);
        EXPECT_TRUE(panel->Model().Modified());
        ASSERT_EQ(panel->Model().Tree().InTreeOrder().size(), 1u);
        EXPECT_EQ(panel->Model().Tree().InTreeOrder()[0]->Title(), "目录");
        const std::vector<std::string> told = Texts();
        ASSERT_FALSE(told.empty());
        // Other boxes may come before it; the last one has to name the bookmark as the reason.
        EXPECT_NE(told.back().find("书签保存失败"), std::string::npos) << told.back();
        // Takes the obstacle away and drops the unsaved bookmark, so that neither the next round
        // nor a later test tries to save it again.
        fs::remove(bookmarkFile);
        panel->Model().DiscardChanges();
    }
}

// An interleaving merge goes page by page: a change refused because an
// operation stopped earlier is still pending stops the merge at once, with
// one message telling the refusal and the merge's outcome together, and no
// page after it is merged by numbers the retry changed.
TEST_F(PageCommandsTest, AnInterleavingMergeStopsAtTheFirstRefusal) {
    // Before and after move the pages at once: their refusal is told the same way.
    for (int placement : {2, 3, 0, 1}) {
        SCOPED_TRACE(placement);
        const std::vector<std::string> source = {"s1", "s2", "s3"};
        // The page counts fit the placement, 3 and 4 for placement 3 and 3 and 2 otherwise, so a
        // refusal cannot come from the counts but only from the pending operation.
        const std::vector<std::string> target =
            placement == 3 ? std::vector<std::string>{"t1", "t2", "t3", "t4"} : std::vector<std::string>{"t1", "t2"};
        TreeNode* s = File("RS" + std::to_string(placement), source);
        TreeNode* t = File("RT" + std::to_string(placement), target);
        TreeNode* other = LeavePendingOperation("RO" + std::to_string(placement));
        Show(s);
        ui_->boxes.clear();

        targets_->index = form_->Tree().AbsoluteIndex(t);
        targets_->placement = placement;
        Run("MN_EDIT_MERGEFILETO");

        // One box: why the page was refused, and what became of the merge.
        const std::vector<std::string> told = Texts();
        EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        const std::string box = told.empty() ? std::string() : told.front();
        // Both texts are looked for in the same box: the reason for the refusal and the number of
        // pages left, here all 3 of the source.
        EXPECT_NE(box.find("未能进行"), std::string::npos) << box;
        EXPECT_NE(box.find("3个页面未能合并，源文件保留。"), std::string::npos) << box;
        ASSERT_TRUE(Exists(s));
        EXPECT_EQ(Contents(s), source);
        EXPECT_EQ(Contents(t), target);
        EXPECT_EQ(Contents(other), (std::vector<std::string>{"o1", "o2"})) << "the pending operation is not finished";
        EXPECT_FALSE(fs::exists(Mgr()->ImagesRoot() + pages::kPageJournal));
    }
}

// Moving pages to another file, by command or by cut and paste, is one
// change: refused, the operator reads why and how many pages stayed in one
// box, as for a refused merge, and nothing moved.
TEST_F(PageCommandsTest, ARefusedMoveTellsWhyAndWhatStayedInOneBox) {
    for (const char* how : {"MN_EDIT_MOVEPAGETO", "MN_EDIT_PASTE"}) {
        SCOPED_TRACE(how);
        const std::vector<std::string> source = {"a1", "a2", "a3"}, target = {"b1"};
        TreeNode* a = File(std::string("MA") + how, source);
        TreeNode* b = File(std::string("MB") + how, target);
        TreeNode* other = LeavePendingOperation(std::string("MO") + how);
        Show(a);
        Select({0, 2});
        // Cutting needs the source on show and pasting the target. Neither the cut nor the change
        // of file touches the pending operation; the paste is the first to meet it. The picker's
        // index set below matters only for the move command.
        if (std::string(how) == "MN_EDIT_PASTE") {
            Run("MN_EDIT_CUT");
            Show(b);
        }
        ui_->boxes.clear();

        targets_->index = form_->Tree().AbsoluteIndex(b);
        Run(how);

        const std::vector<std::string> told = Texts();
        EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        const std::string box = told.empty() ? std::string() : told.front();
        EXPECT_NE(box.find("未能进行"), std::string::npos) << box;
        // Items 0 and 2 were selected, so 2 pages are reported although the file has 3.
        EXPECT_NE(box.find("2个页面未能移动，仍在原处。"), std::string::npos) << box;
        EXPECT_EQ(Contents(a), source);
        EXPECT_EQ(Contents(b), target);
        EXPECT_EQ(Contents(other), (std::vector<std::string>{"o1", "o2"}));
        EXPECT_FALSE(fs::exists(Mgr()->ImagesRoot() + pages::kPageJournal));
    }
}

// ---- Import -------------------------------------------------------------------------------

TEST_F(PageCommandsTest, ImportAppendsAndInsertsBeforeTheFocusedPage) {
    TreeNode* file = File("Doc", {"p1", "p2", "p3"});
    const std::string src = (base_ / "src").string() + "/";
    fs::create_directories(src);
    WriteImage(src + "b.jpg", 20, 10, 80);
    WriteImage(src + "A.JPG", 20, 10, 90);
    std::ofstream(src + "notes.txt") << "text";
    std::ofstream(src + "old.gif") << "GIF89a";
    Show(file);
    // Of the four chosen files two become pages, so the list grows from 3 to 5. The text file and
    // the GIF that is only six bytes long add nothing, and no box is shown for them.
    files_->chosen = {src + "b.jpg", src + "notes.txt", src + "old.gif", src + "A.JPG"};
    Run("MN_FILE_AppendImport");
    EXPECT_EQ(files_->lastFilter,
              "所有图像文件|*.tif;*.jpg;*.bmp;*.gif;*.pdf|TIFF文件|*.tif|JPEG文件|*.jpg|BMP文件|*.bmp|GIF文件|*."
              "gif|PDF文件|*.pdf");
    ASSERT_EQ(List().Count(), 5);
    // Sorted without regard to case: A.JPG before b.jpg.
    EXPECT_EQ(ReadAll(Mgr()->PagePath(3)), ReadAll(src + "A.JPG"));
    EXPECT_EQ(ReadAll(Mgr()->PagePath(4)), ReadAll(src + "b.jpg"));
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{3, 4}));
    EXPECT_TRUE(Texts().empty());

    Select({1});  // insert import wants one selected page
    // The insert goes before the focused page: with the focus on index 1 the new page takes index
    // 1 and "p2" moves to 2.
    form_->SetFocusedPageItem(1);
    files_->chosen = {src + "b.jpg"};
    Run("MN_FILE_InsertImport");
    ASSERT_EQ(List().Count(), 6);
    EXPECT_EQ(ReadAll(Mgr()->PagePath(1)), ReadAll(src + "b.jpg"));
    EXPECT_EQ(ReadAll(Mgr()->PagePath(2)), "p2");
    EXPECT_EQ(List().SelectedIndices(), std::vector<int>{1});
}

TEST_F(PageCommandsTest, ImportOntoAFolderMakesAFile) {
    const std::string src = (base_ / "src2").string() + "/";
    fs::create_directories(src);
    WriteImage(src + "x.bmp", 20, 10, 80);
    const int before = folder_->Count();
    Show(folder_);
    files_->chosen = {src + "x.bmp"};
    Run("MN_FILE_AppendImport");
    ASSERT_EQ(folder_->Count(), before + 1);
    // The imported page has the same bytes as the BMP it came from.
    EXPECT_EQ(Contents(folder_->Item(before)), std::vector<std::string>{ReadAll(src + "x.bmp")});
}

// ---- Print --------------------------------------------------------------------------------

TEST_F(PageCommandsTest, PrintLeavesABlankSheetForAnUnreadablePage) {
    TreeNode* file = File("Doc", {});
    const std::string dir = Mgr()->NodeDir(file, true) + "/";
    std::ofstream(dir + "P0000001.tif") << "not an image";
    WriteImage(dir + "P0000002.jpg", 1200, 1500, 100);
    std::ofstream(dir + "P0000003.tif") << "not an image";
    WriteImage(dir + "P0000004.jpg", 6000, 3000, 100);
    Show(file);
    Select({1});
    Run("MN_FILE_PRINT");
    EXPECT_EQ(printer_->asked.minPage, 1);
    EXPECT_EQ(printer_->asked.maxPage, 4);
    EXPECT_TRUE(printer_->asked.selectionOffered);
    // Page 1 uses no sheet; page 3 leaves its sheet blank; page 4 is fitted.
    EXPECT_EQ(printer_->log,
              (std::vector<std::string>{"draw 1200 2400x3000", "sheet", "sheet", "draw 6000 4800x2400", "end"}));
    const std::vector<std::string> t = Texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find(dir + "P0000001.tif"), std::string::npos);
    EXPECT_NE(t[0].find(dir + "P0000003.tif"), std::string::npos);

    printer_->log.clear();
    printer_->range = PrintOptions::Range::PageNumbers;
    // Page numbers count from 1, so 2 is P0000002.jpg, the item at index 1.
    printer_->from = printer_->to = 2;
    Run("MN_FILE_PRINT");
    EXPECT_EQ(printer_->log, (std::vector<std::string>{"draw 1200 2400x3000", "end"}));

    // A folder offers no page numbers.
    Show(folder_);
    Run("MN_FILE_PRINT");
    EXPECT_EQ(printer_->asked.maxPage, 0);
}

TEST_F(PageCommandsTest, PrintThroughQPrinterIntoAPdf) {
    TreeNode* file = File("Doc", {});
    const std::string dir = Mgr()->NodeDir(file, true) + "/";
    WriteImage(dir + "P0000001.jpg", 300, 300, 50);
    WriteImage(dir + "P0000002.jpg", 300, 300, 150);
    Show(file);
    const std::string pdf = (base_ / "out.pdf").string();
    // Replaces the recording printer with the real one, so `printer_` must not be used from here
    // on. The callback stands in for the print dialog and directs the output to a PDF file.
    services_->printer = std::make_unique<QtPagePrinter>(nullptr, [&](QPrinter& p, PrintOptions&) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    Run("MN_FILE_PRINT");
    const std::string text = ReadAll(pdf);
    size_t pages = 0;
    // Counts the page objects in the raw text of the PDF. The line end after "/Page" keeps the
    // "/Pages" object of the page tree from being counted; if nothing is found, the form with a
    // blank is tried.
    for (size_t at = 0; (at = text.find("/Type /Page\n", at)) != std::string::npos; ++at) ++pages;
    if (pages == 0)
        for (size_t at = 0; (at = text.find("/Type /Page ", at)) != std::string::npos; ++at) ++pages;
    EXPECT_EQ(pages, 2u);
}

// ---- Drop ---------------------------------------------------------------------------------

TEST_F(PageCommandsTest, PagesDroppedBeforeAnItem) {
    TreeNode* file = File("Doc", {"p1", "p2", "p3", "p4"});
    Show(file);
    form_->ListView1->viewport()->repaint();
    Select({2, 3});
    QWidget* vp = form_->ListView1->viewport();
    const pagelist::Rect r = List().IconRect(0);
    const QPoint onFirst((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Sends the enter and drop events straight to the viewport, without a real drag. The data
    // holds only a token, not the pages: the pages moved are the ones selected in the list, and a
    // token other than the services' own is ignored.
    auto drop = [&](const QByteArray& token, QPoint at) {
        QMimeData data;
        data.setData(kPagesDragFormat, token);
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDropEvent ev(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };
    drop("someone else's", onFirst);
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    // The window is 1200 x 800, so this point lies far outside every item.
    drop(services_->dragToken, QPoint(5000, 5000));  // empty space: nothing
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    drop(services_->dragToken, onFirst);
    // The two selected pages land before the first in their old order, p3 then p4, and the
    // selection goes with them to 0 and 1.
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"p3", "p4", "p1", "p2"}));
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{0, 1}));
}

TEST_F(PageCommandsTest, SelectAllAndInvert) {
    TreeNode* file = File("Doc", {"p1", "p2", "p3"});
    Show(file);
    Select({1});
    Run("MN_EDIT_INVERTSELECTION");
    // Only the middle page was selected, so the inversion gives the first and the last.
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{0, 2}));
    Run("MN_EDIT_SELECTALL");
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace docketeer::pagecmds
