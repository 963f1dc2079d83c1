// The continuous-scan prompt ("扫描") without widgets: an optional countdown
// that presses Continue when it runs out, Esc for Stop and Space for
// Continue. The dialog drives it with a one-second timer and shows Caption().
#pragma once

#include <string>

namespace docketeer::workspace::scanpanel {

inline constexpr const char* kConScanCaption = "扫描";
inline constexpr const char* kCountdownSuffix = "秒后自动开始扫描";
inline constexpr const char* kPromptText = "扫描已暂停，本次共收到 %d 页。放好下一批纸张后继续扫描，或停止扫描。";

class ConScanPrompt {
public:
    enum class Result { kNone, kContinue, kStop };
    enum class Key { kEscape, kSpace, kOther };

    /// Set by the caller before showing: the countdown and its seconds.
    bool FAutoStart = false;
    int Tag = 0;
    /// Pages the scan command has received so far.
    int Pages = 0;

    void Show();
    /// One timer tick.
    void Tick();
    void Hide() { timerRunning_ = false; }
    /// True when the key was consumed.
    bool KeyDown(Key key);
    void ClickContinue() { Finish(Result::kContinue); }
    void ClickStop() { Finish(Result::kStop); }

    const std::string& Caption() const { return caption_; }
    /// The prompt's message.
    std::string Text() const;
    bool TimerRunning() const { return timerRunning_; }
    Result Outcome() const { return result_; }
    int Repaints() const { return repaints_; }

private:
    void Finish(Result r);
    std::string caption_ = kConScanCaption;
    bool timerRunning_ = false;
    Result result_ = Result::kNone;
    int repaints_ = 0;
};

}  // namespace docketeer::workspace::scanpanel
