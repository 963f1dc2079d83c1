// A scan's replace journal in any bytes, read at the next start. "$R/" in
// the input stands for the archive root, so that inputs can name its files.
// Rules: nothing outside the archive changes; the database and a page that
// is not one of the journal's stay as they are; the old page is never lost
// while the scanned page is still in the work folder; a journal recovery
// calls settled is gone.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "docketeer/store/capture/page_replace.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFolder folder;
    const std::string outside = folder.Reset("outside.tif", reinterpret_cast<const uint8_t*>("outside"), 7);
    const std::string root = folder.path() + "root/";
    const std::string pages = root + "Images/t/f/A/";
    Write(pages + "P0000001.tif.replace-old", "old");  // set aside by a replacement the journal tells of
    Write(pages + "P0000002.tif", "other page");
    Write(root + "Thumbnail/t/f/A/P0000001.bmp", "thumb");
    Write(root + "temp/1.jpg", "scan");
    Write(root + "temp/thumb1.bmp", "scan thumb");
    Write(root + "data/imaging.mdb", "database");

    std::string journal(reinterpret_cast<const char*>(data), size);
    for (size_t at; (at = journal.find("$R/")) != std::string::npos;) journal.replace(at, 3, root);
    const std::string journalPath = root + "temp/" + docketeer::capture::kReplaceJournal;
    Write(journalPath, journal);

    const bool settled = docketeer::capture::RecoverReplace(journalPath, root);
    if (Read(outside) != "outside") fuzz::Broken("a file outside the archive changed");
    if (Read(root + "data/imaging.mdb") != "database") fuzz::Broken("the database changed");
    if (Read(pages + "P0000002.tif") != "other page") fuzz::Broken("a page the journal does not replace changed");
    if (fs::exists(root + "temp/1.jpg") && !fs::exists(pages + "P0000001.tif.replace-old") &&
        Read(pages + "P0000001.tif") != "old")
        fuzz::Broken("the old page is gone while the scanned page never moved in");
    if (settled && fs::exists(journalPath)) fuzz::Broken("a settled journal is still there");
    return 0;
}
