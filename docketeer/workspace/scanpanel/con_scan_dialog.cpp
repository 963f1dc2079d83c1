/*
 * Asks whether scanning goes on, as a thin Qt shell around ConScanPrompt. Clicks, keys and timer
 * ticks go to the model first, and Follow then carries the model's state over to the title, the
 * timer and the dialog's end. Run fills the model before exec, because showEvent starts the
 * countdown from those values.
 */
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace docketeer::workspace::scanpanel {

TFormConScan::TFormConScan() {
    setObjectName("FormConScan");
    setWindowTitle(QString::fromUtf8(kConScanCaption));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(320);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    Button1 = new QPushButton(QString::fromUtf8("继续扫描(&C)"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("停止扫描(&S)"), this);
    Button2->setObjectName("Button2");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Button1, &QPushButton::clicked, this, [this] {
        model_.ClickContinue();
        Follow();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        model_.ClickStop();
        Follow();
    });
    connect(Timer1, &QTimer::timeout, this, [this] {
        model_.Tick();
        Follow();
        repaint();
    });
}

// The model counts Tag down, so it is set again for each showing. A window closed without an
// answer leaves the outcome at kNone, which returns false just as Stop does.
bool TFormConScan::Run(bool autoStart, int seconds, int pages) {
    model_.FAutoStart = autoStart;
    model_.Tag = seconds;
    model_.Pages = pages;
    Label1->setText(QString::fromStdString(model_.Text()));
    adjustSize();
    exec();
    return model_.Outcome() == ConScanPrompt::Result::kContinue;
}

void TFormConScan::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Show clears the previous answer; without that, Follow would find it and close the reopened
    // dialog at once.
    model_.Show();
    Follow();
    Button1->setFocus();
}

void TFormConScan::hideEvent(QHideEvent* e) {
    // Reached on every way of hiding, so a countdown does not run on behind a window closed
    // without an answer.
    model_.Hide();
    Timer1->stop();
    QDialog::hideEvent(e);
}

void TFormConScan::keyPressEvent(QKeyEvent* e) {
    const auto key = e->key() == Qt::Key_Escape  ? ConScanPrompt::Key::kEscape
                     : e->key() == Qt::Key_Space ? ConScanPrompt::Key::kSpace
                                                 : ConScanPrompt::Key::kOther;
    // Escape is consumed here because QDialog's own handling would reject without recording a Stop
    // in the model. A focused button handles Space itself, before the dialog sees it.
    if (model_.KeyDown(key)) {
        e->accept();
        Follow();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The window follows the model: caption, timer, and the end of the prompt.
void TFormConScan::Follow() {
    setWindowTitle(QString::fromStdString(model_.Caption()));
    // Starting an active QTimer restarts its interval, so it is started only when idle.
    if (model_.TimerRunning() && !Timer1->isActive()) Timer1->start();
    if (!model_.TimerRunning()) Timer1->stop();
    switch (model_.Outcome()) {
        case ConScanPrompt::Result::kContinue:
            done(QDialog::Accepted);
            break;
        case ConScanPrompt::Result::kStop:
            done(QDialog::Rejected);
            break;
        case ConScanPrompt::Result::kNone:
            break;
    }
}

}  // namespace docketeer::workspace::scanpanel
