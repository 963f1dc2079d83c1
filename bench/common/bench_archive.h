// Shared set-up of the benchmarks that need an archive: a quiet message sink
// and a fresh program folder that is its own archive, signed in as ADMIN.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/sign_in.h"

namespace bench {

class QuietSink : public docketeer::common::MessageSink {
public:
    void Show(docketeer::common::MessageIcon, const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

/// Runs SQL straight on the handle (what the connection does not take, such
/// as pragmas); aborts when it fails, as no measurement would mean anything.
inline void Exec(sqlite3* h, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "?");
        std::abort();
    }
}

/// Makes <temp>/<name>_<pid> anew and points DOCKETEER_APPDIR at it.
inline std::filesystem::path FreshProgramFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("DOCKETEER_APPDIR", (dir.string() + "/").c_str(), 1);
    return dir;
}

/// A fresh program folder that is its own archive, signed in on its own
/// connection; removed again at the end. Aborts when signing in fails, as no
/// measurement would mean anything.
class FreshArchive {
public:
    explicit FreshArchive(const std::string& name) : dir(FreshProgramFolder(name)) {
        paths = docketeer::database::LoadProgramPaths(sink);
        if (docketeer::database::SignIn(db, paths, "ADMIN", "", sink) != docketeer::database::SignInResult::Ok)
            std::abort();
    }
    ~FreshArchive() {
        db.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FreshArchive(const FreshArchive&) = delete;
    FreshArchive& operator=(const FreshArchive&) = delete;

    std::filesystem::path dir;
    QuietSink sink;
    docketeer::database::ProgramPaths paths;
    docketeer::database::Connection db;
};

}  // namespace bench
