// Shared set-up of the benchmarks that need an archive: a quiet message sink
// and a fresh program folder that is its own archive, signed in as ADMIN.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/globals.h"
#include "docketeer/store/database/sign_in.h"

namespace bench {

class QuietSink : public docketeer::common::MessageSink {
public:
    void Show(docketeer::common::MessageIcon, const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

/// Makes <temp>/<name>_<pid> anew, points DOCKETEER_APPDIR at it and signs in;
/// aborts when that fails, as no measurement would mean anything.
inline std::filesystem::path SignInFreshArchive(const std::string& name, QuietSink& sink) {
    namespace fs = std::filesystem;
    namespace db = docketeer::database;
    const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("DOCKETEER_APPDIR", (dir.string() + "/").c_str(), 1);
    db::InitPaths(sink);
    if (db::SignIn("ADMIN", "", sink) != db::SignInResult::Ok) std::abort();
    return dir;
}

}  // namespace bench
