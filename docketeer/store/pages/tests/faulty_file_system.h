// A file system that fails its n-th step (renames, unlinks and copies
// counted together), for the tests of interrupted page operations.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "docketeer/store/pages/page_files.h"

namespace docketeer::testing {

class FaultyFileSystem : public pages::FileSystem {
public:
    /// Steps 1, 2, ... fail when listed in failAt; 0 never.
    std::vector<int> failAt;
    /// Every step from this one on fails (0: none): a killed process.
    int deadFrom = 0;
    int steps = 0;
    std::vector<std::string> log;

    bool RenameNoReplace(const std::string& from, const std::string& to) override {
        return Step("rename " + from + " -> " + to) && FileSystem::RenameNoReplace(from, to);
    }
    bool RenameReplace(const std::string& from, const std::string& to) override {
        return Step("replace " + from + " -> " + to) && FileSystem::RenameReplace(from, to);
    }
    bool Unlink(const std::string& path) override { return Step("unlink " + path) && FileSystem::Unlink(path); }
    bool CopyFile(const std::string& from, const std::string& to, bool replace) override {
        return Step("copy " + from + " -> " + to) && FileSystem::CopyFile(from, to, replace);
    }

private:
    bool Step(const std::string& what) {
        ++steps;
        log.push_back(what);
        for (int n : failAt)
            if (n == steps) return Fail();
        if (deadFrom > 0 && steps >= deadFrom) return Fail();
        return true;
    }
    static bool Fail() {
        errno = EIO;
        return false;
    }
};

}  // namespace docketeer::testing
