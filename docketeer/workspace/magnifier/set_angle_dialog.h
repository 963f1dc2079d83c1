// TFormSetAngle ("设置旋转角度"): a track bar, an edit and arrows over
// SetAngleRules; each change calls the preview hook.
#pragma once

#include <QDialog>
#include <functional>

#include "docketeer/workspace/magnifier/angle_rules.h"

class QLineEdit;
class QSlider;
class QToolButton;

namespace docketeer::magnifier {

class TFormSetAngle : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetAngle(QWidget* parent = nullptr);
    /// RefreshRotationPreview: the viewer redraws its page turned by AngleDeg().
    std::function<void()> RefreshRotationPreview;
    double AngleDeg() const { return rules_.AngleDeg(); }

    QSlider* TrackBar1 = nullptr;
    QLineEdit* edtAngle = nullptr;

private:
    void TrackBarChanged(int position);
    void EditChanged(const QString& text);
    void Preview();

    SetAngleRules rules_;
    bool updating_ = false;
};

}  // namespace docketeer::magnifier
