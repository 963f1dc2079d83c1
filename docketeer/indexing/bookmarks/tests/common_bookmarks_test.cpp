/*
 * Runs CommonBookmarks and EditBookmarksModel against real files in temporary folders and checks
 * both the document in memory and what lands on disk. The usual path is Load, then the model's
 * Show, SetLines and Ok; Load and Ok return an empty string on success and a message for the
 * operator otherwise. The model works on the very document it was built with, so results are read
 * from that object. A second CommonBookmarks on the same folder shows what was really saved. Tests
 * that need a file at the start write it before Load.
 */
#include "docketeer/indexing/bookmarks/common_bookmarks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "docketeer/indexing/bookmarks/barcode_code.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;
namespace xml = platform::xml;

// Pairs of caption and code in document order, with nothing sorted or merged, so a comparison also
// catches a duplicate entry or a wrong position.
std::vector<std::pair<std::string, std::string>> Codes(const CommonBookmarks& b) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const xml::Element& e : b.Section(CommonBookmarks::kBarCode).Children())
        out.emplace_back(e.AttrOr("text"), e.AttrOr("code"));
    return out;
}

TEST(CommonBookmarks, MissingFileGivesTheBuiltInDocumentAndOkSavesTheNewSections) {
    TempDir dir;
    CommonBookmarks b(dir.path);
    // A missing file is no error: the message stays empty and the root has no sections yet.
    EXPECT_EQ(b.Load(), "");
    EXPECT_EQ(b.Root().Name(), "BookMarks");
    EXPECT_TRUE(b.Root().Children().empty());

    EditBookmarksModel editor(b);
    editor.Show();
    // The root was empty above, so Show is what created these two sections. BarCode is checked
    // only after Ok.
    EXPECT_TRUE(b.Section("Default"));
    EXPECT_TRUE(b.Section("Folders"));
    EXPECT_EQ(editor.Ok(), "");
    // A fresh object shares no memory with the first one, so these sections can only come from the
    // file.
    CommonBookmarks again(dir.path);
    ASSERT_EQ(again.Load(), "");
    EXPECT_TRUE(again.Section("Default"));
    EXPECT_TRUE(again.Section("Folders"));
    EXPECT_TRUE(again.Section("BarCode"));
}

TEST(CommonBookmarks, LinesAreStoredTrimmedWithoutEmptyOnes) {
    TempDir dir;
    CommonBookmarks b(dir.path);
    b.Load();
    EditBookmarksModel editor(b);
    editor.Show();
    // Two of the four lines are empty after trimming and drop out; "  A  " becomes "A", and its
    // code below is computed from the trimmed text.
    editor.SetLines({"  A  ", "", "B", " \t "});
    ASSERT_EQ(editor.Ok(), "");
    EXPECT_EQ(b.DefaultCaptions(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Codes(b),
              (std::vector<std::pair<std::string, std::string>>{{"A", BarcodeCodeOf("A")}, {"B", BarcodeCodeOf("B")}}));
}

TEST(CommonBookmarks, SyncOnlyAddsAndKeepsCodesUnique) {
    TempDir dir;
    const std::string code = BarcodeCodeOf("合同");
    // "旧" already holds the code "合同" would get, and so does "旧2" with a 1.
    WriteText(dir.path + "bookmarks.XML",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks version=\"1.0\"><Default>"
              "<BookMark>合同</BookMark><BookMark>发票</BookMark></Default>"
              "<Folders><BookMark text=\"财务\"><BookMark>凭证</BookMark><BookMark>合同</BookMark></BookMark></Folders>"
              "<BarCode><BookMark text=\"旧\" code=\"" +
                  code + "\"/><BookMark text=\"旧2\" code=\"" + code +
                  "1\"/><BookMark text=\"发票\" code=\"7\"/>"
                  "</BarCode></BookMarks>");
    CommonBookmarks b(dir.path);
    ASSERT_EQ(b.Load(), "");
    // Default is walked before Folders. 发票 has an entry and keeps code 7; 合同 finds its code and
    // the one ending in 1 taken, so it gets the suffix 2; 凭证 is new and free. The second 合同,
    // inside the folder, adds nothing, and 旧 and 旧2 stay although no section uses them.
    b.SyncBarcodeBookmarks();
    EXPECT_EQ(Codes(b), (std::vector<std::pair<std::string, std::string>>{
                            {"旧", code},
                            {"旧2", code + "1"},
                            {"发票", "7"},  // kept as it was
                            {"合同", code + "2"},
                            {"凭证", BarcodeCodeOf("凭证")},
                        }));
    // Saved under the name it was found by, not a second file.
    b.Save();
    EXPECT_EQ(b.FilePath(), dir.path + "bookmarks.XML");
    struct stat st;
    // On a case-sensitive file system the two spellings are different files, so stat has to fail
    // here.
    EXPECT_NE(::stat((dir.path + "Bookmarks.xml").c_str(), &st), 0);
}

TEST(CommonBookmarks, GbkFileIsSavedBackAsGbk) {
    TempDir dir;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<BookMarks version=\"1.0\"><Default>"
        "<BookMark>档案</BookMark></Default></BookMarks>\n";
    // The literal is UTF-8 in memory whatever its declaration says; converting it makes the bytes
    // on disk match the declared GBK.
    WriteText(dir.path + "Bookmarks.xml", platform::codepage::Utf8ToGbk(text));
    CommonBookmarks b(dir.path);
    ASSERT_EQ(b.Load(), "");
    EditBookmarksModel editor(b);
    editor.Show();
    editor.SetLines({"档案", "卷宗"});
    ASSERT_EQ(editor.Ok(), "");
    std::string saved = ReadText(dir.path + "Bookmarks.xml");
    // Both checks are needed: the GBK bytes must be there and the UTF-8 bytes must not, which
    // rules out a file that mixes the two.
    EXPECT_NE(saved.find(platform::codepage::Utf8ToGbk("卷宗")), std::string::npos);
    EXPECT_EQ(saved.find("卷宗"), std::string::npos);
}

TEST(CommonBookmarks, CancelRevertsToTheLastSavedFileTemplatesIncluded) {
    TempDir dir;
    CommonBookmarks b(dir.path);
    b.Load();
    b.EnsureSection("Templates").AppendChild("Template").SetAttr("text", "模板一");
    // This save sets the state that Cancel has to come back to.
    b.Save();

    EditBookmarksModel editor(b);
    editor.Show();
    editor.SetLines({"X"});
    // Added to the document directly, not through the model, so Cancel must restore the whole
    // document and not just the edited lines.
    b.EnsureSection("Templates").AppendChild("Template").SetAttr("text", "未保存");
    editor.Cancel();
    EXPECT_TRUE(b.DefaultCaptions().empty());
    auto templates = b.Section("Templates").Children();
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].AttrOr("text"), "模板一");

    // No file at all: revert empties the root.
    TempDir empty;
    CommonBookmarks fresh(empty.path);
    fresh.Load();
    fresh.EnsureSection("Default").AppendChild("BookMark").SetText("Y");
    fresh.Revert();
    EXPECT_TRUE(fresh.Root().Children().empty());
}

TEST(CommonBookmarks, DamagedFileIsReportedAndMovedAsideBeforeTheFirstSave) {
    TempDir dir;
    // Cut off inside an element, so no closing tag follows and parsing fails.
    const std::string damaged = "<BookMarks><Default><BookMark>半截";
    WriteText(dir.path + "Bookmarks.xml", damaged);
    CommonBookmarks b(dir.path);
    std::string message = b.Load();
    ASSERT_NE(message, "");
    EXPECT_NE(message.find(b.AsidePath()), std::string::npos);
    EXPECT_TRUE(b.Root().Children().empty());

    b.Revert();  // never reads the damaged file as if it were ours
    EXPECT_EQ(ReadText(dir.path + "Bookmarks.xml"), damaged);

    // Taken before Save, the call that moves the file, so the check uses the path known
    // beforehand.
    const std::string aside = b.AsidePath();
    b.Save();
    EXPECT_EQ(ReadText(aside), damaged);
    // The save left a well-formed file under the normal name, so the next load has nothing to
    // report.
    CommonBookmarks again(dir.path);
    EXPECT_EQ(again.Load(), "");
}

TEST(CommonBookmarks, FailedSaveIsReportedAndTheEditsStay) {
    TempDir dir;
    CommonBookmarks b(dir.path);
    // Load runs before the folder is created, so it sees a missing file and only the save fails.
    b.Load();
    EditBookmarksModel editor(b);
    editor.Show();
    // A folder where the file should go: no rename can replace it, not even as root.
    ASSERT_EQ(::mkdir((dir.path + "Bookmarks.xml").c_str(), 0700), 0);
    editor.SetLines({"甲"});
    EXPECT_NE(editor.Ok(), "");
    // After a failure the model still counts as modified and keeps its lines, so the operator can
    // try again without retyping.
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(editor.Lines(), std::vector<std::string>{"甲"});
}

TEST(CommonBookmarks, CaptionGbkCannotHoldIsRefusedByName) {
    TempDir dir;
    CommonBookmarks b(dir.path);
    b.Load();
    EditBookmarksModel editor(b);
    editor.Show();
    // The escaped bytes are one four-byte UTF-8 character, which GBK has no code for.
    editor.SetLines({"好", "坏\xF0\x9F\x98\x80"});
    std::string message = editor.Ok();
    EXPECT_NE(message.find("\xF0\x9F\x98\x80"), std::string::npos);
    // The refusal covers the whole list: 好 alone would be fine, but it is not stored either.
    EXPECT_TRUE(b.DefaultCaptions().empty());
    EXPECT_TRUE(editor.Modified());
}

TEST(CommonBookmarks, FolderCaptionGbkCannotHoldIsNamedAndTheRestIsSaved) {
    TempDir dir;
    const std::string emoji = "收据\xF0\x9F\x98\x80";
    // The folder element is named Folder here and BookMark in the sync test; captions below either
    // one receive codes.
    WriteText(dir.path + "Bookmarks.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks><Default/><Folders><Folder text=\"甲\">"
              "<BookMark>" +
                  emoji + "</BookMark><BookMark>发票</BookMark></Folder></Folders></BookMarks>\n");
    CommonBookmarks b(dir.path);
    ASSERT_EQ(b.Load(), "");
    EditBookmarksModel editor(b);
    editor.Show();
    editor.SetLines({"封面"});
    ASSERT_EQ(editor.Ok(), "");
    // Unlike a bad line typed in the editor, a bad caption already in a folder does not block Ok.
    // It is named in the notice instead.
    EXPECT_NE(editor.Notice().find("“" + emoji + "”"), std::string::npos) << editor.Notice();
    EXPECT_FALSE(editor.Modified());
    CommonBookmarks again(dir.path);
    ASSERT_EQ(again.Load(), "");
    EXPECT_EQ(again.DefaultCaptions(), std::vector<std::string>{"封面"});
    // The default caption comes first, then the folder's; the one GBK cannot hold has no entry.
    EXPECT_EQ(Codes(again), (std::vector<std::pair<std::string, std::string>>{{"封面", BarcodeCodeOf("封面")},
                                                                              {"发票", BarcodeCodeOf("发票")}}));
    // A second OK goes through the same way.
    ASSERT_EQ(editor.Ok(), "");
    EXPECT_NE(editor.Notice(), "");
}

}  // namespace
}  // namespace docketeer::bookmarks
