#include "docketeer/workspace/mainwindow/qt_services.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>
#include <QWindow>
#include <exception>
#include <thread>

#include "docketeer/workspace/commands/tool_icons.h"

namespace docketeer::workspace::mainwindow {

void QtMessageSink::Show(common::MessageIcon icon, const std::string& caption, const std::string& text) {
    const common::MessageIcon shown = common::BoxIcon(icon, caption);
    QMessageBox::Icon i = shown == common::MessageIcon::Error      ? QMessageBox::Critical
                          : shown == common::MessageIcon::Question ? QMessageBox::Question
                                                                   : QMessageBox::Information;
    QMessageBox box(i, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtMessageSink::Ask(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

void QtDocumentOpener::Open(const std::string& path, std::function<void(bool opened)> done) {
    std::thread([launcher = launcher_, path, done = std::move(done)] {
        const bool opened = launcher->Run("xdg-open", {path}) == 0;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, opened] { done(opened); }, Qt::QueuedConnection);
    }).detach();
}

DocketeerApplication::DocketeerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program speaks Chinese whatever the session's language, so Qt's
    // own texts do too ("确定", "取消", "是", "否").
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(qtTexts);
        qtTranslationsLoaded_ = true;
    }
    // Outside a desktop session Qt may know neither a theme nor where the
    // themes are installed.
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
        if (!searchPaths.contains(dir)) searchPaths << dir;
    QIcon::setThemeSearchPaths(searchPaths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == "hicolor") QIcon::setThemeName(commands::kIconTheme);
    QIcon::setFallbackThemeName(commands::kFallbackIconTheme);
    // The installed desktop entry carries this name.
    setDesktopFileName("docketeer");
    installEventFilter(this);
}

bool DocketeerApplication::eventFilter(QObject* watched, QEvent* event) {
    // A window gets its id once it is made and before it is shown, when its
    // flags still reach the desktop's window manager.
    if (event->type() == QEvent::WinIdChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->windowType() == Qt::Dialog && !(w->windowFlags() & Qt::FramelessWindowHint) &&
            w->windowHandle()) {
            Qt::WindowFlags f = w->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
            // A dialog that chose its buttons keeps its choice, less these two.
            if (!(f & Qt::CustomizeWindowHint))
                f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowCloseButtonHint;
            if (f != w->windowFlags()) {
                w->overrideWindowFlags(f);
                w->windowHandle()->setFlags(f);
            }
        }
    }
    return QApplication::eventFilter(watched, event);
}

bool DocketeerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (sink_) sink_->Error(e.what());
    } catch (...) {
        if (sink_) sink_->Error("未知错误");
    }
    return false;
}

}  // namespace docketeer::workspace::mainwindow
