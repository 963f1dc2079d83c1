/*
 * Keeps a slider and a text field on one angle, which rules_ holds in tenths of a degree. Slider
 * moves, including those from the arrow buttons, pass through TrackBarChanged into the text;
 * typing passes through EditChanged onto the slider. While one handler updates the other control,
 * updating_ keeps the slider's signal from starting a second round. Accepted changes end in
 * Preview.
 */
#include "docketeer/workspace/magnifier/set_angle_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace docketeer::magnifier {

TFormSetAngle::TFormSetAngle(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSetAngle");
    setWindowTitle("设置旋转角度");
    auto* layout = new QVBoxLayout(this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setRange(SetAngleRules::kMinPosition, SetAngleRules::kMaxPosition);
    TrackBar1->setPageStep(3);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    layout->addWidget(TrackBar1);
    auto* row = new QHBoxLayout;
    edtAngle = new QLineEdit("0", this);
    edtAngle->setObjectName("edtAngle");
    auto* up = new QToolButton(this);
    up->setObjectName("UpDown1Up");
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName("UpDown1Down");
    down->setArrowType(Qt::DownArrow);
    row->addWidget(edtAngle);
    row->addWidget(up);
    row->addWidget(down);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(this);
    auto* ok = box->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    box->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
    layout->addWidget(box);

    connect(TrackBar1, &QSlider::valueChanged, this, &TFormSetAngle::TrackBarChanged);
    // textEdited reports typing only, so setText in the handlers does not come back here.
    connect(edtAngle, &QLineEdit::textEdited, this, &TFormSetAngle::EditChanged);
    // The arrows go through the slider, which clamps at its ends; there the value stays the same
    // and no signal or preview follows.
    connect(up, &QToolButton::clicked, this, [this] { TrackBar1->setValue(rules_.Position() + 1); });
    connect(down, &QToolButton::clicked, this, [this] { TrackBar1->setValue(rules_.Position() - 1); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, [this] {
        // The viewer shows its page again without the preview.
        rules_.TrackBarChanged(0);
        Preview();
        reject();
    });
}

void TFormSetAngle::TrackBarChanged(int position) {
    // Without this return, typing "725" (position 50) would have its text overwritten with "5" by
    // the slider's own signal.
    if (updating_) return;
    updating_ = true;
    edtAngle->setText(QString::fromStdString(rules_.TrackBarChanged(position)));
    updating_ = false;
    Preview();
}

void TFormSetAngle::EditChanged(const QString& text) {
    auto result = rules_.EditChanged(text.toStdString());
    // Text that is not a finite number, such as an emptied field, leaves the angle, slider and
    // preview as they were.
    if (!result) return;
    updating_ = true;
    // Set only when the typed text has to change: "1.25" becomes "1.2" at position 12.
    if (result->replaceText) edtAngle->setText(QString::fromStdString(*result->replaceText));
    TrackBar1->setValue(result->position);
    updating_ = false;
    Preview();
}

void TFormSetAngle::Preview() {
    // Calling an empty std::function throws, and the hook may be unset.
    if (RefreshRotationPreview) RefreshRotationPreview();
}

}  // namespace docketeer::magnifier
