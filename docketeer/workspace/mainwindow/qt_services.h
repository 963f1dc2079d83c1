// The GUI side of the interfaces the rules talk through: message boxes,
// the desktop's document opener, and the application's error box.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "docketeer/indexing/mail/mail_sender.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"

namespace docketeer::workspace::mainwindow {

/// Real message boxes, owned by `owner` (the application when null).
class QtMessageSink : public common::MessageSink {
public:
    explicit QtMessageSink(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void Show(common::MessageIcon icon, const std::string& caption, const std::string& text) override;
    bool Ask(const std::string& caption, const std::string& text) override;
    using MessageSink::Ask;

private:
    QPointer<QWidget> owner_;
};

/// xdg-open on a thread of its own, as it may wait for the program it
/// starts; its exit status is the answer, given on the window's thread
/// (dropped when the program is closing).
class QtDocumentOpener : public DocumentOpener {
public:
    explicit QtDocumentOpener(std::shared_ptr<mail::Launcher> launcher = std::make_shared<mail::SystemLauncher>())
        : launcher_(std::move(launcher)) {}
    void Open(const std::string& path, std::function<void(bool opened)> done) override;

private:
    std::shared_ptr<mail::Launcher> launcher_;
};

/// The program's application object. It gives Qt's own texts (standard
/// buttons, file dialogs) in Chinese and takes tool icons from the
/// desktop's icon theme, Adwaita where the desktop names none. Every dialog,
/// the program's and Qt's own boxes, asks the desktop for a title and a
/// close button only, whoever made it. Any error
/// that reaches the event loop is shown in a box (caption "错误", stop
/// icon) through `sink`, and the program carries on.
class DocketeerApplication : public QApplication {
public:
    DocketeerApplication(int& argc, char** argv);
    /// True when Qt's zh_CN translations were found and installed.
    bool QtTranslationsLoaded() const { return qtTranslationsLoaded_; }
    void SetErrorSink(common::MessageSink* sink) { sink_ = sink; }
    bool notify(QObject* receiver, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    common::MessageSink* sink_ = nullptr;
    bool qtTranslationsLoaded_ = false;
};

}  // namespace docketeer::workspace::mainwindow
