/*
 * Holds the start-up's shared state: the paths, one connection, one query on it and the user name.
 * InitPaths has to run first, because SettingsPath, DatabasePath and SignIn rebuild a ProgramPaths
 * from the path globals on each call. SignIn creates the connection and query on demand.
 */
#include "docketeer/store/database/globals.h"

namespace docketeer::database {

std::string AppDir;
std::string ArchiveRoot;
std::unique_ptr<Connection> DbConnection;
std::unique_ptr<Query> DbQuery;
std::string CurrentUser;

ProgramPaths GlobalPaths() { return ProgramPaths{AppDir, ArchiveRoot}; }

std::string SettingsPath() { return GlobalPaths().SettingsPath(); }

std::string DatabasePath() { return GlobalPaths().DatabasePath(); }

void InitPaths(common::MessageSink& ui) {
    AppDir.clear();
    ArchiveRoot.clear();
    ProgramPaths paths = LoadProgramPaths(ui);
    AppDir = paths.appDir;
    ArchiveRoot = paths.archiveRoot;
}

void CreateDatabaseObjects() {
    if (!DbConnection) DbConnection = std::make_unique<Connection>();
    if (!DbQuery) DbQuery = std::make_unique<Query>(*DbConnection);
}

void FreeDatabaseObjects() {
    // The query goes first: it keeps a pointer to the connection, and its destructor closes its
    // statement while that connection still exists.
    DbQuery.reset();
    if (DbConnection) DbConnection->Close();
    DbConnection.reset();
}

SignInResult SignIn(const std::string& user, const std::string& password, common::MessageSink& ui) {
    CreateDatabaseObjects();
    DbQuery->Close();
    CurrentUser = SignInName(user);
    return SignIn(*DbConnection, GlobalPaths(), user, password, ui);
}

bool TableExists(const std::string& name) {
    if (!DbConnection || !DbConnection->Connected()) return false;
    try {
        return DbConnection->TableExists(name);
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace docketeer::database
