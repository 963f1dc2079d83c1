/*
 * Opens the archive database for a user, creating and upgrading it on the way. SignIn drives the
 * rest: it makes a missing file, opens the connection, checks the user, lets ADMIN create missing
 * system tables and finally runs UpgradeSchema. The order matters, because the upgrade reads
 * CONSTS and APP, and the seeded ADMIN row must exist before a sign-in on a database without USERS
 * can be checked. The connection carries the state from step to step and is closed again when the
 * user is refused or table creation fails.
 */
#include "docketeer/store/database/sign_in.h"

#include <strings.h>

#include <filesystem>
#include <vector>

#include "docketeer/store/database/password.h"

namespace docketeer::database {

namespace fs = std::filesystem;

namespace {

// The name must be spelled as in the create statement, because TableExists looks for exactly that
// name.
struct SystemTable {
    const char* name;
    const char* create;
};

// In creation order. CIPHER is wider than the other texts: it holds a salted
// hash, never a password.
const SystemTable kSystemTables[] = {
    {"APP", "CREATE TABLE APP(APPID INTEGER PRIMARY KEY, APPNAME CHAR(50), FIELDTYPE INTEGER, APPORDER INTEGER)"},
    {"BATCH",
     "CREATE TABLE BATCH(APPID INTEGER, BATCHID INTEGER PRIMARY KEY, BATCHNAME CHAR(50), BATCHORDER INTEGER, "
     "SCANNER CHAR(20) NULL, ARCHIVER CHAR(20) NULL, STATUS INTEGER, CDRLABEL CHAR(30) NULL)"},
    {"FIELDDEFINE",
     "CREATE TABLE FIELDDEFINE(APPID INTEGER , INNAME CHAR(10), OUTNAME CHAR(50), FIELDTYPE INTEGER, "
     "FIELDLENGTH INTEGER, ISREQUIRED INTEGER, FIELDORDER INTEGER, RecogModule INTEGER, RecogType INTEGER, "
     "FLeft INTEGER, FTop INTEGER, FRight INTEGER, FBottom INTEGER)"},
    {"USERS",
     "Create table USERS(USERNAME CHAR(20) PRIMARY KEY, CIPHER CHAR(128), DESCRIPTION CHAR(50), USERTYPE CHAR(20), "
     "STATUS INTEGER, IPADDR CHAR(20), COMPUTERNAME CHAR(20))"},
    {"AUTH",
     "Create table AUTH(APPID INTEGER, BATCHID INTEGER, USERNAME CHAR(20), INVISIBLE INTEGER, "
     "CONFIDELEVEL INTEGER NULL)"},
    {"CONFIDE", "Create table CONFIDE(ID INTEGER, NAME CHAR(20))"},
    {"CONSTS", "Create table CONSTS(FName CHAR(255), FString CHAR(255),FInt INTEGER,FDouble DOUBLE)"},
};

// Removes blanks only, not tabs or line ends. The test for npos keeps an all-blank text away from
// the length arithmetic below.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Ignores letter case. Equal sizes are required first, so comparing n.size() characters covers
// both names whole and a mere prefix does not match.
bool HasColumn(Connection& c, const std::string& table, const std::string& column) {
    for (const std::string& n : c.Columns(table))
        if (n.size() == column.size() && strncasecmp(n.c_str(), column.c_str(), n.size()) == 0) return true;
    return false;
}

bool HasFieldRow(Connection& c, int64_t typeId, const char* inName) {
    Query q(c);
    q.Open("SELECT 1 FROM FIELDDEFINE WHERE APPID=?1 AND INNAME=?2", {typeId, std::string(inName)});
    return !q.Eof();
}

bool UserAccepted(Connection& c, const std::string& user, const std::string& password) {
    try {
        Query q(c);
        q.Open("SELECT CIPHER FROM USERS WHERE USERNAME=?1", {user});
        // An unknown user and a wrong password both give false, so the caller shows one message
        // for the two.
        return !q.Eof() && PasswordMatches(q.FieldByName("CIPHER").AsTrimmed(), password);
    } catch (const DbError&) {
        return false;  // no USERS table: nobody can sign in
    }
}

// Creates the database file; false when neither the template copy nor an
// empty database could be made.
bool CreateDatabaseFile(const std::string& path, const std::string& appDir) {
    std::error_code ec;
    fs::create_directory(fs::path(path).parent_path(), ec);
    std::string tmpl = FindNoCase(appDir, "imaging.mdb");
    // Copy without replacing: a database that appeared meanwhile is kept.
    if (fs::is_regular_file(tmpl, ec) && fs::copy_file(tmpl, path, fs::copy_options::none, ec)) return true;
    // After a failed copy, a file at this path is neither overwritten nor opened; the caller
    // reports that creation failed.
    if (fs::exists(path, ec)) return false;
    try {
        Connection::CreateEmpty(path);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace

// The only variable part is an integer, so the text needs no quoting. The columns are named, so
// the statement fits the table with or without the recognition columns.
std::string FileNameFieldInsert(int64_t typeId) {
    return "insert into FIELDDEFINE(APPID,INNAME,OUTNAME,FIELDTYPE,FIELDLENGTH,ISREQUIRED,FIELDORDER) Values(" +
           std::to_string(typeId) + ",'ImageName','文件名称',0,200,1,-1)";
}

std::string SignInName(const std::string& userText) { return Trim(userText); }

void CreateMissingSystemTables(Connection& c, bool newDatabase) {
    for (const SystemTable& t : kSystemTables) {
        // Seed rows are written only together with their table, so an existing ADMIN or version
        // row is left alone and a repeated call on a complete database changes nothing.
        if (c.TableExists(t.name)) continue;
        c.Execute(t.create);
        if (std::string(t.name) == "USERS")
            c.Execute("INSERT INTO USERS VALUES('ADMIN', '', '', '系统管理员', 0, '', '')");
        // A new database starts at 4.10 and skips the upgrade. An older one that lacked CONSTS is
        // marked 4.0, so that UpgradeSchema then works on it.
        if (std::string(t.name) == "CONSTS")
            c.Execute("INSERT INTO CONSTS(FName, FString) VALUES('Version', ?1)",
                      {std::string(newDatabase ? kSchemaVersion : "4.0")});
    }
}

bool UpgradeSchema(Connection& c) {
    try {
        Query q(c);
        q.Open("Select FString from consts where fname = 'Version'");
        // Without a version row the database is only marked as current; no column or field row is
        // added.
        if (q.Eof()) {
            q.Close();
            c.Execute("INSERT INTO CONSTS(FName, FString) VALUES('Version', ?1)", {std::string(kSchemaVersion)});
            return true;
        }
        std::string version = Trim(q.Fields(0).AsString());
        // Closed before any table is altered: just one row was read, and an unfinished query could
        // still hold its table.
        q.Close();
        if (version != "4.0") return true;

        std::vector<int64_t> types;
        q.Open("Select APPID from App");
        for (; !q.Eof(); q.Next()) types.push_back(q.Fields(0).AsInteger());
        q.Close();

        // Columns, version and field rows change together. If a statement fails, the version stays
        // 4.0 and the next sign-in tries again.
        Transaction tx(c);
        // Only what is missing: a database file that existed but was empty
        // got its FIELDDEFINE table in the current layout just now.
        if (HasColumn(c, "FIELDDEFINE", "RecogModule")) {
            for (const char* col : {"RecogType", "FLeft", "FTop", "FRight", "FBottom"})
                if (!HasColumn(c, "FIELDDEFINE", col))
                    c.Execute(std::string("Alter Table FIELDDEFINE Add Column ") + col + " INTEGER");
        } else {
            c.Execute(
                "Alter Table FIELDDEFINE Add Column RecogModule INTEGER, RecogType INTEGER, FLeft INTEGER, "
                "FTop INTEGER, FRight INTEGER, FBottom INTEGER");
        }
        c.Execute("UPDATE CONSTS SET FString=?1 WHERE FName='Version'", {std::string(kSchemaVersion)});
        // The row checks keep a type that already has its ImageName or BZ field from getting a
        // second one.
        for (int64_t id : types) {
            if (!HasFieldRow(c, id, "ImageName")) c.Execute(FileNameFieldInsert(id));
            if (!HasFieldRow(c, id, "BZ"))
                c.Execute(
                    "insert into FIELDDEFINE(APPID,INNAME,OUTNAME,FIELDTYPE,FIELDLENGTH,ISREQUIRED,FIELDORDER) "
                    "Values(" +
                    std::to_string(id) + ",'BZ','备注',3,0,0,999)");
        }
        tx.Commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

SignInResult SignIn(Connection& c, const ProgramPaths& paths, const std::string& userText,
                    const std::string& passwordText, common::MessageSink& ui) {
    const std::string user = SignInName(userText);
    // Blanks around the password do not count: " x " and "x" are the same here.
    const std::string password = Trim(passwordText);

    std::error_code ec;
    std::string path = paths.DatabasePath();
    bool isNew = false;
    if (!fs::exists(path, ec)) {
        isNew = true;
        if (!CreateDatabaseFile(path, paths.appDir)) {
            ui.Info(kMsgCreateDbFailed);
            return SignInResult::CreateFailed;
        }
    }

    c.Close();
    try {
        c.Open(path);
    } catch (const DbError&) {
        ui.Info(kMsgConnectFailed);
        return SignInResult::ConnectFailed;
    }

    // This comparison is case-sensitive: "admin" does not take the path that creates tables.
    const bool admin = user == kAdminUser;
    bool checked = false;
    bool usersMissing = !c.TableExists("USERS");
    // ADMIN on a database without USERS cannot be checked yet, so the check waits until the table
    // is seeded. On an empty new database, ADMIN with no password passes over this block, gets the
    // tables, and then matches the empty CIPHER in the second check. Everyone else is checked
    // first, so a refused sign-in creates no tables.
    if (!(admin && usersMissing)) {
        if (!UserAccepted(c, user, password)) {
            c.Close();
            ui.Info(kMsgSignInRefused);
            return SignInResult::Refused;
        }
        checked = true;
    }
    if (admin) {
        try {
            CreateMissingSystemTables(c, isNew);
        } catch (const DbError&) {
            c.Close();
            return SignInResult::SchemaFailed;
        }
    }
    if (!checked && !UserAccepted(c, user, password)) {
        c.Close();
        ui.Info(kMsgSignInRefused);
        return SignInResult::Refused;
    }
    // The result is not used: a rolled-back upgrade still signs the user in, on the 4.0 layout.
    UpgradeSchema(c);
    return SignInResult::Ok;
}

}  // namespace docketeer::database
