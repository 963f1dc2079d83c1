#include "docketeer/workspace/pagecmds/page_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace docketeer::pagecmds {

PageIdentity IdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

std::vector<std::string> FollowPages(const std::vector<std::string>& paths, const std::vector<PageIdentity>& ids) {
    std::vector<std::string> out(paths.size());
    // One listing per folder, however many of its pages moved.
    std::map<std::string, std::map<uint64_t, std::pair<PageIdentity, std::string>>> listings;
    for (size_t i = 0; i < paths.size(); ++i) {
        const PageIdentity id = i < ids.size() ? ids[i] : PageIdentity{};
        if (!id.Valid() || IdentityOf(paths[i]) == id) {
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
        if (found != it->second.end() && found->second.first == id) out[i] = found->second.second;
    }
    return out;
}

}  // namespace docketeer::pagecmds
