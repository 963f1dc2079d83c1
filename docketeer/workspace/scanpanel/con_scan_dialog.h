// TFormConScan, the continuous-scan prompt: "继续扫描(&C)" and "停止扫描(&S)"
// with an optional countdown. The countdown and keys are ConScanPrompt's;
// the dialog ticks it once a second and shows its caption.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "docketeer/workspace/scanpanel/con_scan_prompt.h"

namespace docketeer::workspace::scanpanel {

class TFormConScan : public QDialog {
    Q_OBJECT
public:
    TFormConScan();
    /// Shows the prompt modally; true for Continue.
    bool Run(bool autoStart, int seconds, int pages = 0);

    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTimer* Timer1 = nullptr;
    ConScanPrompt& Model() { return model_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Follow();
    ConScanPrompt model_;
};

}  // namespace docketeer::workspace::scanpanel
