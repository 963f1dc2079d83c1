#include "docketeer/store/pages/renumber.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "docketeer/store/pages/journal_fields.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/read_file.h"

namespace docketeer::pages {

namespace {

struct Pending {
    std::string from, to;
};

// Journal: "from NUL to NUL" per pending rename. Written to a temporary
// file, flushed and renamed into place, so it is whole or absent.
bool WriteJournal(const std::string& dir, const std::vector<Pending>& pending, const platform::fs::FileSteps& steps) {
    std::string bytes;
    for (const Pending& p : pending) {
        bytes += p.from;
        bytes += '\0';
        bytes += p.to;
        bytes += '\0';
    }
    return static_cast<bool>(platform::fs::ReplaceFile(dir + kRenumberJournal, bytes, steps));
}

void RemoveJournal(const std::string& dir, const platform::fs::FileSteps& steps) {
    steps.Unlink(dir + kRenumberJournal);
}

}  // namespace

void RemoveLeftovers(const std::string& dir, const platform::fs::FileSteps& steps) {
    std::vector<std::string> leftovers;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (platform::fs::IsPendingName(name)) leftovers.push_back(std::move(name));
    }
    for (const std::string& name : leftovers) steps.Unlink(dir + name);
}

std::vector<std::pair<std::string, std::string>> ReadRenumberJournal(std::string_view bytes) {
    const std::vector<std::string> parts = NulFields(bytes);
    // Only page names of the journal's directory: never the journal itself
    // or any other file beside the pages.
    auto page = [](const std::string& n) {
        return !n.empty() && n.front() != '.' && n.find('/') == std::string::npos && IsPageExtension(Extension(n));
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (page(parts[i]) && page(parts[i + 1])) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

bool RecoverRenumber(const std::string& dir, const PageRenameFn& rename, const platform::fs::FileSteps& steps) {
    RemoveLeftovers(dir, steps);
    std::string bytes;
    if (!platform::fs::ReadFile(dir + kRenumberJournal, bytes)) return true;
    bool ok = true;
    for (const auto& [from, to] : ReadRenumberJournal(bytes)) {
        if (!FileExists(dir + from)) continue;
        if (!rename(dir + from, dir + to)) ok = false;
    }
    // A pair that cannot be made now never will be by this journal: the
    // ordinary renumbering takes over and still loses no page.
    RemoveJournal(dir, steps);
    return ok;
}

RenumberResult RenumberNames(const std::string& dir, const std::vector<std::string>& names, const std::string& prefix,
                             const PageRenameFn& rename, const platform::fs::FileSteps& steps,
                             const std::function<void(int pending)>& afterFirstPass,
                             const std::function<void()>& onFinalRename) {
    RenumberResult result;
    result.extensions.reserve(names.size());
    std::vector<Pending> pending;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::string ext = LowerAscii(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
        std::string final = PageFileName(prefix, static_cast<int>(i) + 1) + ext;
        result.extensions.push_back(ext);
        if (name == final) continue;
        if (IsRenumberTempName(name)) {
            // Left by an interrupted run: it already stands where it belongs.
            pending.push_back({name, final});
            continue;
        }
        std::string temp = RenumberTempName(name, NewGuidText());
        // A page whose temporary rename failed still goes for its final name
        // in the second pass; the no-replace rename keeps that safe.
        pending.push_back({rename(dir + name, dir + temp) ? temp : name, final});
    }
    if (afterFirstPass) afterFirstPass(static_cast<int>(pending.size()));
    if (pending.empty()) return result;
    const bool journal = WriteJournal(dir, pending, steps);
    for (const Pending& p : pending) {
        if (!rename(dir + p.from, dir + p.to)) result.ok = false;
        if (onFinalRename) onFinalRename();
    }
    if (journal && result.ok) RemoveJournal(dir, steps);
    return result;
}

}  // namespace docketeer::pages
