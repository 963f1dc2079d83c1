// A signed-in temporary archive with an archive tree, a page list fake and a
// TImageManager on it, for the tests of the archive model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/database/globals.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/database/tests/temp_archive.h"

namespace docketeer::testing {

/// Page list holding just the file name of each item.
class FakePageList : public archive::PageListView {
public:
    void Clear() override {
        items.clear();
        ++clears;
    }
    int Count() const override { return static_cast<int>(items.size()); }
    std::string ItemFileName(int i) const override { return items.at(static_cast<size_t>(i)); }
    void RemoveItem(int i) override { items.erase(items.begin() + i); }
    void ArrangeThumbnails(int first) override { arrangedFrom.push_back(first); }
    std::vector<std::string> items;
    std::vector<int> arrangedFrom;
    int clears = 0;
};

/// A signed-in temporary archive and a TImageManager on `List`, with the tree
/// loaded for `statusList`.
template <class List>
class ManagerTest : public ::testing::Test {
protected:
    void SignInAndLoad(const std::string& statusList) {
        tmp_.UseRoot();
        database::InitPaths(ui_);
        ASSERT_EQ(database::SignIn("ADMIN", "", ui_), database::SignInResult::Ok);
        mgr_ = std::make_unique<archive::TImageManager>(tree_, &list_, *database::DbConnection, ui_,
                                                        database::ArchiveRoot);
        mgr_->LoadTree(statusList);
    }
    void TearDown() override { mgr_.reset(); }

    TempArchive tmp_;
    common::RecordingMessageSink ui_;
    archive::ArchiveTree tree_;
    List list_;
    std::unique_ptr<archive::TImageManager> mgr_;
};

class ArchiveTest : public ManagerTest<FakePageList> {
protected:
    void SetUp() override { SignInAndLoad("0,1,2,3,4,5,6"); }

    database::Connection& Db() { return *database::DbConnection; }
    /// First column of the first row as text, "<none>" without a row.
    std::string One(const std::string& sql, const database::Params& p = {}) {
        database::Query q(Db());
        q.Open(sql, p);
        return q.Eof() ? "<none>" : q.Fields(0).AsTrimmed();
    }
    bool Dir(const std::string& rel) const {
        return std::filesystem::is_directory(tmp_.rootDir + "Images/" + rel) &&
               std::filesystem::is_directory(tmp_.rootDir + "Thumbnail/" + rel);
    }
    bool NoDir(const std::string& rel) const {
        return !std::filesystem::exists(tmp_.rootDir + "Images/" + rel) &&
               !std::filesystem::exists(tmp_.rootDir + "Thumbnail/" + rel);
    }
};

}  // namespace docketeer::testing
