#include "docketeer/store/database/globals.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ini/ini_file.h"

namespace docketeer::database {

namespace fs = std::filesystem;

std::string AppDir;
std::string ArchiveRoot;
std::unique_ptr<Connection> DbConnection;
std::unique_ptr<Query> DbQuery;
std::string CurrentUser;

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
}  // namespace

std::string ProgramDir() {
    if (const char* env = std::getenv("DOCKETEER_APPDIR"); env && *env) return WithSlash(env);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return WithSlash(fs::current_path(ec).string());
    return WithSlash(exe.parent_path().string());
}

std::string FindNoCase(const std::string& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::path(dir) / name, ec)) return WithSlash(dir) + name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (platform::ProfileNameEquals(n, name)) return WithSlash(dir) + n;
    }
    return WithSlash(dir) + name;
}

std::string SettingsPath() { return FindNoCase(AppDir, "Settings.ini"); }

std::string DatabasePath() { return FindNoCase(FindNoCase(ArchiveRoot, "data"), "imaging.mdb"); }

bool TableExists(const std::string& name) {
    if (!DbConnection || !DbConnection->Connected()) return false;
    try {
        return DbConnection->TableExists(name);
    } catch (const DbError&) {
        return false;
    }
}

std::string MissingRootMessage(const std::string& root) {
    return "档案库位置“" + root + "”不存在，本次使用程序目录。";
}

void InitPaths(common::MessageSink& ui) {
    AppDir = ProgramDir();
    ArchiveRoot.clear();
    std::string root;
    std::error_code ec;
    std::string settings = SettingsPath();
    if (fs::exists(settings, ec)) {
        root = platform::IniFile::Load(settings).ReadString("SYSTEM", "ROOTPATH");
        if (!root.empty() && !fs::is_directory(root, ec)) {
            ui.Error(MissingRootMessage(root));
            root.clear();
        }
    }
    ArchiveRoot = root.empty() ? AppDir : WithSlash(root);
    fs::create_directory(FindNoCase(ArchiveRoot, "temp"), ec);
}

}  // namespace docketeer::database
