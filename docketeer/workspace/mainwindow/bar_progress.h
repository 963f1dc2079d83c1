// The one progress of the program's windows: a bar that a long operation
// steps, with the text of where it is (page n of m, the file, the time
// left) on a label beside it; on the bar itself the style would draw it
// under the bar's chunk. While a job owns the bar
// it also keeps the window alive and passes on the operator's stop. The
// status bar of the main window and the export dialog's bar are each one.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <algorithm>
#include <functional>
#include <string>

#include "docketeer/store/pages/progress.h"

namespace docketeer::workspace::mainwindow {

class BarProgress : public pages::Progress {
public:
    struct Binding {
        QProgressBar* bar = nullptr;
        /// Where the text goes.
        QLabel* label = nullptr;
        /// True while a job runs with the bar; none: always. Outside a job
        /// the bar repaints at once and nothing else is served.
        std::function<bool()> jobRunning;
        std::function<bool()> stopRequested;
        /// The least maximum: 0 lets an empty bar show as busy.
        int leastMaximum = 0;
    };
    explicit BarProgress(Binding binding) : b_(std::move(binding)) {}

    void Reset(int maximum) override {
        b_.bar->setRange(0, std::max(b_.leastMaximum, maximum));
        b_.bar->setValue(0);
        timeLeft_.Start();
        moreToCome_ = false;
        ShowText();
    }
    void SetMaximum(int maximum) override {
        b_.bar->setMaximum(std::max(b_.leastMaximum, maximum));
        ShowText();
    }
    void Step() override {
        b_.bar->setValue(std::min(b_.bar->value() + 1, b_.bar->maximum()));
        timeLeft_.Done(b_.bar->value());
        ShowText();
        // Outside a job nothing else paints meanwhile.
        if (!JobRunning()) b_.bar->repaint();
    }
    void Show() override {
        b_.bar->show();
        b_.bar->raise();
        if (!JobRunning()) b_.bar->repaint();
    }
    void Hide() override { b_.bar->hide(); }
    void SetText(const std::string& what) override {
        what_ = what;
        ShowText();
    }
    void SetMoreToCome(bool more) override {
        moreToCome_ = more;
        ShowText();
    }
    void KeepAlive() override {
        if (!JobRunning()) return;
        QApplication::processEvents(QEventLoop::AllEvents);
        // A slow page grows the time left while it is waited for.
        if (!shown_.isValid() || shown_.hasExpired(kRefreshMs)) ShowText();
    }
    bool StopRequested() const override { return b_.stopRequested && b_.stopRequested(); }
    /// Forgets the text of the last job.
    void Clear() { what_.clear(); }
    /// Says what the job does now that stop was pressed; the text stays
    /// until the job has ended.
    void SayStopping() { Put(QString::fromUtf8("正在停止……")); }

private:
    bool JobRunning() const { return !b_.jobRunning || b_.jobRunning(); }
    void ShowText() {
        if (!JobRunning() || StopRequested()) return;
        shown_.start();
        const int total = b_.bar->maximum();
        Put(QString::fromStdString(
            pages::ProgressText(what_, b_.bar->value(), total, timeLeft_.LeftMs(total), moreToCome_)));
    }
    void Put(const QString& text) { b_.label->setText(text); }

    static constexpr qint64 kRefreshMs = 1000;

    Binding b_;
    pages::TimeLeft timeLeft_;
    QElapsedTimer shown_;  // since the text was last put
    std::string what_;
    bool moreToCome_ = false;
};

}  // namespace docketeer::workspace::mainwindow
