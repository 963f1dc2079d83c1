// Opening the archive database: creation when missing, the sign-in check,
// the system tables with their seed rows, and the 4.0 -> 4.10 upgrade. The
// sign-in form calls SignIn; start-up calls it with "ADMIN" and no password.
#pragma once

#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/database/program_paths.h"

namespace docketeer::database {

inline constexpr const char* kAdminUser = "ADMIN";
inline constexpr const char* kSchemaVersion = "4.10";
inline constexpr const char* kMsgCreateDbFailed = "创建数据库错误！";
inline constexpr const char* kMsgConnectFailed = "连接数据库错误！";
inline constexpr const char* kMsgSignInRefused = "用户名或密码错误！";

/// The statement that inserts the file-name pseudo-field of a new type.
std::string FileNameFieldInsert(int64_t typeId);

enum class SignInResult { Ok, CreateFailed, ConnectFailed, Refused, SchemaFailed };

/// The user name as sign-in uses it: blanks around it removed.
std::string SignInName(const std::string& userText);

/// Signs `user` in on the archive of `paths.archiveRoot`: creates the
/// database when it is missing (from the program folder's template
/// "imaging.mdb" when present, never replacing an existing file), opens it on
/// `connection` (closing what it had open), checks the user, creates missing
/// system tables (user "ADMIN" only) and upgrades a 4.0 database. The user
/// name and password are looked up as values, never as SQL text. Anything
/// but Ok leaves the connection closed; the failures with a text of their
/// own are shown through `ui`.
SignInResult SignIn(Connection& connection, const ProgramPaths& paths, const std::string& user,
                    const std::string& password, common::MessageSink& ui);

/// Creates every missing system table with its seed rows; `newDatabase`
/// chooses the version written into a new CONSTS table. Throws DbError.
void CreateMissingSystemTables(Connection& c, bool newDatabase);
/// Brings a "4.0" database to "4.10" in one transaction; adds the version
/// row when there is none. Never throws; false when an upgrade rolled back.
bool UpgradeSchema(Connection& c);

}  // namespace docketeer::database
