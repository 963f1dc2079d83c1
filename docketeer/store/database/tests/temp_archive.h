// A temporary program folder and archive root for one test: DOCKETEER_APPDIR
// points at the program folder, and everything is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/temp_dir.h"

namespace docketeer::testing {

class TempArchive {
public:
    TempArchive() : dir_("dk_archive"), base(dir_.path) {
        namespace fs = std::filesystem;
        fs::create_directories(base / "app");
        fs::create_directories(base / "root");
        appDir = (base / "app").string() + "/";
        rootDir = (base / "root").string() + "/";
        ::setenv("DOCKETEER_APPDIR", appDir.c_str(), 1);
    }
    ~TempArchive() { ::unsetenv("DOCKETEER_APPDIR"); }
    /// Writes the program folder's settings file pointing at the archive root.
    void UseRoot() const {
        WriteFile(appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=" + rootDir.substr(0, rootDir.size() - 1) + "\n");
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    platform::testing::TempDir dir_;  // removed last, after the database is closed

public:
    std::filesystem::path base;
    std::string appDir;
    std::string rootDir;
};

}  // namespace docketeer::testing
