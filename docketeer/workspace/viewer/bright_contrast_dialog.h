// TFormBrightContrast ("亮度与对比度调节"): the non-modal dialog that hosts
// the viewer's brightness and contrast strip. OK applies the positions,
// Cancel (also Esc) drops them; the viewer listens to accepted and rejected.
#pragma once

#include <QDialog>

namespace docketeer::workspace::viewer {

class TFormBrightContrast : public QDialog {
    Q_OBJECT
public:
    explicit TFormBrightContrast(QWidget* parent = nullptr);
    /// Auto-sized host of the strip the main window moves in.
    QWidget* Panel1 = nullptr;
};

}  // namespace docketeer::workspace::viewer
