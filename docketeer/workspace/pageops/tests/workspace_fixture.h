// The started workspace (one per test suite) with the starter file given the
// pages each test needs, for the tests of the page, magnifier and mail
// commands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/testing/started_workspace.h"
#include "platform/dib/dib.h"

namespace docketeer::testing {

class WorkspaceTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        started_ = new workspace::testing::StartedWorkspace("commands");
        ASSERT_TRUE(started_->Start());
        ui_ = &started_->ui;
        ws_ = started_->ws.get();
        file_ = ws_->Form1()->Tree().Selected();
        ASSERT_TRUE(file_);
    }
    static void TearDownTestSuite() {
        delete started_;
        started_ = nullptr;
        ws_ = nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(ws_);
        ui_->boxes.clear();
    }
    workspace::mainwindow::TForm1& Form() { return *ws_->Form1(); }
    pagelist::PageListModel& List() { return *Form().PageList(); }
    template <class T>
    T& Commands(const char* name) {
        auto* c = Form().findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return *c;
    }
    std::string Dir() { return Form().FImageManager()->NodeDir(file_, true) + "/"; }
    /// The file's pages in page order.
    std::vector<std::string> Names() { return pages::CollectPages(Dir(), "P"); }
    /// A page of one grey level, w x h.
    struct PageSpec {
        int level;
        int w, h;
    };
    /// Replaces the file's pages by `levels.size()` pages of those grey
    /// levels (8-bit, w x h, ".jpg") and shows the file.
    void MakePages(const std::vector<int>& levels, int w = 60, int h = 40, int dpi = 300) {
        std::vector<PageSpec> specs;
        for (int level : levels) specs.push_back({level, w, h});
        MakeShapedPages(specs, dpi);
    }
    void MakeShapedPages(const std::vector<PageSpec>& specs, int dpi = 300) {
        // The pictures of the pages replaced go too: new pages take their names.
        for (const std::string& n : Names()) {
            std::filesystem::remove(Dir() + n);
            std::filesystem::remove(Form().FImageManager()->ThumbnailPath(Dir() + n));
        }
        int page = 1;
        for (const PageSpec& s : specs) {
            BITMAPINFOHEADER hdr{};
            hdr.biWidth = s.w;
            hdr.biHeight = s.h;
            hdr.biBitCount = 8;
            RGBQUAD ramp[256];
            for (int i = 0; i < 256; ++i)
                ramp[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            imageio::TImageRec rec{dpi, dpi, platform::AllocDib(hdr, ramp, 256)};
            {
                platform::ScopedGlobalLock lock(rec.Dib);
                auto* p = static_cast<uint8_t*>(lock.get());
                std::memset(p + platform::DibPixelOffset(hdr), s.level, platform::DibStride(8, s.w) * s.h);
            }
            ASSERT_EQ(imageio::SaveImage(&rec, Dir() + Form().FImageManager()->PageFileName(page++) + ".jpg"), 1);
            GlobalFree(rec.Dib);
        }
        Reshow();
    }
    void Reshow() {
        Form().FImageManager()->Pages().ForgetShownType();
        Form().TreeView1Change(file_);
        QApplication::processEvents();
    }
    void Select(const std::vector<int>& items) {
        List().ClearSelection();
        for (int i : items) List().SetSelected(i, true);
        Form().ListView1SelectItem();
    }

    static inline workspace::testing::StartedWorkspace* started_ = nullptr;
    static inline common::RecordingMessageSink* ui_ = nullptr;
    static inline workspace::startup::Workspace* ws_ = nullptr;
    static inline archive::TreeNode* file_ = nullptr;
};

}  // namespace docketeer::testing
