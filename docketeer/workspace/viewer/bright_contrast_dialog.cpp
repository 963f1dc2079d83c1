/*
 * Builds a small non-modal dialog: a panel with an empty layout of its own above an OK and a
 * Cancel button, wired to accept() and reject().
 */
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace docketeer::workspace::viewer {

TFormBrightContrast::TFormBrightContrast(QWidget* parent) : QDialog(parent) {
    setObjectName("FormBrightContrast");
    setWindowTitle(QString::fromUtf8("亮度与对比度调节"));
    setModal(false);
    // A dialog frame without the title bar's buttons, kept above the viewer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    // The dialog follows the layout's size hint, so it resizes itself when a strip is put into
    // Panel1, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    // The layout installs itself on Panel1; without it the strip's size would not reach the
    // dialog.
    new QVBoxLayout(Panel1);
    layout->addWidget(Panel1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace docketeer::workspace::viewer
