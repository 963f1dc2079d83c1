/*
 * Runs the catalogue against a real temporary archive and compares three things that must agree:
 * the tree, the database rows and the directories mirrored under Images and Thumbnail. The fixture
 * supplies the open connection, a loaded tree and a log of removed nodes. Many tests change rows
 * directly with SQL and then call LoadTree, which rebuilds the tree, so node pointers taken before
 * that call must not be used after it. Failures are provoked with triggers and with dropped,
 * renamed or altered tables, then checked for what was left untouched or which message was shown.
 */
#include "docketeer/store/archive/catalog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/archive/tests/archive_fixture.h"

namespace {

namespace fs = std::filesystem;
using docketeer::archive::NodeKind;
using docketeer::archive::TNodeData;
using docketeer::archive::TreeNode;
using docketeer::testing::ArchiveTest;

// Renders a subtree as text, two blanks per level, with id, order, field type and status in
// brackets when the node has a record. The root has none and prints bare. One string comparison
// thus checks structure, order and records together; folder 5 at depth 2 with order 1 gives four
// blanks and "F [5,1,-1,1]".
std::string Shape(const TreeNode* n, int depth = 0) {
    std::string s = std::string(static_cast<size_t>(depth) * 2, ' ') + n->Text();
    if (const TNodeData* d = n->Data())
        s += " [" + std::to_string(d->Id) + "," + std::to_string(d->Order) + "," + std::to_string(d->FieldType) + "," +
             std::to_string(d->Status) + "]";
    s += "\n";
    for (int i = 0; i < n->Count(); ++i) s += Shape(n->Item(i), depth + 1);
    return s;
}

using CatalogTest = ArchiveTest;

// Starts from an archive without types and checks what the first type, folder and file leave
// behind: generated names, ids counted from 1 within the parent, tables and directories.
TEST_F(CatalogTest, EmptyArchiveAndFirstItems) {
    ASSERT_NE(tree_.Root(), nullptr);
    EXPECT_EQ(Shape(tree_.Root()), "文件库\n");
    TreeNode* t1 = mgr_->NewFileType(true);
    TreeNode* t2 = mgr_->NewFileType(true);
    ASSERT_TRUE(t1 && t2);
    TreeNode* f = mgr_->NewFolder(t2, "", true);
    TreeNode* x = mgr_->NewFile(f, "", true, false);
    ASSERT_TRUE(f && x);
    // A type's record shows status -1 and a folder's shows field type -1. The same text is
    // compared again after a reload, so both ways of making a node must fill the record alike.
    const std::string want =
        "文件库\n  新建文件类型(1) [1,1,0,-1]\n  新建文件类型(2) [2,2,0,-1]\n    新建文件夹(1) [1,1,-1,1]\n"
        "      新建文件(1) [1,1,1,1]\n";
    EXPECT_EQ(Shape(tree_.Root()), want);
    EXPECT_EQ(NodeKind(x), 3);
    EXPECT_EQ(NodeKind(tree_.Root()), 0);
    EXPECT_EQ(NodeKind(nullptr), 0);
    // The three columns run together in one string: the name 文件名称, then length 200, then order -1.
    // A new type gets this definition without being asked.
    EXPECT_EQ(One("SELECT OUTNAME || FIELDLENGTH || FIELDORDER FROM FIELDDEFINE WHERE APPID=2 AND INNAME='ImageName'"),
              "文件名称200-1");
    // Table names are built from ids: INFO2 belongs to type 2, IMG2_1 to folder 1 of type 2. The
    // deletion tests rebuild these names the same way.
    EXPECT_TRUE(Db().TableExists("INFO2"));
    EXPECT_TRUE(Db().TableExists("IMG2_1"));
    EXPECT_TRUE(Dir("新建文件类型(2)/新建文件夹(1)/新建文件(1)"));
    // Another manager on the same archive finds the existing roots whatever their case.
    std::filesystem::rename(tmp_.rootDir + "Images", tmp_.rootDir + "IMAGES");
    docketeer::archive::Catalog other(tree_, Db(), ui_, tmp_.rootDir);
    EXPECT_EQ(other.ImagesRoot(), tmp_.rootDir + "IMAGES/");
    // Fails if the second catalogue made a fresh Images directory beside IMAGES, which would split
    // the pages between two roots. The check relies on a file system that tells the two spellings
    // apart.
    EXPECT_FALSE(fs::exists(tmp_.rootDir + "Images"));
    std::filesystem::rename(tmp_.rootDir + "IMAGES", tmp_.rootDir + "Images");
    // Nodes made now equal nodes loaded from the rows.
    mgr_->LoadTree("");
    EXPECT_EQ(Shape(tree_.Root()), want);
    // Five nodes counting the root. Absolute indexes run depth first: 0 root, 1 and 2 the types, 3
    // the folder, 4 the file.
    EXPECT_EQ(tree_.Count(), 5);
    EXPECT_EQ(tree_.AbsoluteIndex(tree_.NodeAt(4)), 4);
    EXPECT_EQ(tree_.NodeAt(3)->Text(), "新建文件夹(1)");
}

// Checks the name search alone, by filling BATCH directly, so the rows here have no file tables or
// directories behind them.
TEST_F(CatalogTest, UniqueNames) {
    TreeNode* type = mgr_->NewFileType(true);
    // The names are inserted exactly as given, which NewFolder would not do for a clash. Each id
    // is the highest so far plus one, with ifnull giving 1 for the first row.
    for (const char* n : {"N", "N(1)", "O'Brien", "ABC", "50%_x", "50%_x(1)"})
        Db().Execute(
            "INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) "
            "SELECT 1, ifnull(max(BATCHID),0)+1, ?1, 1, 1 FROM BATCH",
            {std::string(n)});
    // Belongs to type 99, so the filter on APPID must keep it from blocking "free" in the type
    // under test.
    Db().Execute("INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(99, 99, 'free', 1, 1)");
    struct Case {
        const char* base;
        bool tryBase;
        const char* current;
        const char* want;
    };
    // For base N with current name N(2) and the base not tried, N(1) is taken by another row,
    // while N(2) is the row's own name and therefore accepted. The last case, 5__, would match
    // 50%_x if read as a prefix pattern; as plain text it is free.
    const Case cases[] = {
        {"free", true, "", "free"},                                            // only the folders of this type count
        {"N", true, "", "N(2)"},                                               // N and N(1) taken
        {"N", false, "", "N(2)"},        {"free", false, "", "free(1)"},       // the bare base is not tried
        {"N", true, "N", "N"},                                                 // a rename keeping its own name
        {"N", false, "N(2)", "N(2)"},    {"O'Brien", true, "", "O'Brien(1)"},  // quotes are looked up as typed
        {"abc", true, "", "abc(1)"},                                           // case-only differences clash
        {"50%_x", true, "", "50%_x(2)"},                                       // pattern characters are plain text
        {"5__", true, "", "5__"},
    };
    for (const Case& c : cases) {
        // A marker value, so that a call which returns true without writing a name shows up in the
        // comparison.
        std::string out = "unchanged";
        ASSERT_TRUE(mgr_->MakeUniqueName(c.base, "BATCH", "BATCHNAME", "APPID", std::to_string(type->Data()->Id),
                                         c.tryBase, c.current, out));
        EXPECT_EQ(out, c.want) << c.base << " current=" << c.current;
    }
    // A table that does not exist, or a table name carrying extra SQL, makes the search return
    // false and leaves the output string as it was.
    std::string out = "unchanged";
    EXPECT_FALSE(mgr_->MakeUniqueName("x", "NOTABLE", "NAME", "", "", true, "", out));
    EXPECT_FALSE(mgr_->MakeUniqueName("x", "APP; DROP TABLE APP", "APPNAME", "", "", true, "", out));
    EXPECT_EQ(out, "unchanged");
}

TEST_F(CatalogTest, FolderAndFileNames) {
    TreeNode* t1 = mgr_->NewFileType(true);
    TreeNode* t2 = mgr_->NewFileType(true);
    // Names need to be unique only among siblings: the second and third N in t1 become N(1) and
    // N(2), while t2 still takes a plain N.
    ASSERT_EQ(mgr_->NewFolder(t1, "N", true)->Text(), "N");
    ASSERT_EQ(mgr_->NewFolder(t1, "N", true)->Text(), "N(1)");
    EXPECT_EQ(mgr_->NewFolder(t1, "N", true)->Text(), "N(2)");
    EXPECT_EQ(mgr_->NewFolder(t2, "N", true)->Text(), "N");
    TreeNode* q = mgr_->NewFolder(t2, "O'Brien", true);
    EXPECT_EQ(q->Text(), "O'Brien");
    EXPECT_EQ(One("SELECT BATCHNAME FROM BATCH WHERE BATCHID=?1", {int64_t{q->Data()->Id}}), "O'Brien");
    // q is itself a folder, so the new folder goes into q's type, t2. The caller gets that type
    // back because no node was wanted.
    EXPECT_EQ(mgr_->NewFolder(q, "", false), t2);  // without a node: the type
    // Neither the root nor null leads to a type that could hold the folder, so nothing is made.
    EXPECT_EQ(mgr_->NewFolder(tree_.Root(), "x", true), nullptr);
    EXPECT_EQ(mgr_->NewFolder(nullptr, "x", true), nullptr);

    TreeNode* f = mgr_->NewFolder(t1, "", true);
    // Names that can never be directories of the archive.
    const char* bad[] = {"a/b", "a\\b", "c:", "*", "wh?", "<x>", "p|q", ".", "..", "tab\there", "nl\n", "   "};
    // Collected in order, because the replacement names checked below depend on how many bad names
    // came before.
    std::vector<std::string> got;
    for (const char* n : bad) {
        TreeNode* x = mgr_->NewFile(f, n, true, true);
        ASSERT_NE(x, nullptr) << n;
        got.push_back(x->Text());
    }
    // All twelve names get the same replacement, made unique in the usual way: the first stays
    // bare, the second gets (1), the twelfth (11). A name of blanks counts as bad, unlike an empty
    // one, which asks for the default name.
    EXPECT_EQ(got[0], "非法字符");
    EXPECT_EQ(got[1], "非法字符(1)");
    EXPECT_EQ(got.back(), "非法字符(11)");
    // The bare replacement is free again here, because the twelve used above are files in f and
    // this is a folder of t1.
    EXPECT_EQ(mgr_->NewFolder(t1, "../escape", true)->Text(), "非法字符");
    for (const auto& e : fs::recursive_directory_iterator(tmp_.rootDir))
        EXPECT_EQ(e.path().string().find(".."), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(tmp_.rootDir + "escape"));

    // Trailing blanks would be lost when the name is read back.
    EXPECT_EQ(mgr_->NewFile(f, "Doc  ", true, true)->Text(), "Doc");
    EXPECT_EQ(mgr_->NewFile(f, "Doc", true, true)->Text(), "Doc(1)");
    EXPECT_EQ(mgr_->NewFile(f, "Fresh", true, false)->Text(), "Fresh(1)");  // free name not kept
    TreeNode* viaFile = mgr_->NewFile(f->Item(0), "", true, false);         // a file stands for its folder
    // f->Item(0) is a file, yet the new node lands beside it under f, not below it.
    EXPECT_EQ(viaFile->Parent(), f);
    EXPECT_EQ(viaFile->Text(), "新建文件(1)");
    // With no node wanted, the result is the parent folder, just as NewFolder returns the type.
    EXPECT_EQ(mgr_->NewFile(f, "x", false, false), f);
    // A type cannot hold a file directly; unlike a file passed as parent, it does not settle which
    // folder is meant.
    EXPECT_EQ(mgr_->NewFile(t1, "x", true, false), nullptr);
    // One character over the CHAR(50) of IMAGENAME. The call is refused; the name is not cut to
    // fit.
    EXPECT_EQ(mgr_->NewFile(f, std::string(51, 'x'), true, false), nullptr);  // longer than the column
    EXPECT_TRUE(Dir(t1->Text() + "/" + f->Text() + "/Doc"));
}

// The status list filters folders, and an empty list loads every status. Five folders, S0 to S4,
// carry the status in their name so that the result reads directly.
TEST_F(CatalogTest, LoadTreeByStatus) {
    TreeNode* t = mgr_->NewFileType(true);
    for (int s = 0; s < 5; ++s) {
        TreeNode* f = mgr_->NewFolder(t, "S" + std::to_string(s), true);
        // NewFolder gives each folder status 1, so the wanted value is written afterwards. BATCHID
        // alone is enough to find the row because there is one type here.
        Db().Execute("UPDATE BATCH SET STATUS=?1 WHERE BATCHID=?2", {int64_t{s}, int64_t{f->Data()->Id}});
        mgr_->NewFile(f, "", true, false);
    }
    // An order of 100 puts S1 behind the others although it was made second, which is why "1,3"
    // gives "S3 S1".
    Db().Execute("UPDATE BATCH SET BATCHORDER=100 WHERE BATCHNAME='S1'");  // order column decides
    struct Case {
        const char* list;
        const char* want;
    };
    // In the last case the entry "2;DROP TABLE APP" is not a number and is dropped whole, so S2
    // does not load either; the 0 after the comma still counts.
    for (const Case& c :
         {Case{"1,3", "S3 S1"}, Case{"", "S0 S2 S3 S4 S1"}, Case{"4", "S4"}, Case{"2;DROP TABLE APP,0", "S0"}}) {
        mgr_->LoadTree(c.list);
        TreeNode* type = tree_.Root()->Item(0);
        std::string names;
        for (int i = 0; i < type->Count(); ++i) {
            names += (i ? " " : "") + type->Item(i)->Text();
            // The folder's file loads along with it, whichever status let the folder in.
            EXPECT_EQ(type->Item(i)->Count(), 1);
        }
        EXPECT_EQ(names, c.want) << c.list;
    }
    // Proves that the text in the last list never ran as SQL.
    EXPECT_TRUE(Db().TableExists("APP"));
    // The last list loaded S0 alone, so the first folder must show the status 0 written above and
    // not the initial 1.
    EXPECT_EQ(tree_.Root()->Item(0)->Item(0)->Data()->Status, 0);

    // A failed type query leaves the root alone and says so.
    Db().Execute("ALTER TABLE APP RENAME TO APP_AWAY");
    mgr_->LoadTree("");
    EXPECT_EQ(Shape(tree_.Root()), "文件库\n");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "查询资料夹数据库错误");
    EXPECT_EQ(ui_.boxes[0].caption, "提示");
}

TEST_F(CatalogTest, FindAndNodeDir) {
    TreeNode* t = mgr_->NewFileType(true);
    TreeNode* f = mgr_->NewFolder(t, "F", true);
    TreeNode* x = mgr_->NewFile(f, "X", true, true);
    mgr_->NewFile(f, "Y", true, true);
    const std::string rel = t->Text() + "/F/X";
    EXPECT_EQ(mgr_->FindNodeByPath(rel), x);
    // Doubled separators, backslashes and a trailing separator are all accepted, so the path
    // splits into the same three names.
    EXPECT_EQ(mgr_->FindNodeByPath(t->Text() + "//F\\\\X\\"), x);
    // One unknown name on the way ends the search, even if a later name would exist elsewhere.
    EXPECT_EQ(mgr_->FindNodeByPath(t->Text() + "/G/X"), nullptr);
    // The path has to name all three levels; one that stops at a folder finds nothing.
    EXPECT_EQ(mgr_->FindNodeByPath(t->Text() + "/F"), nullptr);
    EXPECT_EQ(mgr_->FindChildByName(f, "x"), nullptr);  // exact
    EXPECT_EQ(mgr_->FindChildById(f, x->Data()->Id), x);
    EXPECT_EQ(mgr_->NodeDir(x, false), rel);
    EXPECT_EQ(mgr_->NodeDir(x, true), tmp_.rootDir + "Images/" + rel);
    // The root adds no name of its own: the relative path is empty, and the full one is the images
    // root with its slash.
    EXPECT_EQ(mgr_->NodeDir(tree_.Root(), false), "");
    EXPECT_EQ(mgr_->NodeDir(tree_.Root(), true), tmp_.rootDir + "Images/");
    // Below an anchor node its kept directory is used.
    EXPECT_EQ(mgr_->NodeDir(x, false, f, "cached/F"), "cached/F/X");
    // A null node and the anchor itself both give the kept directory as it is; for x only the part
    // below the anchor, "/X", is added to it.
    EXPECT_EQ(mgr_->NodeDir(nullptr, false, f, "cached/F"), "cached/F");
    EXPECT_EQ(mgr_->NodeDir(f, true, f, "cached/F"), tmp_.rootDir + "Images/cached/F");
}

TEST_F(CatalogTest, DeleteFileWithRowsDirectoriesAndList) {
    TreeNode* t = mgr_->NewFileType(true);
    TreeNode* f = mgr_->NewFolder(t, "F", true);
    TreeNode* a = mgr_->NewFile(f, "A", true, true);
    TreeNode* b = mgr_->NewFile(f, "B", true, true);
    // The ids are copied now because deleting B also destroys its node, and the checks below still
    // need them.
    const int32_t tid = t->Data()->Id, fid = f->Data()->Id, bid = b->Data()->Id;
    // An index row for B, first to give the trigger something to stop, later to show that the row
    // goes with the file.
    Db().Execute("INSERT INTO INFO" + std::to_string(tid) + " VALUES(?1, ?2)", {int64_t{fid}, int64_t{bid}});
    docketeer::testing::TempArchive::WriteFile(mgr_->NodeDir(b, true) + "/P0000001.tif", "page");

    // A clean-up statement that fails keeps everything as it was.
    Db().Execute("CREATE TRIGGER keep BEFORE DELETE ON INFO" + std::to_string(tid) +
                 " BEGIN SELECT RAISE(ABORT, 'no'); END");
    // The failed delete on the index values has to hold back everything else: B keeps its row, its
    // page file and its node, and the observer hears of no removal.
    EXPECT_FALSE(mgr_->DeleteFile(tid, fid, bid, b, true));
    // B was the second file made in this folder, so its id is 2.
    EXPECT_EQ(One("SELECT IMAGENAME FROM IMG" + std::to_string(tid) + "_" + std::to_string(fid) + " WHERE IMAGEID=2"),
              "B");
    EXPECT_TRUE(fs::exists(mgr_->NodeDir(b, true) + "/P0000001.tif"));
    EXPECT_EQ(f->Count(), 2);
    EXPECT_TRUE(removals_.removed.empty());
    Db().Execute("DROP TRIGGER keep");

    EXPECT_TRUE(mgr_->DeleteFile(tid, fid, bid, nullptr, true));  // found by its ids
    EXPECT_EQ(f->Count(), 1);
    EXPECT_TRUE(NoDir(t->Text() + "/F/B"));
    EXPECT_EQ(removals_.removed, std::vector<std::string>{t->Text() + "/F/B"});
    EXPECT_EQ(One("SELECT count(*) FROM INFO" + std::to_string(tid)), "0");
    // The next file takes the free id and inherits nothing.
    TreeNode* c = mgr_->NewFile(f, "C", true, true);
    // A still holds id 1, so C gets 2 again. Had the index row of B survived, C would now show B's
    // values.
    EXPECT_EQ(c->Data()->Id, bid);

    // Without removing the node: rows and directory go, the node stays.
    EXPECT_TRUE(mgr_->DeleteFile(tid, fid, a->Data()->Id, a, false));
    // A's node was kept and C was added, which makes two. The observer's log stays at one entry
    // because no node was removed.
    EXPECT_EQ(f->Count(), 2);
    EXPECT_TRUE(NoDir(t->Text() + "/F/A"));
    EXPECT_EQ(removals_.removed.size(), 1u);
}

// A file found by its directory's names in the database, with or without a
// loaded tree; a directory no row names any more goes too, and again is no
// fault.
TEST_F(CatalogTest, DeleteFileAtFindsTheFileByItsNames) {
    TreeNode* t = mgr_->NewFileType(true);
    TreeNode* f = mgr_->NewFolder(t, "F", true);
    mgr_->NewFile(f, "A", true, true);
    TreeNode* b = mgr_->NewFile(f, "B", true, true);
    // These strings are built while the nodes exist; after the tree is cleared, t, f and b can no
    // longer be asked.
    const std::string type = t->Text(),
                      table = "IMG" + std::to_string(t->Data()->Id) + "_" + std::to_string(f->Data()->Id);
    const std::string bookmarks = mgr_->NodeDir(b, true) + "/bookmark.dat";
    docketeer::testing::TempArchive::WriteFile(bookmarks, "marks");

    tree_.Clear();  // as at start, before the tree loads
    EXPECT_TRUE(mgr_->DeleteFileAt(type + "/F/B"));
    // Only B's row may go. A shares the table and must keep its own.
    EXPECT_EQ(One("SELECT count(*) FROM " + table + " WHERE IMAGENAME='B'"), "0");
    EXPECT_EQ(One("SELECT count(*) FROM " + table + " WHERE IMAGENAME='A'"), "1");
    EXPECT_TRUE(NoDir(type + "/F/B"));

    mgr_->LoadTree("0,1,2,3,4,5,6");
    EXPECT_EQ(mgr_->FindNodeByPath(type + "/F/B"), nullptr);
    docketeer::testing::TempArchive::WriteFile(bookmarks, "marks");  // its row went, its directory stayed
    EXPECT_TRUE(mgr_->DeleteFileAt(type + "/F/B"));
    EXPECT_TRUE(NoDir(type + "/F/B"));
    EXPECT_TRUE(mgr_->DeleteFileAt(type + "/F/B"));

    // With the tree loaded its node goes too.
    EXPECT_TRUE(mgr_->DeleteFileAt(type + "/F/A"));
    // The lookup returns null only if the node has left the tree, since it walks nodes and not
    // rows.
    EXPECT_EQ(mgr_->FindNodeByPath(type + "/F/A"), nullptr);
    EXPECT_EQ(One("SELECT count(*) FROM " + table), "0");
    EXPECT_TRUE(NoDir(type + "/F/A"));
}

// Deletes a folder and then a whole type, each taking with it everything below. The table names
// are built first, because they need ids from nodes that are about to go.
TEST_F(CatalogTest, DeleteFolderAndType) {
    TreeNode* t = mgr_->NewFileType(true);
    TreeNode* f = mgr_->NewFolder(t, "F", true);
    mgr_->NewFile(f, "A", true, true);
    const int32_t tid = t->Data()->Id, fid = f->Data()->Id;
    const std::string img = "IMG" + std::to_string(tid) + "_" + std::to_string(fid);
    const std::string info = "INFO" + std::to_string(tid);
    // An index row for file 1, so that the trigger below fires when the folder is deleted.
    Db().Execute("INSERT INTO " + info + " VALUES(?1, 1)", {int64_t{fid}});

    Db().Execute("CREATE TRIGGER keep BEFORE DELETE ON " + info + " BEGIN SELECT RAISE(ABORT, 'no'); END");
    // A failure in the index values must leave the folder whole, including its file table, its
    // BATCH row and both directories.
    EXPECT_FALSE(mgr_->DeleteFolder(tid, fid, f, true));
    EXPECT_TRUE(Db().TableExists(img));
    EXPECT_EQ(One("SELECT count(*) FROM BATCH"), "1");
    EXPECT_TRUE(Dir(t->Text() + "/F/A"));
    Db().Execute("DROP TRIGGER keep");

    EXPECT_TRUE(mgr_->DeleteFolder(tid, fid, f, true));
    EXPECT_FALSE(Db().TableExists(img));
    EXPECT_EQ(One("SELECT count(*) FROM BATCH"), "0");
    EXPECT_EQ(One("SELECT count(*) FROM " + info), "0");
    EXPECT_TRUE(NoDir(t->Text() + "/F"));
    EXPECT_EQ(t->Count(), 0);
    // The log holds F alone: file A below it went too, but is not reported separately.
    EXPECT_EQ(removals_.removed, std::vector<std::string>{t->Text() + "/F"});
    // The freed id is usable again.
    TreeNode* again = mgr_->NewFolder(t, "", true);
    ASSERT_NE(again, nullptr);
    // The same id means the same IMG table name, so this works only because the old table was
    // dropped.
    EXPECT_EQ(again->Data()->Id, fid);

    mgr_->NewFile(again, "", true, false);
    // No node is passed, so the type is found by its id, as with files. A folder with a file is
    // still in it, to show that the deletion reaches all levels.
    EXPECT_TRUE(mgr_->DeleteFileType(tid, nullptr, true));
    EXPECT_EQ(tree_.Root()->Count(), 0);
    EXPECT_EQ(removals_.removed.back(), "新建文件类型(1)");
    for (const char* table : {"APP", "BATCH"}) EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table), "0");
    // The definition rows made with the type go as well, so a later type that reuses the id does
    // not inherit them.
    EXPECT_EQ(One("SELECT count(*) FROM FIELDDEFINE"), "0");
    EXPECT_FALSE(Db().TableExists(info));
    EXPECT_FALSE(Db().TableExists("IMG" + std::to_string(tid) + "_" + std::to_string(fid)));
    EXPECT_TRUE(NoDir("新建文件类型(1)"));
    EXPECT_NE(mgr_->NewFileType(true), nullptr);

    // Never outside the images root, whatever an old database holds.
    EXPECT_FALSE(mgr_->DeleteDir(mgr_->ImagesRoot() + ".."));
    EXPECT_FALSE(mgr_->DeleteDir(mgr_->ImagesRoot()));
    EXPECT_FALSE(mgr_->DeleteDir(tmp_.rootDir + "data"));
    EXPECT_TRUE(fs::exists(tmp_.rootDir + "data/imaging.mdb"));
}

}  // namespace

namespace {

// A name from the database that is no directory of its own (blank, "..",
// with a "/") never costs another node its pages.
TEST_F(CatalogTest, DeletingANodeWithAnUnusableNameKeepsOtherNodesPages) {
    struct Case {
        const char* what;
        const char* name;
    };
    // Joined to the parent's path, an empty folder name would mean the type's own directory, ".."
    // the directory above it, and "F/X" the directory of the file to be kept. For a file, "." and
    // "X/.." would both lead to folder F.
    for (const Case& c : {Case{"folder", "   "}, Case{"folder", ""}, Case{"folder", ".."}, Case{"folder", "F/X"},
                          Case{"file", "  "}, Case{"file", "."}, Case{"file", "X/.."}}) {
        SCOPED_TRACE(std::string(c.what) + " '" + c.name + "'");
        TreeNode* t = mgr_->NewFileType(true);
        TreeNode* f = mgr_->NewFolder(t, "F", true);
        TreeNode* x = mgr_->NewFile(f, "X", true, true);
        const std::string page = mgr_->NodeDir(x, true) + "/P0000001.tif";
        docketeer::testing::TempArchive::WriteFile(page, "page of X");
        const int32_t tid = t->Data()->Id, fid = f->Data()->Id;
        const std::string keptDir = t->Text() + "/F/X";
        const bool folder = std::string(c.what) == "folder";
        // Made under a usable name first, because the catalogue would replace a bad one; the
        // UPDATE below then puts the bad name into the row.
        TreeNode* odd = folder ? mgr_->NewFolder(t, "odd", true) : mgr_->NewFile(f, "odd", true, true);
        const int32_t oddId = odd->Data()->Id;
        if (folder)
            Db().Execute("UPDATE BATCH SET BATCHNAME=?1 WHERE BATCHID=?2", {std::string(c.name), int64_t{oddId}});
        else
            Db().Execute(
                "UPDATE IMG" + std::to_string(tid) + "_" + std::to_string(fid) + " SET IMAGENAME=?1 WHERE IMAGEID=?2",
                {std::string(c.name), int64_t{oddId}});
        mgr_->LoadTree("");  // the nodes above are gone now
        // The deletion reports success although the name matches no directory of its own; the rows
        // alone are removed.
        EXPECT_TRUE(folder ? mgr_->DeleteFolder(tid, oddId, nullptr, true)
                           : mgr_->DeleteFile(tid, fid, oddId, nullptr, true));
        EXPECT_EQ(platform::testing::ReadText(page), "page of X");
        EXPECT_TRUE(Dir(keptDir));
        // The rows are gone all the same.
        EXPECT_EQ(One(folder ? "SELECT count(*) FROM BATCH WHERE BATCHID=" + std::to_string(oddId)
                             : "SELECT count(*) FROM IMG" + std::to_string(tid) + "_" + std::to_string(fid) +
                                   " WHERE IMAGEID=" + std::to_string(oddId)),
                  "0");
        // Clears the type so that the next case starts from an empty archive; a leftover would
        // disturb the cases after it, so the test stops here on failure.
        ASSERT_TRUE(mgr_->DeleteFileType(tid, nullptr, true));
    }
    // One unusable part is enough to refuse a path that starts with the root: an empty part in the
    // first, a blank part and ".." in the second.
    EXPECT_FALSE(docketeer::archive::IsBelowRoot("/r/", "/r/T//"));
    EXPECT_FALSE(docketeer::archive::IsBelowRoot("/r/", "/r/T/ /../"));
    EXPECT_TRUE(docketeer::archive::IsBelowRoot("/r/", "/r/T/F/"));
}

// Children come in the order of their order column, whatever their ids, and
// keep id and order in their records.
TEST_F(CatalogTest, LoadTreeOrdersByTheOrderColumns) {
    // The order is 10 minus the id, so ids 1, 2, 3 get orders 9, 8, 7 and must come out reversed
    // as T3, T2, T1.
    for (int id : {1, 2, 3})
        Db().Execute("INSERT INTO APP(APPID, APPNAME, APPORDER, FIELDTYPE) VALUES(?1, ?2, ?3, 0)",
                     {int64_t{id}, "T" + std::to_string(id), int64_t{10 - id}});
    Db().Execute("INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(2, 5, 'F', 1, 1)");
    // Folder 5 of type 2 was inserted by SQL, so its file table has to be made by hand under the
    // name the catalogue looks for.
    Db().Execute("CREATE TABLE IMG2_5 (IMAGEID INTEGER PRIMARY KEY, IMAGENAME CHAR(50), IMAGEORDER INTEGER)");
    // Orders 30, 10 and 20 give x2, x3, x1, which matches neither the order of ids nor its
    // reverse.
    for (auto [id, order] : {std::pair{1, 30}, {2, 10}, {3, 20}})
        Db().Execute("INSERT INTO IMG2_5 VALUES(?1, ?2, ?3)", {int64_t{id}, "x" + std::to_string(id), int64_t{order}});
    mgr_->LoadTree("");
    EXPECT_EQ(Shape(tree_.Root()),
              "文件库\n  T3 [3,7,0,-1]\n  T2 [2,8,0,-1]\n    F [5,1,-1,1]\n      x2 [2,10,1,1]\n"
              "      x3 [3,20,1,1]\n      x1 [1,30,1,1]\n  T1 [1,9,0,-1]\n");
}

// One folder table that cannot be read costs that folder its files, with one
// message naming it; every later folder still loads.
TEST_F(CatalogTest, LoadTreeSkipsAFolderWhoseTableFails) {
    TreeNode* t = mgr_->NewFileType(true);
    for (const char* n : {"A", "B", "C"}) mgr_->NewFile(mgr_->NewFolder(t, n, true), "doc", true, true);
    // Item(1) is folder B, the middle one, so a load that stopped at the failure would show up as
    // C missing its file.
    Db().Execute("DROP TABLE IMG" + std::to_string(t->Data()->Id) + "_" + std::to_string(t->Item(1)->Data()->Id));
    mgr_->LoadTree("");
    TreeNode* type = tree_.Root()->Item(0);
    ASSERT_EQ(type->Count(), 3);
    EXPECT_EQ(type->Item(0)->Count(), 1);
    // B itself still appears, since its BATCH row is readable; only its files are missing.
    EXPECT_EQ(type->Item(1)->Count(), 0);
    EXPECT_EQ(type->Item(2)->Count(), 1);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("“B”"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(ui_.boxes[0].caption, "提示");
}

// A type row that cannot be read fails the load as a query that cannot be
// opened does: its message, the root alone, and the tree out of its update
// so that later changes show.
TEST_F(CatalogTest, LoadTreeWithAnUnreadableTypeRowSaysSoAndEndsTheUpdate) {
    mgr_->NewFolder(mgr_->NewFileType(true), "F", true);
    // The type's row stays in APP but lacks a column that its record needs.
    Db().Execute("ALTER TABLE APP DROP COLUMN FIELDTYPE");
    // Counts what the tree reports. Each BeginReset raises open and each EndReset lowers it, so 0
    // after the load means that every reset begun was also ended.
    struct Changes : docketeer::archive::TreeObserver {
        void BeginInsert(TreeNode*, int) override { ++inserts; }
        void EndInsert() override {}
        void BeginRemove(TreeNode*, int) override {}
        void EndRemove() override {}
        void BeginReset() override { ++open; }
        void EndReset() override { --open; }
        void TextChanged(TreeNode*) override {}
        int inserts = 0, open = 0;
    } changes;
    // Set only now, so that the nodes made during the setup are not counted.
    tree_.SetObserver(&changes);
    mgr_->LoadTree("");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "查询资料夹数据库错误");
    EXPECT_EQ(ui_.boxes[0].caption, "提示");
    EXPECT_EQ(Shape(tree_.Root()), "文件库\n");
    EXPECT_EQ(changes.open, 0);
    tree_.AddChild(tree_.Root(), "later", 1, TNodeData{});
    // Exactly one: this insert was reported, and the failed load reported none of its own.
    EXPECT_EQ(changes.inserts, 1);
    // The observer is a local object and the tree outlives this function, so it has to be detached
    // before it goes.
    tree_.SetObserver(nullptr);
}

}  // namespace
