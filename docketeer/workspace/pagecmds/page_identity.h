// Pages followed by their file identity. Renumbering renames pages inside
// their folder, so a name put on the clipboard may later belong to another
// page; the identity (device, inode, modification time and size) stays
// with the page through a rename. The time and size tell a new file apart
// from a deleted one whose inode number it was given. A page rewritten in
// place (turned, cleaned) gets a new identity but keeps its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::pagecmds {

struct PageIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool Valid() const { return inode != 0; }
    bool operator==(const PageIdentity&) const = default;
};

/// The identity of an existing file; invalid when it cannot be read.
PageIdentity IdentityOf(const std::string& path);

/// Where each page is now: its old path while that still holds it, else
/// the entry of its folder that does; else still its old path, rewritten in
/// place, unless the file there is another page: one of `ids` or of
/// `others` (the other pages of the folders when the paths were taken).
/// "" for a page that is gone. `ids` runs parallel to `paths`; an invalid
/// identity keeps its path.
std::vector<std::string> FollowPages(const std::vector<std::string>& paths, const std::vector<PageIdentity>& ids,
                                     const std::vector<PageIdentity>& others = {});

/// The identities of the files in the folders of `paths` other than those
/// files themselves: the `others` of FollowPages.
std::vector<PageIdentity> FolderNeighbours(const std::vector<std::string>& paths);

}  // namespace docketeer::pagecmds
