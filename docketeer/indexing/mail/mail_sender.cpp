/*
 * Copies page files into a folder of their own and gets the desktop to open a new message with
 * them attached. Send drives the path: it makes names unique, copies the pages, tries xdg-email,
 * and on failure has BuildEml wrap the same copies in a message for xdg-open. Programs run through
 * a Launcher held by reference, so it has to outlive the sender. The copies stay behind after a
 * hand-over, and RemoveOldCopies clears them by age.
 */
#include "docketeer/indexing/mail/mail_sender.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/fs/atomic_write.h"

extern char** environ;

namespace docketeer::mail {

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kKeepSeconds = 24 * 60 * 60;

// A name with a slash is tested as a path of its own; a bare name is tried in each PATH folder, or
// in /usr/bin and /bin when PATH is not set.
bool FindInPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Three bytes form one 24-bit value that is cut into four 6-bit indexes: 00 01 02 gives 0, 0, 4,
// 2, which is "AAEC". Bytes missing from the last group become "=".
std::string Base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The uint8_t cast matters where char is signed: a byte of 0x80 or more would otherwise
        // spread its sign over the upper bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
        // 76 is MIME's limit for an encoded line. The count grows by 4, so it meets 76 exactly,
        // after 19 groups or 57 bytes.
        if ((line += 4) == 76) {
            out += "\r\n";
            line = 0;
        }
    }
    // The last short line needs its break too, because BuildEml appends the next boundary directly
    // and a boundary must start a line.
    if (line) out += "\r\n";
    return out;
}

}  // namespace

int SystemLauncher::Run(const std::string& program, const std::vector<std::string>& args) {
    // Checked ahead because posix_spawnp may report a missing program only through a child that
    // exits with 127, which would look like the program's own status.
    if (!FindInPath(program)) return kNotStarted;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return kNotStarted;
    int status = 0;
    // A signal can interrupt the wait; giving up then would lose the status and leave the child
    // unreaped.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return kNotStarted;
    // A child ended by a signal has no exit status, so it counts as not started and Send goes on
    // to its fallback.
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotStarted;
}

std::string MailOutcomeMessage(MailOutcome outcome, const std::string& folder) {
    switch (outcome) {
        case MailOutcome::kNoMailProgram:
            return "无法发送邮件：系统中没有设置邮件程序。请先设置默认的邮件程序。\n附件已复制到：" + folder;
        case MailOutcome::kNothingToSend:
            return "无法发送邮件：选定的页面无法复制。";
        default:
            return {};
    }
}

// Works on bytes: those of a multi-byte UTF-8 character are 0x80 or above and pass unchanged, so
// Chinese names survive. "a;b,c'd.tif" becomes "a_b_c_d.tif".
std::string SafeAttachmentName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        bool bad = c < 0x20 || c == 0x7F || c == ';' || c == ',' || c == '\'' || c == '"' || c == '/' || c == '\\';
        out += bad ? '_' : static_cast<char>(c);
    }
    // "." and ".." would name the folder itself or its parent instead of a file in it.
    if (out.empty() || out == "." || out == "..") out = "page";
    return out;
}

MailSender::MailSender(std::string archiveRoot, Launcher& launcher)
    : archiveRoot_(std::move(archiveRoot)), launcher_(launcher) {}

std::string MailSender::MailDir() const { return archiveRoot_ + "temp/mail/"; }

MailOutcome MailSender::Send(const std::vector<MailAttachment>& pages, std::time_t now) {
    if (pages.empty()) return MailOutcome::kNothingToSend;
    std::error_code ec;
    fs::create_directories(MailDir(), ec);
    // A folder of its own per hand-over: the client may still be reading an
    // earlier one.
    std::string folder;
    // mkdir both tests and claims the name, as it fails on an existing folder. A second hand-over
    // in the same second and process fails on "-0" and takes "-1".
    for (int n = 0; n < 1000 && folder.empty(); ++n) {
        std::string candidate =
            MailDir() + std::to_string(now) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) + "/";
        if (::mkdir(candidate.c_str(), 0700) == 0) folder = candidate;
    }
    if (folder.empty()) return MailOutcome::kNothingToSend;
    lastFolder_ = folder;

    std::vector<std::string> copies;
    std::set<std::string> used;
    for (const MailAttachment& page : pages) {
        std::string name = SafeAttachmentName(page.name);
        // Two pages of one caption get "name (2).tif" and so on.
        std::string stem = name, ext;
        // A dot in first place starts no extension, so ".tif" is all stem and its duplicate
        // becomes ".tif (2)".
        if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
            stem = name.substr(0, dot);
            ext = name.substr(dot);
        }
        // Each numbered name is checked as well, since an earlier page may already be called "name
        // (2).tif".
        for (int n = 2; used.count(name); ++n) name = stem + " (" + std::to_string(n) + ")" + ext;
        used.insert(name);
        if (platform::fs::CopyFile(page.path, folder + name, false)) copies.push_back(folder + name);
    }
    if (copies.empty()) return MailOutcome::kNothingToSend;

    std::vector<std::string> args{"--utf8"};
    for (const std::string& c : copies) {
        args.push_back("--attach");
        args.push_back(c);
    }
    // xdg-email exits 3 when no mail program is set up and 4 when it
    // failed; either way the desktop may still open a message file.
    if (launcher_.Run("xdg-email", args) == 0) return MailOutcome::kHandedOver;

    const std::string eml = folder + "message.eml";
    // xdg-open runs only once the message is written; a failed write ends in kNoMailProgram.
    if (platform::fs::ReplaceFile(eml, BuildEml(copies)) && launcher_.Run("xdg-open", {eml}) == 0)
        return MailOutcome::kEmlOpened;
    return MailOutcome::kNoMailProgram;
}

void MailSender::RemoveOldCopies(std::time_t now) {
    std::error_code ec;
    // With an error code passed in, a folder that does not exist yet gives an empty loop instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator(MailDir(), ec)) {
        struct stat st;
        // lstat does not follow links, so a link to a folder is skipped, as are loose files.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (now - st.st_mtime > kKeepSeconds) fs::remove_all(entry.path(), ec);
    }
}

// The boundary holds "_" and "-", which are not in the base64 alphabet, so no attachment's data
// can be taken for it.
std::string BuildEml(const std::vector<std::string>& files) {
    const std::string boundary = "----=_docketeer_attachments";
    std::string m = "MIME-Version: 1.0\r\nX-Unsent: 1\r\nSubject: \r\nContent-Type: multipart/mixed; boundary=\"" +
                    boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n\r\n";
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = fs::path(file).filename().string();
        // RFC 2231 form carries any name, Chinese included.
        std::string encoded;
        // Percent-encodes byte by byte: "合同 3.jpg" becomes "%E5%90%88%E5%90%8C%203.jpg".
        for (unsigned char c : name) {
            if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
                encoded += static_cast<char>(c);
            } else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                encoded += buf;
            }
        }
        m += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n" +
             "Content-Disposition: attachment; filename*=UTF-8''" + encoded + "\r\n\r\n" + Base64(bytes);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

}  // namespace docketeer::mail
