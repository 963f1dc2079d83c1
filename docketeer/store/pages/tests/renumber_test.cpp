#include "docketeer/store/pages/renumber.h"

#include <gtest/gtest.h>

#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/tests/temp_dir.h"
#include "platform/fs/testing/failing_steps.h"

namespace docketeer::pages {
namespace {

using platform::fs::FileSteps;
using platform::fs::SystemFileSteps;
using platform::fs::testing::CountingSteps;
using testing::Listing;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

RenumberResult Renumber(const std::string& dir, std::vector<std::string>* events = nullptr,
                        const FileSteps& steps = SystemFileSteps()) {
    auto rename = [&](const std::string& from, const std::string& to) {
        bool ok = steps.RenameNoReplace(from, to) == 0;
        if (ok && events) events->push_back(FileNameOf(from) + " -> " + FileNameOf(to));
        return ok;
    };
    RecoverRenumber(dir, rename, steps);
    return RenumberNames(dir, CollectPages(dir, "P"), "P", rename, steps);
}

// Each page holds its own name as content, so the order can be checked.
std::vector<std::string> Contents(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& n : CollectPages(dir, "P")) out.push_back(n + "=" + ReadText(dir + n));
    return out;
}

void MakePages(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& n : names) WriteText(dir + n, n);
}

TEST(Renumber, BeforeAndAfter) {
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;  // name=former name
        int renames;                     // rename events
    } cases[] = {
        {{"P0000001.tif", "P0000003.tif", "P0000004.tif"},
         {"P0000001.tif=P0000001.tif", "P0000002.tif=P0000003.tif", "P0000003.tif=P0000004.tif"},
         4},
        {{"P0000001.jpg", "P0000002.tif", "P0000002-00001.jpg", "P0000002-00002.tif", "P0000003.jpg"},
         {"P0000001.jpg=P0000001.jpg", "P0000002.tif=P0000002.tif", "P0000003.jpg=P0000002-00001.jpg",
          "P0000004.tif=P0000002-00002.tif", "P0000005.jpg=P0000003.jpg"},
         6},
        {{"P0000001.tif", "PZ00001.jpg", "PZ00002.tif"},
         {"P0000001.tif=P0000001.tif", "P0000002.jpg=PZ00001.jpg", "P0000003.tif=PZ00002.tif"},
         4},
        // A page that keeps its number but not the spelling gets a lower-case extension.
        {{"P0000001.TIF", "p0000002.jpg"}, {"P0000001.tif=P0000001.TIF", "P0000002.jpg=p0000002.jpg"}, 4},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        TempDir t;
        MakePages(t.path, c.before);
        std::vector<std::string> events;
        RenumberResult r = Renumber(t.path, &events);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(Contents(t.path), c.after);
        EXPECT_EQ(static_cast<int>(events.size()), c.renames);
        EXPECT_EQ(r.extensions.size(), c.after.size());
    }
}

TEST(Renumber, EventsOfTheThreePageExample) {
    TempDir t;
    MakePages(t.path, {"P0000001.tif", "P0000003.jpg", "P0000004.tif"});
    std::vector<std::string> events;
    RenumberResult r = Renumber(t.path, &events);
    ASSERT_EQ(events.size(), 4u);
    // Current name -> temporary name for each page in order, then the
    // temporary names -> final names in the same order.
    EXPECT_EQ(events[0].substr(0, 28), "P0000003.jpg -> P0000003.jpg");
    EXPECT_EQ(events[1].substr(0, 28), "P0000004.tif -> P0000004.tif");
    EXPECT_EQ(events[2].substr(events[2].size() - 20), ".jpg -> P0000002.jpg");
    EXPECT_EQ(events[3].substr(events[3].size() - 20), ".tif -> P0000003.tif");
    EXPECT_EQ(r.extensions, (std::vector<std::string>{".tif", ".jpg", ".tif"}));
}

// Every step of a renumbering may fail or be the last the process makes:
// no page is lost, and the next renumbering puts every page in place.
TEST(Renumber, InterruptedAtAnyStepLosesNoPageAndIsFinishedNextTime) {
    const std::vector<std::string> pages = {"P0000002.tif", "P0000002-00001.jpg", "P0000003.tif", "P0000004.TIF",
                                            "PZ00001.tif"};
    const std::vector<std::string> want = {"P0000001.tif=P0000002.tif", "P0000002.jpg=P0000002-00001.jpg",
                                           "P0000003.tif=P0000003.tif", "P0000004.tif=P0000004.TIF",
                                           "P0000005.tif=PZ00001.tif"};
    int total = 0;
    {
        TempDir t;
        MakePages(t.path, pages);
        CountingSteps counting;
        Renumber(t.path, nullptr, counting);
        total = counting.steps;
    }
    // Four pages move, two renames each; the journal is written (create,
    // write, sync, close, rename) before the final renames and removed after.
    ASSERT_EQ(total, 14);
    for (bool killed : {false, true})
        for (int step = 1; step <= total; ++step) {
            TempDir t;
            MakePages(t.path, pages);
            {
                CountingSteps faulty;
                (killed ? faulty.deadFrom : faulty.failAt.emplace_back()) = step;
                RenumberResult r = Renumber(t.path, nullptr, faulty);
                EXPECT_EQ(CollectPages(t.path, "P").size(), pages.size()) << step;
                if (killed && step < total) {
                    EXPECT_FALSE(r.ok);  // the journal's removal is the last step
                }
            }
            EXPECT_TRUE(Renumber(t.path).ok) << "killed " << killed << " at step " << step;
            EXPECT_EQ(Contents(t.path), want) << "killed " << killed << " at step " << step;
            EXPECT_EQ(Listing(t.path).size(), pages.size()) << "killed " << killed << " at step " << step;
        }
}

TEST(Renumber, NeverOverwritesAPageThatHasNotMoved) {
    // The temporary rename of P0000002 fails, so its final rename comes
    // after the copied-in page already wants the name P0000002.
    TempDir t;
    MakePages(t.path, {"P0000001.tif", "P0000001-00001.tif", "P0000002.tif"});
    CountingSteps faulty;
    faulty.failAt = {2};
    EXPECT_FALSE(Renumber(t.path, nullptr, faulty).ok);
    EXPECT_EQ(CollectPages(t.path, "P").size(), 3u);
    EXPECT_TRUE(Renumber(t.path).ok);
    EXPECT_EQ(Contents(t.path),
              (std::vector<std::string>{"P0000001.tif=P0000001.tif", "P0000002.tif=P0000001-00001.tif",
                                        "P0000003.tif=P0000002.tif"}));
}

}  // namespace
}  // namespace docketeer::pages
