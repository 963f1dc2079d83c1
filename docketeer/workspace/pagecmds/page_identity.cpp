/*
 * Finds remembered files again after renames by comparing stat results. The caller takes
 * IdentityOf for its pages and FolderNeighbours for the rest of their folders at the same moment,
 * and later passes both to FollowPages, which stats the paths again. Nothing is kept between
 * calls, so an answer describes the disk as it was during that call.
 */
#include "docketeer/workspace/pagecmds/page_identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace docketeer::pagecmds {

PageIdentity IdentityOf(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file gives its target's identity.
    // Folders and failed calls give the all-zero identity, which Valid() rejects.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

std::vector<std::string> FollowPages(const std::vector<std::string>& paths, const std::vector<PageIdentity>& ids,
                                     const std::vector<PageIdentity>& others) {
    std::vector<std::string> out(paths.size());
    // One listing per folder, however many of its pages moved.
    std::map<std::string, std::map<uint64_t, std::pair<PageIdentity, std::string>>> listings;
    auto known = [&](const PageIdentity& f) {
        return std::find(ids.begin(), ids.end(), f) != ids.end() ||
               std::find(others.begin(), others.end(), f) != others.end();
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        const PageIdentity id = i < ids.size() ? ids[i] : PageIdentity{};
        const PageIdentity now = IdentityOf(paths[i]);
        if (!id.Valid() || now == id) {
            out[i] = paths[i];
            continue;
        }
        const std::string dir = std::filesystem::path(paths[i]).parent_path().string();
        auto [it, fresh] = listings.try_emplace(dir);
        if (fresh) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
                const PageIdentity f = IdentityOf(e.path().string());
                if (f.Valid()) it->second[f.inode] = {f, e.path().string()};
            }
        }
        auto found = it->second.find(id.inode);
        // If pages A and B swapped names, A's path now holds B, and A's inode leads to B's old
        // name. If A was deleted and B took its name, the lookup fails and B is a known page, so
        // A's entry stays empty instead of naming B.
        if (found != it->second.end() && found->second.first == id)
            out[i] = found->second.second;  // renamed
        else if (now.Valid() && !known(now))
            out[i] = paths[i];  // rewritten where it stands
    }
    return out;
}

std::vector<PageIdentity> FolderNeighbours(const std::vector<std::string>& paths) {
    std::vector<PageIdentity> own, out;
    std::set<std::string> dirs;
    for (const std::string& p : paths) {
        own.push_back(IdentityOf(p));
        dirs.insert(std::filesystem::path(p).parent_path().string());
    }
    for (const std::string& dir : dirs) {
        std::error_code ec;
        // A folder that cannot be opened gives an end iterator and adds no neighbours.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const PageIdentity f = IdentityOf(e.path().string());
            if (f.Valid() && std::find(own.begin(), own.end(), f) == own.end()) out.push_back(f);
        }
    }
    return out;
}

}  // namespace docketeer::pagecmds
