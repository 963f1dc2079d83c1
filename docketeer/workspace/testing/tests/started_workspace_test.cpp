// The started workspace's answers to dialogs, which the GUI suites share.
#include <gtest/gtest.h>

#include <QDialog>
#include <QtTest>

#include "docketeer/workspace/testing/started_workspace.h"

namespace docketeer::workspace::testing {
namespace {

// A test that waits for a dialog which rightly never comes (a stopped scan
// offers no next batch) must not answer the next test's dialog in its place.
TEST(StartedWorkspaceAnswers, AWaitForADialogThatNeverCameEndsWithItsWorkspace) {
    bool answered = false;
    {
        StartedWorkspace armed("answers");
        armed.WhenModal<QDialog>([&](QDialog* d) {
            answered = true;
            d->reject();
        });
        QTest::qWait(30);  // no dialog: the wait goes on
    }
    QDialog later;
    later.setModal(true);
    later.show();
    // Nothing may happen: a stale wait would have looked several times by now.
    QTest::qWait(100);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(later.isVisible());
}

}  // namespace
}  // namespace docketeer::workspace::testing
