// Program-wide copies of the paths, the connection and the signed-in user,
// kept only for the workspace start-up until its workspace object owns them.
// Store code never reads these: it is handed a ProgramPaths and a Connection.
#pragma once

#include <memory>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/sign_in.h"

namespace docketeer::database {

extern std::string AppDir;
extern std::string ArchiveRoot;
extern std::unique_ptr<Connection> DbConnection;
extern std::unique_ptr<Query> DbQuery;
extern std::string CurrentUser;

/// The globals as a ProgramPaths value.
ProgramPaths GlobalPaths();
std::string SettingsPath();
std::string DatabasePath();

/// Sets AppDir and ArchiveRoot from LoadProgramPaths.
void InitPaths(common::MessageSink& ui);

/// Creates DbConnection and DbQuery when they do not exist yet.
void CreateDatabaseObjects();
/// Frees DbQuery and closes and frees DbConnection.
void FreeDatabaseObjects();

/// SignIn on DbConnection with the global paths; sets CurrentUser.
SignInResult SignIn(const std::string& user, const std::string& password, common::MessageSink& ui);

/// DbConnection lists a user table of exactly this name (case-sensitive);
/// false while it is not connected.
bool TableExists(const std::string& name);

}  // namespace docketeer::database
