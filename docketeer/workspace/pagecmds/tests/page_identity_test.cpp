#include "docketeer/workspace/pagecmds/page_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace docketeer::pagecmds {
namespace {

namespace fs = std::filesystem;

TEST(PageIdentityTest, PagesAreFollowedThroughRenumberingAndLostWhenGone) {
    const fs::path dir = fs::temp_directory_path() / ("dk_identity_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto page = [&](const char* name) { return (dir / name).string(); };
    for (const char* n : {"P0000001.tif", "P0000002.tif", "P0000003.jpg", "P0000004.tif"}) std::ofstream(page(n)) << n;
    const std::vector<std::string> cut = {page("P0000002.tif"), page("P0000003.jpg"), page("P0000004.tif")};
    std::vector<PageIdentity> ids;
    for (const std::string& p : cut) ids.push_back(IdentityOf(p));
    // Page 1 deleted and the rest renumbered; page 4 (now 3) deleted after.
    fs::remove(page("P0000001.tif"));
    fs::rename(page("P0000002.tif"), page("P0000001.tif"));
    fs::rename(page("P0000003.jpg"), page("P0000002.jpg"));
    fs::rename(page("P0000004.tif"), page("P0000003.tif"));
    fs::remove(page("P0000003.tif"));
    std::ofstream(page("P0000003.tif")) << "another page under the old name";

    const std::vector<std::string> now = FollowPages(cut, ids);
    EXPECT_EQ(now, (std::vector<std::string>{page("P0000001.tif"), page("P0000002.jpg"), ""}));
    // Unknown identities keep their paths; nothing else is looked at.
    EXPECT_EQ(FollowPages({page("x")}, {}), std::vector<std::string>{page("x")});
    EXPECT_FALSE(IdentityOf(page("missing")).Valid());
    EXPECT_FALSE(IdentityOf(dir.string()).Valid());
    fs::remove_all(dir);
}

// A page rewritten where it stands (turned: a new file under the old name)
// is still that page; a name another known page has taken is not.
TEST(PageIdentityTest, RewrittenPagesStayAndPagesThatTookTheNameAreNotTaken) {
    const fs::path dir = fs::temp_directory_path() / ("dk_identity_rw_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto page = [&](const char* name) { return (dir / name).string(); };
    for (const char* n : {"P0000001.tif", "P0000002.tif", "P0000003.tif", "P0000004.tif"}) std::ofstream(page(n)) << n;
    const std::vector<std::string> cut = {page("P0000001.tif"), page("P0000002.tif"), page("P0000004.tif")};
    std::vector<PageIdentity> ids;
    for (const std::string& p : cut) ids.push_back(IdentityOf(p));
    const std::vector<PageIdentity> neighbours = FolderNeighbours(cut);
    EXPECT_EQ(neighbours, std::vector<PageIdentity>{IdentityOf(page("P0000003.tif"))});
    // Page 1 turned: written anew and renamed over itself.
    std::ofstream(page("turned.tmp")) << "page one, turned";
    fs::rename(page("turned.tmp"), page("P0000001.tif"));
    // Page 2 deleted: page 3 renumbered into its name.
    fs::remove(page("P0000002.tif"));
    fs::rename(page("P0000003.tif"), page("P0000002.tif"));
    // Page 4 deleted.
    fs::remove(page("P0000004.tif"));

    EXPECT_EQ(FollowPages(cut, ids, neighbours), (std::vector<std::string>{page("P0000001.tif"), "", ""}));
    // Without the neighbours the renumbered page 3 would pass for page 2.
    EXPECT_EQ(FollowPages(cut, ids)[1], page("P0000002.tif"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace docketeer::pagecmds
