// A page journal left by a stopped run is never lost: no later operation
// writes over it or takes away the pages it parked, a moved archive still
// finishes it, and one that cannot be read keeps its pages where it says.
#include "docketeer/store/pagelist/tests/stopped_runs.h"

namespace docketeer::testing {
namespace {

namespace fs = std::filesystem;
using platform::fs::testing::CountingSteps;
using platform::fs::testing::FailingSteps;

class JournalRecovery : public StoppedRunsTest {
protected:
    /// The hidden files of an operation in `dir`.
    static Strings Hidden(const std::string& dir) {
        Strings out;
        for (const std::string& n : Listing(dir))
            if (pages::IsJournalFileName(n)) out.push_back(n);
        return out;
    }
    /// Every page content of A and B, in no order.
    Strings AllIds() {
        Strings out = Ids(a_);
        const Strings b = Ids(b_);
        out.insert(out.end(), b.begin(), b.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    /// A move of A's first page to the end of B, stopped once that page waits
    /// under a hidden name in A's folder.
    void StopAMoveWithAPageParked() {
        for (int stop = 1;; ++stop) {
            ASSERT_LT(stop, 200) << "the page was never parked";
            Empty(a_);
            Empty(b_);
            fs::remove(mgr_->ImagesRoot() + pages::kPageJournal);
            MakeManager();
            Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"a1", "a2", "a3"});
            Write(b_, {"P0000001.tif"}, {"b1"});
            CountingSteps dying;
            dying.deadFrom = stop;
            MakeManager(dying);
            Strings paths{Dir(a_) + "P0000001.tif"};
            mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", 0, true);
            ASSERT_GE(dying.steps, stop) << "the move finished before its page was parked";
            for (const std::string& h : Hidden(Dir(a_)))
                if (ReadText(Dir(a_) + h) == "a1" && fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) return;
        }
    }
};

// A recovery that can neither finish nor undo leaves its journal; the next
// operation is refused (the recovery is tried again first) and no page the
// journal parked is taken away.
TEST_F(JournalRecovery, APendingJournalRefusesTheNextChangeAndKeepsItsParkedPages) {
    StopAMoveWithAPageParked();
    if (HasFatalFailure()) return;
    FailingSteps failing(FailingSteps::Step::kRename);
    ui_.boxes.clear();
    MakeManager(failing);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("未能完成也未能撤销"), std::string::npos) << ui_.boxes[0].text;
    ASSERT_TRUE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));

    failing.Heal();
    ui_.boxes.clear();
    Strings paths{Dir(b_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    ASSERT_EQ(ui_.boxes.size(), 1u) << "the refusal is not told";
    EXPECT_NE(ui_.boxes[0].text.find("未能进行"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_NE(ui_.boxes[0].text.find("上次中断的页面操作"), std::string::npos) << ui_.boxes[0].text;

    Recover(platform::fs::SystemFileSteps());
    EXPECT_EQ(AllIds(), (Strings{"a1", "a2", "a3", "b1"}));
    const bool before = Ids(a_) == Strings{"a1", "a2", "a3"} && Ids(b_) == Strings{"b1"};
    const bool after = Ids(a_) == Strings{"a2", "a3"} && Ids(b_) == Strings{"b1", "a1"};
    EXPECT_TRUE(before || after) << ::testing::PrintToString(Ids(a_)) << ::testing::PrintToString(Ids(b_));
    ExpectClean(a_, "A ");
    ExpectClean(b_, "B ");
}

// Still stuck when the change comes: refused, and the journal's pages stay.
TEST_F(JournalRecovery, AJournalStillStuckRefusesEveryChange) {
    StopAMoveWithAPageParked();
    if (HasFatalFailure()) return;
    const Strings hidden = Hidden(Dir(a_));
    FailingSteps failing(FailingSteps::Step::kRename);
    MakeManager(failing);
    ui_.boxes.clear();
    Strings paths{Dir(b_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("未能完成也未能撤销"), std::string::npos) << ui_.boxes[0].text;
    mgr_->ShowNode(a_, nullptr);
    EXPECT_EQ(Hidden(Dir(a_)), hidden);
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));
}

}  // namespace
}  // namespace docketeer::testing
