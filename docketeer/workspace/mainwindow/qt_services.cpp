#include "docketeer/workspace/mainwindow/qt_services.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <exception>

namespace docketeer::workspace::mainwindow {

void QtMessageSink::Show(common::MessageIcon icon, const std::string& caption, const std::string& text) {
    QMessageBox::Icon i = icon == common::MessageIcon::Error         ? QMessageBox::Critical
                          : icon == common::MessageIcon::Question    ? QMessageBox::Question
                                                                     : QMessageBox::Information;
    QMessageBox box(i, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtMessageSink::Ask(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

bool QtDocumentOpener::Open(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

DocketeerApplication::DocketeerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
