// Test doubles of the pipeline's outputs: work files kept in memory and a
// sink that records its commands, one line each ("new <name>",
// "place <target>/<work n> f<file id>", "remove").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "docketeer/store/capture/capture_pipeline.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/dib/dib.h"

namespace docketeer::capture::testing {

class MemoryWork : public WorkFiles {
public:
    struct Saved {
        int bits, xDpi, yDpi, width, height;
    };
    std::map<int, Saved> pages;
    bool failSaves = false;
    std::string Dir() const override { return "work/"; }
    std::string PagePath(int n, int bits) const override { return std::to_string(n) + pages::PageExtensionFor(bits); }
    std::string ThumbnailPath(int n) const override { return "thumb" + std::to_string(n) + ".bmp"; }
    bool SavePage(int n, const imageio::TImageRec& rec) override {
        if (failSaves) return false;
        const platform::DibShape shape = platform::ReadDibShape(rec.Dib).value_or(platform::DibShape{});
        pages[n] = {shape.bitCount, rec.XDpi, rec.YDpi, shape.width, shape.height};
        return true;
    }
    bool SaveThumbnail(int, DibHandle) override { return true; }
};

class RecordingSink : public CaptureSink {
public:
    std::vector<std::string> log;
    std::vector<PagePlacement> placed;
    std::vector<std::vector<std::string>> values;
    int nextFile = 100;
    void RemoveLastPage() override { log.push_back("remove"); }
    std::optional<FileRef> NewFile(const std::string& name, const std::vector<std::string>* v) override {
        log.push_back("new " + name);
        if (v) values.push_back(*v);
        return FileRef{1, 1, ++nextFile};
    }
    /// Placements from this one on (0, 1, ...) are refused, as a full disk would.
    int failFrom = -1;
    PlaceResult PlacePage(const PagePlacement& p) override {
        placed.push_back(p);
        const bool refused = failFrom >= 0 && static_cast<int>(placed.size()) > failFrom;
        log.push_back((refused ? "refused " : "place ") + std::to_string(p.target) + "/" +
                      std::to_string(p.workNumber) +
                      (p.file ? " f" + std::to_string(p.file->fileId) : std::string(" -")));
        if (refused) return {false, p.file};
        // A page past the end of a replaced list without a file goes into a new one.
        if (!p.file && p.mode == ScanMode::kReplace && p.replacing.empty()) return {true, FileRef{1, 1, ++nextFile}};
        return {true, p.file};
    }
};

inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

}  // namespace docketeer::capture::testing
