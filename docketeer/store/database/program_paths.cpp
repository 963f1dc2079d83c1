#include "docketeer/store/database/program_paths.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ini/ini_file.h"

namespace docketeer::database {

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
}  // namespace

std::string ProgramPaths::SettingsPath() const { return FindNoCase(appDir, "Settings.ini"); }

std::string ProgramPaths::DatabasePath() const { return FindNoCase(FindNoCase(archiveRoot, "data"), "imaging.mdb"); }

std::string ProgramPaths::TempDir() const { return FindNoCase(archiveRoot, "temp"); }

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

std::string MissingRootMessage(const std::string& root) { return "档案库位置“" + root + "”不存在，本次使用程序目录。"; }

ProgramPaths LoadProgramPaths(common::MessageSink& ui) {
    ProgramPaths paths;
    paths.appDir = ProgramDir();
    std::string root;
    std::error_code ec;
    const std::string settings = paths.SettingsPath();
    if (fs::exists(settings, ec)) {
        root = platform::IniFile::Load(settings).ReadString("SYSTEM", "ROOTPATH");
        if (!root.empty() && !fs::is_directory(root, ec)) {
            ui.Error(MissingRootMessage(root));
            root.clear();
        }
    }
    paths.archiveRoot = root.empty() ? paths.appDir : WithSlash(root);
    fs::create_directory(paths.TempDir(), ec);
    return paths;
}

}  // namespace docketeer::database
