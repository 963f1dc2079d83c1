// Program-wide state set once at start-up and read everywhere: the program
// folder, the archive root, the one database connection with its shared
// query, and the signed-in user. Folders end with "/".
#pragma once

#include <memory>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"

namespace docketeer::database {

extern std::string AppDir;
extern std::string ArchiveRoot;
extern std::unique_ptr<Connection> DbConnection;
extern std::unique_ptr<Query> DbQuery;
extern std::string CurrentUser;

/// The program folder with "/": $DOCKETEER_APPDIR when set, else the folder
/// of the executable.
std::string ProgramDir();

/// `dir` + the entry whose name equals `name` without regard to case, the
/// existing spelling winning; `dir` + `name` when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name);

/// AppDir's "Settings.ini" (found without regard to case).
std::string SettingsPath();
/// The archive database: ArchiveRoot + "data/imaging.mdb".
std::string DatabasePath();

/// Sets AppDir and ArchiveRoot (ROOTPATH of section SYSTEM in Settings.ini,
/// else AppDir) and creates the archive's temp folder. A ROOTPATH naming no
/// folder is reported and kept in the file (the drive may come back); this
/// run then uses AppDir.
void InitPaths(common::MessageSink& ui);

/// DbConnection lists a user table of exactly this name (case-sensitive);
/// false while it is not connected.
bool TableExists(const std::string& name);

/// The text of a missing archive root report.
std::string MissingRootMessage(const std::string& root);

}  // namespace docketeer::database
