#include "docketeer/store/database/program_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/ini/ini_file.h"

namespace docketeer::database {

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// The root in one spelling, ending "/": absolute, single separators, no "."
// or ".." parts, so every path made from it compares as plain text.
std::string NormalRoot(const std::string& root) {
    std::error_code ec;
    const fs::path full = fs::absolute(root, ec);
    if (ec || !full.is_absolute())
        throw std::runtime_error("档案库位置“" + root + "”无法确定完整路径：" + ec.message());
    std::string out = full.lexically_normal().string();
    // POSIX leaves a leading "//" to the system; here it is one "/".
    while (out.size() > 1 && out[0] == '/' && out[1] == '/') out.erase(0, 1);
    return WithSlash(out);
}
}  // namespace

std::string ProgramPaths::SettingsPath() const { return FindNoCase(appDir, "Settings.ini"); }

std::string ProgramPaths::DatabasePath() const { return FindNoCase(FindNoCase(archiveRoot, "data"), "imaging.mdb"); }

std::string ProgramPaths::TempDir() const { return FindNoCase(archiveRoot, "temp"); }

std::string ProgramPaths::LockPath() const { return archiveRoot + ".docketeer.lock"; }

std::string ArchiveInUseMessage(const std::string& root) {
    return "档案“" + root + "”已由另一个正在运行的程序打开。同一档案不能由两个程序同时打开，请先关闭那个程序。";
}

std::string ArchiveUnguardedQuestion(const std::string& root, const std::string& reason) {
    return "档案“" + root + "”无法加锁（" + reason +
           "），本程序无法阻止另一个程序同时打开它；两个程序同时修改同一档案会损坏页面和数据。\n"
           "请确认没有其他程序正在使用该档案。是否仍然打开？";
}

std::string ProgramDir() {
    if (const char* env = std::getenv("DOCKETEER_APPDIR"); env && *env) return WithSlash(env);
    const std::string dir = DataHomeProgramDir();
    // The first start makes it; the archive and the settings go there.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string DataHomeProgramDir() {
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return WithSlash(data) + "docketeer/";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return WithSlash(home) + ".local/share/docketeer/";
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
        // A relative root is the settings file's neighbour, wherever the
        // program was started from.
        if (!root.empty() && root[0] != '/') root = paths.appDir + root;
        if (!root.empty() && !fs::is_directory(root, ec)) {
            ui.Error(MissingRootMessage(root));
            root.clear();
        }
    }
    paths.archiveRoot = NormalRoot(root.empty() ? paths.appDir : root);
    fs::create_directory(paths.TempDir(), ec);
    return paths;
}

}  // namespace docketeer::database
