// A temporary program folder and archive root for one test: DOCKETEER_APPDIR
// points at the program folder, the globals are reset, and everything is
// removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "docketeer/store/database/globals.h"
#include "docketeer/store/database/sign_in.h"

namespace docketeer::testing {

class TempArchive {
public:
    TempArchive() {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::temp_directory_path() / ("dk_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                                            info->name());
        fs::remove_all(base);
        fs::create_directories(base / "app");
        fs::create_directories(base / "root");
        appDir = (base / "app").string() + "/";
        rootDir = (base / "root").string() + "/";
        ::setenv("DOCKETEER_APPDIR", appDir.c_str(), 1);
        database::FreeDatabaseObjects();
        database::AppDir.clear();
        database::ArchiveRoot.clear();
        database::CurrentUser.clear();
    }
    ~TempArchive() {
        database::FreeDatabaseObjects();
        ::unsetenv("DOCKETEER_APPDIR");
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    /// Writes AppDir's settings file pointing at the archive root.
    void UseRoot() const { WriteFile(appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=" + rootDir.substr(0, rootDir.size() - 1) + "\n"); }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string base_name() const { return base.filename().string(); }

    std::filesystem::path base;
    std::string appDir;
    std::string rootDir;
};

}  // namespace docketeer::testing
