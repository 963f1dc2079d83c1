/*
 * Tests the way from settings to an open database: LoadProgramPaths finds the program folder and
 * the archive root, and SignIn finds, makes or upgrades the database below that root and checks
 * the user. The fixture runs both steps in that order for each sign-in, with a recording sink in
 * place of message boxes, so a test prepares its files first and then reads the result, the boxes
 * and the connection. The environment and the working folder belong to the whole process and
 * outlive a test that changes them. The last test checks the password hashing alone.
 */
#include "docketeer/store/database/sign_in.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/database/password.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/tests/temp_archive.h"
#include "platform/ini/ini_file.h"

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
using docketeer::common::RecordingMessageSink;
using docketeer::testing::TempArchive;

const char* const kSystemTables[] = {"APP", "BATCH", "FIELDDEFINE", "USERS", "AUTH", "CONFIDE", "CONSTS"};

std::string One(db::Connection& c, const std::string& sql) {
    db::Query q(c);
    q.Open(sql);
    return q.Eof() ? "<none>" : q.Fields(0).AsTrimmed();
}

class SignInTest : public ::testing::Test {
protected:
    // Settings are read anew each time, so a file written just before counts. `c_` is used again
    // by the next call, also when it is still open from the last.
    db::SignInResult SignInAs(const std::string& user, const std::string& password = "") {
        paths_ = db::LoadProgramPaths(ui_);
        return db::SignIn(c_, paths_, user, password, ui_);
    }
    // A database file at the archive's place, filled by `build`.
    template <class F>
    void MakeDatabase(F build) {
        fs::create_directories(tmp_.rootDir + "data");
        db::Connection::CreateEmpty(tmp_.rootDir + "data/imaging.mdb");
        db::Connection c;
        c.Open(tmp_.rootDir + "data/imaging.mdb");
        build(c);
    }
    // Must stay the first member: it sets DOCKETEER_APPDIR before a path is loaded, and as members
    // are destroyed in reverse order its folders are removed after `c_` is gone.
    TempArchive tmp_;
    RecordingMessageSink ui_;
    db::ProgramPaths paths_;
    db::Connection c_;
};

TEST_F(SignInTest, PathsFollowSettings) {
    paths_ = db::LoadProgramPaths(ui_);
    EXPECT_EQ(paths_.appDir, tmp_.appDir);
    EXPECT_EQ(paths_.archiveRoot, tmp_.appDir);  // no settings file
    EXPECT_TRUE(fs::is_directory(tmp_.appDir + "temp"));

    // The settings file is found whatever its case; the root gets its "/".
    TempArchive::WriteFile(tmp_.appDir + "settings.ini",
                           "[system]\nrootpath=" + tmp_.rootDir.substr(0, tmp_.rootDir.size() - 1) + "\n");
    paths_ = db::LoadProgramPaths(ui_);
    EXPECT_EQ(paths_.archiveRoot, tmp_.rootDir);
    EXPECT_TRUE(fs::is_directory(tmp_.rootDir + "temp"));
    EXPECT_TRUE(ui_.boxes.empty());
}

// Without DOCKETEER_APPDIR the program folder is the user's data folder,
// made at the first start; never the executable's (build) folder.
TEST(ProgramDir, DefaultsToTheUsersDataFolder) {
    TempArchive tmp;
    const std::string home = tmp.rootDir + "home";
    const char* savedHome = std::getenv("HOME");
    // Copied before the setenv below, which may make the pointer from getenv invalid.
    const std::string oldHome = savedHome ? savedHome : "";
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string oldData = savedData ? savedData : "";
    ::setenv("HOME", home.c_str(), 1);
    const std::string xdg = tmp.rootDir + "xdg";
    struct Row {
        std::string appDirEnv;  // empty: unset
        std::string dataHome;   // empty: unset
        std::string want;
    };
    // The second row holds a relative XDG_DATA_HOME, which is passed over for the folder under
    // HOME; the last shows that DOCKETEER_APPDIR wins over both.
    const Row rows[] = {
        {"", "", home + "/.local/share/docketeer/"},
        {"", "relative/data", home + "/.local/share/docketeer/"},
        {"", xdg, xdg + "/docketeer/"},
        {tmp.appDir, xdg, tmp.appDir},
    };
    // Each row sets or unsets both variables, so nothing carries over from the row before or from
    // the constructor of `tmp`.
    for (const Row& r : rows) {
        if (!r.appDirEnv.empty())
            ::setenv("DOCKETEER_APPDIR", r.appDirEnv.c_str(), 1);
        else
            ::unsetenv("DOCKETEER_APPDIR");
        if (!r.dataHome.empty())
            ::setenv("XDG_DATA_HOME", r.dataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(db::ProgramDir(), r.want);
        EXPECT_TRUE(fs::is_directory(r.want)) << r.want;
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    if (savedData)
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// The root has one spelling whatever the settings write: absolute, single
// separators, no "." or ".." parts; one that cannot be made absolute stops
// the start.
TEST_F(SignInTest, TheRootHasOneSpelling) {
    const std::string root = tmp_.rootDir.substr(0, tmp_.rootDir.size() - 1);
    // The slash after the first folder, where the extra parts go in. For /tmp/t/root it is at 4,
    // and the spellings are /tmp//t/root//, /tmp/./t/root, /tmp/t/root/../root/., //tmp/t/root and
    // ../root, the last taken from the program folder beside the root.
    const size_t second = root.find('/', 1);
    for (const std::string& spelled : {root.substr(0, second) + "/" + root.substr(second) + "//",
                                       root.substr(0, second) + "/." + root.substr(second), root + "/../root/.",
                                       "/" + root, std::string("../root")}) {
        TempArchive::WriteFile(tmp_.appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=" + spelled + "\n");
        paths_ = db::LoadProgramPaths(ui_);
        EXPECT_EQ(paths_.archiveRoot, tmp_.rootDir) << spelled;
    }
    EXPECT_TRUE(ui_.boxes.empty());

    // A relative program folder while the working folder is gone.
    const fs::path cwd = fs::current_path();
    const fs::path gone = tmp_.base / "gone";
    fs::create_directories(gone);
    // Linux lets a process remove the folder it stands in. After that the working folder has no
    // path, so the relative "app" cannot be made absolute.
    fs::current_path(gone);
    fs::remove(gone);
    ::setenv("DOCKETEER_APPDIR", "app", 1);
    EXPECT_THROW(db::LoadProgramPaths(ui_), std::runtime_error);
    // The working folder is shared by all tests of the process, so it must not stay on a removed
    // one.
    fs::current_path(cwd);
}

// A relative ROOTPATH is taken from the folder that holds Settings.ini: the
// archive is the same wherever the program was started from, even from a
// folder that holds one of that name.
TEST_F(SignInTest, ARelativeRootIsFoundBesideTheSettingsWhereverTheProgramStarts) {
    fs::create_directories(tmp_.appDir + "arch");
    // A decoy: a root resolved from the working folder would land here in the first round, and in
    // the second find no arch at all.
    fs::create_directories(tmp_.base / "arch");
    TempArchive::WriteFile(tmp_.appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=arch\n");
    const fs::path cwd = fs::current_path();
    for (const fs::path& from : {tmp_.base, tmp_.base / "root"}) {
        fs::current_path(from);
        paths_ = db::LoadProgramPaths(ui_);
        EXPECT_EQ(paths_.archiveRoot, tmp_.appDir + "arch/") << "started from " << from;
    }
    fs::current_path(cwd);
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(SignInTest, MissingRootIsReportedAndKept) {
    std::string gone = tmp_.rootDir + "unplugged";
    TempArchive::WriteFile(tmp_.appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=" + gone + "\n");
    paths_ = db::LoadProgramPaths(ui_);
    // The program folder stands in for this run only; ROOTPATH in the file is left alone, so the
    // archive is found again once its folder is back.
    EXPECT_EQ(paths_.archiveRoot, tmp_.appDir);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
    EXPECT_EQ(ui_.boxes[0].text, db::MissingRootMessage(gone));
    EXPECT_EQ(platform::GetProfileString(tmp_.appDir + "Settings.ini", "SYSTEM", "ROOTPATH"), gone);
}

TEST_F(SignInTest, FreshArchiveWithAndWithoutTemplate) {
    for (bool withTemplate : {false, true}) {
        SCOPED_TRACE(withTemplate ? "template" : "empty");
        // The first round left a database here, and with one in place the second sign-in would not
        // take the template.
        fs::remove_all(tmp_.rootDir + "data");
        c_.Close();
        if (withTemplate) {
            db::Connection::CreateEmpty(tmp_.appDir + "imaging.mdb");
            db::Connection t;
            t.Open(tmp_.appDir + "imaging.mdb");
            t.Execute("CREATE TABLE MARK(A INTEGER)");
        }
        tmp_.UseRoot();
        ASSERT_EQ(SignInAs("ADMIN"), db::SignInResult::Ok);
        EXPECT_TRUE(ui_.boxes.empty());
        EXPECT_EQ(paths_.DatabasePath(), tmp_.rootDir + "data/imaging.mdb");
        db::Connection& c = c_;
        ASSERT_TRUE(c.Connected());
        for (const char* t : kSystemTables) EXPECT_TRUE(c.TableExists(t)) << t;
        // MARK exists only in the template, so it shows whether the new database was copied from
        // it. The template lacks the system tables, which the sign-in adds.
        EXPECT_EQ(c.TableExists("MARK"), withTemplate);
        EXPECT_EQ(One(c, "SELECT FString FROM CONSTS WHERE FName='Version'"), "4.10");
        EXPECT_EQ(One(c, "SELECT USERTYPE FROM USERS WHERE USERNAME='ADMIN'"), "系统管理员");
    }
}

TEST_F(SignInTest, ExistingDatabaseIsNeverReplaced) {
    tmp_.UseRoot();
    fs::create_directories(tmp_.rootDir + "DATA");  // another spelling of the data folder
    db::Connection::CreateEmpty(tmp_.rootDir + "DATA/imaging.mdb");
    {
        db::Connection c;
        c.Open(tmp_.rootDir + "DATA/imaging.mdb");
        c.Execute("CREATE TABLE KEEP(A INTEGER)");
    }
    db::Connection::CreateEmpty(tmp_.appDir + "imaging.mdb");  // a template beside the program
    ASSERT_EQ(SignInAs(" ADMIN "), db::SignInResult::Ok);
    EXPECT_TRUE(c_.TableExists("KEEP"));
    // A second folder in lower case would split the archive in two. The check needs a file system
    // that tells case apart, as DATA and data would otherwise be the same.
    EXPECT_FALSE(fs::exists(tmp_.rootDir + "data"));
    // The file existed, so it counts as a 4.0 database; its tables were only
    // made now, and the upgrade adds just what they lack.
    EXPECT_EQ(One(c_, "SELECT FString FROM CONSTS WHERE FName='Version'"), "4.10");
}

TEST_F(SignInTest, UsersAndPasswords) {
    tmp_.UseRoot();
    ASSERT_EQ(SignInAs("ADMIN"), db::SignInResult::Ok);
    c_.Execute("INSERT INTO USERS(USERNAME, CIPHER) VALUES('clerk', ?1)", {db::HashPassword("s3cret")});
    c_.Execute("INSERT INTO USERS(USERNAME, CIPHER) VALUES('plain', 's3cret')");
    c_.Execute("INSERT INTO USERS(USERNAME, CIPHER) VALUES(?1, ?2)", {std::string("O'Brien"), db::HashPassword("pw")});
    c_.Execute("DROP TABLE CONFIDE");

    struct Case {
        const char* user;
        const char* password;
        db::SignInResult want;
    };
    // The cases share one database and connection, and their order matters: the last one is
    // accepted, so `c_` is open for the table check after the loop. "CLERK" finds the user stored
    // as "clerk". "ADMIN" with "x" is refused because an empty CIPHER takes only the empty
    // password.
    for (const Case& k :
         {Case{"clerk", "s3cret", db::SignInResult::Ok}, Case{"CLERK", "s3cret", db::SignInResult::Ok},
          Case{"clerk", "wrong", db::SignInResult::Refused}, Case{"clerk", "", db::SignInResult::Refused},
          Case{"plain", "s3cret", db::SignInResult::Refused},  // never a clear-text compare
          Case{"nobody", "", db::SignInResult::Refused}, Case{"ADMIN", "x", db::SignInResult::Refused},
          // Names are values, never SQL: a quote is part of the name.
          Case{"O'Brien", "pw", db::SignInResult::Ok}, Case{"O'Brien", "", db::SignInResult::Refused},
          Case{"x' OR USERNAME='ADMIN", "", db::SignInResult::Refused},
          Case{"x' OR '1'='1", "x' OR '1'='1", db::SignInResult::Refused},
          Case{"ADMIN'--", "", db::SignInResult::Refused}, Case{"admin", "", db::SignInResult::Ok}}) {
        ui_.boxes.clear();
        EXPECT_EQ(SignInAs(k.user, k.password), k.want) << k.user << "/" << k.password;
        if (k.want == db::SignInResult::Refused) {
            // A refusal also closes a connection left open by an earlier case.
            EXPECT_FALSE(c_.Connected());
            ASSERT_EQ(ui_.boxes.size(), 1u);
            // One text for an unknown user and a wrong password, so the box does not tell which
            // names exist.
            EXPECT_EQ(ui_.boxes[0].text, db::kMsgSignInRefused);
            EXPECT_EQ(ui_.boxes[0].caption, "提示");
        }
    }
    // Only "ADMIN" exactly creates missing tables.
    EXPECT_FALSE(c_.TableExists("CONFIDE"));
    // The refused try as "ADMIN" with "x" left CONFIDE missing too; it takes an accepted one.
    ASSERT_EQ(SignInAs("ADMIN"), db::SignInResult::Ok);
    EXPECT_TRUE(c_.TableExists("CONFIDE"));
}

TEST_F(SignInTest, OldDatabaseIsUpgraded) {
    tmp_.UseRoot();
    // The layout before the upgrade: FIELDDEFINE lacks the columns listed below, there is no
    // CONSTS, and app 7 has neither fields nor an INFO table.
    MakeDatabase([](db::Connection& c) {
        c.Execute("CREATE TABLE APP(APPID INTEGER PRIMARY KEY, APPNAME CHAR(50), FIELDTYPE INTEGER, APPORDER INTEGER)");
        c.Execute(
            "CREATE TABLE FIELDDEFINE(APPID INTEGER , INNAME CHAR(10), OUTNAME CHAR(50), FIELDTYPE INTEGER, "
            "FIELDLENGTH INTEGER, ISREQUIRED INTEGER, FIELDORDER INTEGER)");
        c.Execute(
            "Create table USERS(USERNAME CHAR(20) PRIMARY KEY, CIPHER CHAR(20), DESCRIPTION CHAR(50), "
            "USERTYPE CHAR(20), STATUS INTEGER, IPADDR CHAR(20), COMPUTERNAME CHAR(20))");
        c.Execute("INSERT INTO USERS VALUES('ADMIN', '', '', '系统管理员', 0, '', '')");
        c.Execute("INSERT INTO APP VALUES(1, '合同', 0, 1)");
        c.Execute("INSERT INTO APP VALUES(7, '发票', 0, 2)");
        c.Execute("INSERT INTO FIELDDEFINE VALUES(1, 'F1', '编号', 0, 20, 0, 1)");
        c.Execute("CREATE TABLE INFO1(BATCHID INTEGER, IMAGEID INTEGER, F1 char(20), BZ memo)");
    });
    ASSERT_EQ(SignInAs("ADMIN"), db::SignInResult::Ok);
    db::Connection& c = c_;
    EXPECT_EQ(One(c, "SELECT FString FROM CONSTS WHERE FName='Version'"), "4.10");
    for (const char* col : {"RecogModule", "RecogType", "FLeft", "FTop", "FRight", "FBottom"})
        EXPECT_EQ(One(c, std::string("SELECT count(*) FROM pragma_table_info('FIELDDEFINE') WHERE name='") + col + "'"),
                  "1")
            << col;
    for (const char* id : {"1", "7"}) {
        EXPECT_EQ(One(c, std::string("SELECT OUTNAME FROM FIELDDEFINE WHERE APPID=") + id + " AND INNAME='ImageName'"),
                  "文件名称");
        EXPECT_EQ(One(c, std::string("SELECT FIELDORDER || '/' || FIELDTYPE || '/' || OUTNAME FROM FIELDDEFINE "
                                     "WHERE APPID=") +
                             id + " AND INNAME='BZ'"),
                  "999/3/备注");
    }
    // F1 from above plus ImageName and BZ for each of the two apps: 1 + 2 * 2.
    EXPECT_EQ(One(c, "SELECT count(*) FROM FIELDDEFINE"), "5");
    // A second sign-in changes nothing more.
    ASSERT_EQ(SignInAs("ADMIN"), db::SignInResult::Ok);
    // Adding the rows again would make it 9.
    EXPECT_EQ(One(c_, "SELECT count(*) FROM FIELDDEFINE"), "5");
}

TEST_F(SignInTest, UnusableDatabaseIsReported) {
    tmp_.UseRoot();
    fs::create_directories(tmp_.rootDir + "data");
    // The file exists, so it is opened and not replaced, but its bytes are no database.
    TempArchive::WriteFile(tmp_.rootDir + "data/imaging.mdb", std::string(2048, 'z'));
    EXPECT_EQ(SignInAs("ADMIN"), db::SignInResult::ConnectFailed);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "连接数据库错误！");
    EXPECT_FALSE(c_.Connected());

    // "data" taken by a plain file: the database cannot be made at all.
    fs::remove_all(tmp_.rootDir + "data");
    TempArchive::WriteFile(tmp_.rootDir + "data", "x");
    ui_.boxes.clear();
    EXPECT_EQ(SignInAs("ADMIN"), db::SignInResult::CreateFailed);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "创建数据库错误！");
}

TEST(PasswordTest, Sha256AndHashes) {
    auto hex = [](const std::string& s) {
        auto d = db::Sha256(s);
        return db::ToHex(d.data(), d.size());
    };
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 56 bytes, and with the 0x80 mark and the 8-byte length 65, so the padding needs a second
    // 64-byte block.
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    std::string h1 = db::HashPassword("pw"), h2 = db::HashPassword("pw");
    EXPECT_NE(h1, h2);  // salted
    EXPECT_EQ(h1.find("pw$"), std::string::npos);
    // The salt is kept inside the stored value, so nothing else is needed to check a password.
    EXPECT_TRUE(db::PasswordMatches(h1, "pw"));
    EXPECT_FALSE(db::PasswordMatches(h1, "pW"));
    // An empty stored value is matched by the empty password alone, which is how the ADMIN of a
    // new archive signs in.
    EXPECT_TRUE(db::PasswordMatches("", ""));
    EXPECT_FALSE(db::PasswordMatches("", "x"));
    EXPECT_FALSE(db::PasswordMatches("pw", "pw"));
    EXPECT_FALSE(db::PasswordMatches("pbkdf2-sha256$0$00$00", ""));
}

}  // namespace
