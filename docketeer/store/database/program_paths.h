// Where the program and its archive live: the program folder (settings,
// templates, the fallback thumbnail) and the archive root (database, pages,
// temp folder). A value made once at start-up and handed to whoever needs a
// path; nothing in the store reads a program-wide variable for it. Folders
// end with "/".
#pragma once

#include <string>

#include "docketeer/store/common/message_sink.h"

namespace docketeer::database {

struct ProgramPaths {
    std::string appDir;
    std::string archiveRoot;

    /// appDir's "Settings.ini" (found without regard to case).
    std::string SettingsPath() const;
    /// The archive database: archiveRoot + "data/imaging.mdb" (any case).
    std::string DatabasePath() const;
    /// The archive's temp folder, archiveRoot + "temp" (any case).
    std::string TempDir() const;
    /// The file a running program holds locked for its archive: a hidden
    /// file in the archive root, as the temp folder is for work files alone.
    std::string LockPath() const;
};

/// The refusal of a second program on the archive at `root`.
std::string ArchiveInUseMessage(const std::string& root);
/// The question asked before the archive at `root` is opened where no lock
/// can be taken on it (`reason`: the system's), so that nothing keeps a
/// second program out.
std::string ArchiveUnguardedQuestion(const std::string& root, const std::string& reason);

/// The program folder with "/": $DOCKETEER_APPDIR when set, else the
/// user's data folder (DataHomeProgramDir), made when missing. Never the
/// executable's folder, so no way of starting the program puts an archive
/// into a build or install folder.
std::string ProgramDir();
/// $XDG_DATA_HOME/docketeer/ (an absolute XDG_DATA_HOME only), else
/// ~/.local/share/docketeer/.
std::string DataHomeProgramDir();

/// `dir` + the entry whose name equals `name` without regard to case, the
/// existing spelling winning; `dir` + `name` when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name);

/// The program folder (ProgramDir) and the archive root: ROOTPATH of section
/// SYSTEM in its Settings.ini (a relative one taken from the program folder,
/// which holds that file), else the program folder. Creates the
/// archive's temp folder. A ROOTPATH naming no folder is reported and kept in
/// the file (the drive may come back); this run then uses the program folder.
/// The root is made absolute, without "." or ".." parts or doubled "/";
/// std::runtime_error when it cannot be made absolute.
ProgramPaths LoadProgramPaths(common::MessageSink& ui);

/// The text of a missing archive root report.
std::string MissingRootMessage(const std::string& root);

}  // namespace docketeer::database
