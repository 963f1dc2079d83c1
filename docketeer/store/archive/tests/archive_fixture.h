// A signed-in temporary archive with its own connection and paths, for the
// tests of the archive catalogue and the archive model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/database/tests/temp_archive.h"

namespace docketeer::testing {

/// A signed-in temporary archive: `paths_` and the open `db_`.
class SignedInTest : public ::testing::Test {
protected:
    void SignIn() {
        tmp_.UseRoot();
        paths_ = database::LoadProgramPaths(ui_);
        ASSERT_EQ(database::SignIn(db_, paths_, "ADMIN", "", ui_), database::SignInResult::Ok);
    }
    database::Connection& Db() { return db_; }
    /// First column of the first row as text, "<none>" without a row.
    std::string One(const std::string& sql, const database::Params& p = {}) {
        database::Query q(Db());
        q.Open(sql, p);
        return q.Eof() ? "<none>" : q.Fields(0).AsTrimmed();
    }

    TempArchive tmp_;
    common::RecordingMessageSink ui_;
    database::ProgramPaths paths_;
    database::Connection db_;
    archive::ArchiveTree tree_;
};

/// Records the nodes the catalogue removes, with their paths.
class RemovalLog : public archive::CatalogObserver {
public:
    void NodeRemoving(const archive::TreeNode& node) override {
        std::string path;
        for (const archive::TreeNode* n = &node; archive::NodeKind(n) != 0; n = n->Parent())
            path = n->Text() + (path.empty() ? "" : "/" + path);
        removed.push_back(path);
    }
    std::vector<std::string> removed;
};

/// A Catalog on the signed-in archive, the tree loaded for every status.
class ArchiveTest : public SignedInTest {
protected:
    void SetUp() override {
        SignIn();
        if (HasFatalFailure()) return;
        mgr_ = std::make_unique<archive::Catalog>(tree_, db_, ui_, paths_.archiveRoot);
        mgr_->SetObserver(&removals_);
        mgr_->LoadTree("0,1,2,3,4,5,6");
    }
    void TearDown() override { mgr_.reset(); }

    bool Dir(const std::string& rel) const {
        return std::filesystem::is_directory(tmp_.rootDir + "Images/" + rel) &&
               std::filesystem::is_directory(tmp_.rootDir + "Thumbnail/" + rel);
    }
    bool NoDir(const std::string& rel) const {
        return !std::filesystem::exists(tmp_.rootDir + "Images/" + rel) &&
               !std::filesystem::exists(tmp_.rootDir + "Thumbnail/" + rel);
    }

    RemovalLog removals_;
    std::unique_ptr<archive::Catalog> mgr_;
};

}  // namespace docketeer::testing
