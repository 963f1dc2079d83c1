// Message boxes, questions and their three shared captions. Every dialog and
// model that talks to the operator does it through MessageSink, so the rules
// can run and be tested without a window; the GUI implements it with real
// boxes, tests answer it with RecordingMessageSink.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace docketeer::common {

/// The three captions shared by every dialog.
inline constexpr const char* kCaptionError = "错误";
inline constexpr const char* kCaptionInfo = "提示";
inline constexpr const char* kCaptionQuestion = "询问";

/// The box's icon.
enum class MessageIcon { Error, Information, Question };

/// The icon a box shows. The three shared captions carry their own icons,
/// the same in every box of the program: "错误" the error (stop) icon, "提示"
/// the information icon, "询问" the question icon. Another caption (the
/// program's title) shows the icon asked for.
inline MessageIcon BoxIcon(MessageIcon asked, const std::string& caption) {
    if (caption == kCaptionError) return MessageIcon::Error;
    if (caption == kCaptionInfo) return MessageIcon::Information;
    if (caption == kCaptionQuestion) return MessageIcon::Question;
    return asked;
}

class MessageSink {
public:
    virtual ~MessageSink() = default;
    /// A box with an OK button, showing BoxIcon(icon, caption).
    virtual void Show(MessageIcon icon, const std::string& caption, const std::string& text) = 0;
    /// A Yes/No question with the question icon; true for Yes.
    virtual bool Ask(const std::string& caption, const std::string& text) = 0;

    void Error(const std::string& text) { Show(MessageIcon::Error, kCaptionError, text); }
    void Info(const std::string& text) { Show(MessageIcon::Information, kCaptionInfo, text); }
    bool Ask(const std::string& text) { return Ask(kCaptionQuestion, text); }
};

/// Records every box, with the icon it shows, and answers questions from a
/// queue (No when empty).
class RecordingMessageSink : public MessageSink {
public:
    struct Box {
        MessageIcon icon;
        std::string caption;
        std::string text;
    };
    void Show(MessageIcon icon, const std::string& caption, const std::string& text) override {
        boxes.push_back({BoxIcon(icon, caption), caption, text});
    }
    bool Ask(const std::string& caption, const std::string& text) override {
        boxes.push_back({MessageIcon::Question, caption, text});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    using MessageSink::Ask;

    std::vector<Box> boxes;
    std::deque<bool> answers;
};

}  // namespace docketeer::common
