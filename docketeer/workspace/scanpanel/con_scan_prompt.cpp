/*
 * Settles the prompt's outcome: Show arms the countdown, Tick runs it down, and keys, clicks and
 * the countdown's end all meet in Finish.
 */
#include "docketeer/workspace/scanpanel/con_scan_prompt.h"

#include <cstdio>

namespace docketeer::workspace::scanpanel {

void ConScanPrompt::Show() {
    result_ = Result::kNone;
    if (FAutoStart) {
        timerRunning_ = true;
        caption_ = std::to_string(Tag) + kCountdownSuffix;
    } else {
        caption_ = kConScanCaption;
    }
}

std::string ConScanPrompt::Text() const {
    char text[256];
    std::snprintf(text, sizeof text, kPromptText, Pages);
    return text;
}

// With Tag 2, Show and the first tick both display 2, the second displays 1, and the third finds 0
// and continues.
void ConScanPrompt::Tick() {
    if (!timerRunning_) return;
    if (Tag < 1) {
        timerRunning_ = false;
        ClickContinue();
        return;
    }
    caption_ = std::to_string(Tag) + kCountdownSuffix;
    ++repaints_;
    --Tag;
}

bool ConScanPrompt::KeyDown(Key key) {
    switch (key) {
        case Key::kEscape:
            ClickStop();
            return true;
        case Key::kSpace:
            ClickContinue();
            return true;
        default:
            return false;
    }
}

void ConScanPrompt::Finish(Result r) {
    // The first answer wins until Show resets it.
    if (result_ != Result::kNone) return;
    result_ = r;
    Hide();
}

}  // namespace docketeer::workspace::scanpanel
