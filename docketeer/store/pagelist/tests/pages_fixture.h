// A signed-in temporary archive with a TImageManager on a real page-list
// model, files with page files, and a record of the page events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/archive/tests/archive_fixture.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/database/tests/temp_archive.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/tests/temp_dir.h"
#include "platform/dib/dib.h"

namespace docketeer::testing {

/// A w x h page of one grey level (8-bit grey ramp) or 24-bit colour.
inline DibHandle MakePage(int w, int h, int bits, uint8_t level) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = static_cast<WORD>(bits);
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 11811;  // 300 dpi
    RGBQUAD ramp[256];
    // An index equals its grey value, so `level` gives the same brightness in both depths: 128 is
    // palette entry 128 at 8 bits and three bytes of 128 at 24 bits.
    for (int i = 0; i < 256; ++i) ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    DibHandle dib = platform::AllocDib(hdr, bits == 8 ? ramp : nullptr, bits == 8 ? 256 : 0);
    platform::ScopedGlobalLock lock(dib);
    auto* p = static_cast<uint8_t*>(lock.get());
    // The offset is read from the header inside the locked block. Stride times height takes in the
    // padding at the end of each row as well.
    std::memset(p + platform::DibPixelOffset(*reinterpret_cast<BITMAPINFOHEADER*>(p)), level,
                static_cast<size_t>(platform::DibStride(bits, w) * h));
    return dib;
}

/// Writes a real image file (format from the extension).
inline void WriteImage(const std::string& path, int w, int h, uint8_t level) {
    imageio::TImageRec rec{300, 300, MakePage(w, h, 24, level)};
    // A failed assertion returns from this helper only; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_EQ(imageio::SaveImage(&rec, path), 1) << path;
    GlobalFree(rec.Dib);
}

// Base for tests that drive a real manager over page files in a temporary archive. SetUp signs in,
// builds the manager and makes one file type; the helpers then add nodes and text files posing as
// pages, and read names, contents, list items and events back. MakeManager may be called again in
// mid-test to act as a restart: the files, list_ and the recorded events carry over.
class PagesTest : public SignedInTest {
protected:
    void SetUp() override {
        SignIn();
        // A fatal failure inside SignIn returns only from SignIn, so without this check the set-up
        // would go on without a signed-in archive.
        if (HasFatalFailure()) return;
        MakeManager();
        mgr_->LoadTree("");
        type_ = mgr_->NewFileType(true);
        ASSERT_NE(type_, nullptr);
        list_.SetIconSize(100, 100);
        list_.SetClientSize(400, 300);
    }
    // events_ is declared after mgr_ and so would be destroyed first; dropping the manager here
    // keeps its callbacks from outliving the vector they write to.
    void TearDown() override { mgr_.reset(); }
    /// A new manager on the archive, on `steps`, with the events recorded.
    void MakeManager(const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps()) {
        // The old manager must be gone before the new one is constructed; assignment alone would
        // have both alive on the same archive for a moment.
        mgr_.reset();
        mgr_ = std::make_unique<archive::TImageManager>(tree_, list_, db_, ui_, paths_, steps);
        archive::PageEvents events;
        events.OnPageRenamed = [this](const std::string& a, const std::string& b) { Event("renamed", a, b); };
        events.OnPageDeleted = [this](const std::string& a, const std::string& b) { Event("deleted", a, b); };
        events.OnPageCopied = [this](const std::string& a, const std::string& b) { Event("copied", a, b); };
        // This event carries no paths, so it is recorded as a bare word instead of going through
        // Event.
        events.OnPagesRenumbered = [this] { events_.push_back("renumbered"); };
        mgr_->SetPageEvents(std::move(events));
    }
    archive::TreeNode* Folder(const std::string& name) { return mgr_->NewFolder(type_, name, true); }
    archive::TreeNode* File(archive::TreeNode* folder, const std::string& name) {
        return mgr_->NewFile(folder, name, true, true);
    }
    /// The file's page directory, with "/".
    std::string Dir(archive::TreeNode* node) { return mgr_->NodeDir(node, true) + "/"; }
    // The same directory in its other form, without a trailing slash, as RenumberPages is given
    // it.
    std::string Rel(archive::TreeNode* node) { return mgr_->NodeDir(node, false); }
    /// Page files holding "<tag>:<name>" so moves can be followed.
    void Pages(archive::TreeNode* file, const std::vector<std::string>& names, const std::string& tag = "") {
        for (const std::string& n : names) {
            std::ofstream(Dir(file) + n, std::ios::binary) << (tag.empty() ? n : tag + ":" + n);
            // The tag is left out here: with tag "x", P0000001.tif holds "x:P0000001.tif" but its
            // thumbnail "thumb of P0000001.tif".
            std::ofstream(mgr_->ThumbnailPath(Dir(file) + n), std::ios::binary) << "thumb of " << n;
        }
    }
    /// "name=content" of each page in page order.
    std::vector<std::string> Contents(archive::TreeNode* file) {
        std::vector<std::string> out;
        for (const std::string& n : pages::CollectPages(Dir(file), "P"))
            out.push_back(n + "=" + ReadText(Dir(file) + n));
        return out;
    }
    std::vector<std::string> Names(archive::TreeNode* file) { return pages::CollectPages(Dir(file), "P"); }
    /// Caption and sub-items 0, 1 and 3 of every item.
    std::vector<std::string> Items() {
        std::vector<std::string> out;
        for (int i = 0; i < list_.Count(); ++i) {
            const auto& it = list_.Item(i);
            out.push_back(it.Caption + "|" + it.Sub(0) + "|" + it.Sub(1) + "|" + it.Sub(3));
        }
        return out;
    }
    void Event(const char* what, const std::string& a, const std::string& b) {
        auto rel = [this](const std::string& p) {
            // Only a path that starts with the images root is shortened; another one is recorded
            // whole, so a stray path shows up in the record.
            return p.rfind(mgr_->ImagesRoot(), 0) == 0 ? p.substr(mgr_->ImagesRoot().size()) : p;
        };
        events_.push_back(std::string(what) + " " + rel(a) + (b.empty() ? "" : " " + rel(b)));
    }

    pagelist::PageListModel list_;
    std::unique_ptr<archive::TImageManager> mgr_;
    archive::TreeNode* type_ = nullptr;
    std::vector<std::string> events_;
};

}  // namespace docketeer::testing
