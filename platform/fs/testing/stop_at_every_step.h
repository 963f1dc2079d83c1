// Work stopped at every step, as a killed process would be, and its
// recovery stopped at every step of its own in turn: the loop the tests of
// crash-safe file work share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fs/testing/failing_steps.h"

namespace platform::fs::testing {

/// Runs `op` on steps dead from step 1, 2, ... until a run finishes; after
/// each run, `recover` on steps dead from step 1, 2, ... until it finishes,
/// each time followed by `recover` on steps that never die and by `check`,
/// told where the stops were ("stopped at 3, again at 2") and whether `op`
/// finished. Ends at the first failed expectation. Returns the number of runs.
/// The steps live for the whole loop: what `op` or `recover` made over them
/// (an archive manager) may still use them when the next run replaces it.
inline int StopAtEveryStep(const std::function<void(const CountingSteps& dying)>& op,
                           const std::function<void(const CountingSteps& steps)>& recover,
                           const std::function<void(const std::string& where, bool opFinished)>& check) {
    CountingSteps dying, dyingAgain, unstopped;
    auto arm = [](CountingSteps& s, int deadFrom) {
        s.failAt.clear();
        s.deadFrom = deadFrom;
        s.steps = 0;
        s.log.clear();
    };
    int runs = 0;
    for (int stop = 1;; ++stop) {
        bool opFinished = false;
        for (int again = 1;; ++again) {
            arm(dying, stop);
            op(dying);
            opFinished = dying.steps < stop;
            arm(dyingAgain, again);
            recover(dyingAgain);
            const bool recoveryFinished = dyingAgain.steps < again;
            arm(unstopped, 0);
            recover(unstopped);
            check("stopped at " + std::to_string(stop) + ", again at " + std::to_string(again), opFinished);
            ++runs;
            if (recoveryFinished || ::testing::Test::HasFailure()) break;
        }
        if (opFinished || ::testing::Test::HasFailure()) break;
    }
    return runs;
}

}  // namespace platform::fs::testing
