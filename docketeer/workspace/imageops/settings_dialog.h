// TFormImgProcSetting ("图像处理设置"): the Qt dialog over the image-processing
// settings model. Created at start-up and kept for the whole run; the model
// it owns is what the dispatcher and the capture pipeline read.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <map>
#include <string>

#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/imageops/process_settings.h"

namespace docketeer::imageops {

inline constexpr const char* kMsgSettingsNotSaved = "无法保存图像处理设置：%s";

class TFormImgProcSetting : public QDialog {
    Q_OBJECT
public:
    /// `ui` answers the failed-save box; it must outlive the dialog.
    explicit TFormImgProcSetting(common::MessageSink* ui = nullptr, QWidget* parent = nullptr);

    ImageProcessSettings& Settings() { return settings_; }
    const ImageProcessSettings& Settings() const { return settings_; }
    void SetMessageSink(common::MessageSink* ui) { ui_ = ui; }

    /// With OCR the language list gets its two entries; without it the OCR
    /// group is hidden and, while the barcode-bookmark group is hidden too,
    /// the buttons move up and the dialog shrinks by the group's height + 10.
    void ApplyOcrAvailability(bool ocrAvailable);
    /// Reads the file into the model and the controls; the path is kept for
    /// OK and Cancel.
    void LoadSettings(const std::string& path);
    /// Writes the controls' values; false (nothing claimed) when the file
    /// could not be written.
    bool SaveSettings(const std::string& path);
    const std::string& SettingsPath() const { return settingsPath_; }

    // Controls other units reach, and the tests.
    QGroupBox* grbOCR = nullptr;
    QGroupBox* gbBarcodeBookmark = nullptr;
    QComboBox* cmbOCRLanguage = nullptr;
    QCheckBox* chkDeleteBarcodeBookMark = nullptr;
    QSlider* track_redhead = nullptr;
    QSlider* track_AutoBeijing = nullptr;
    QSlider* track_beijing = nullptr;
    QLabel* lb_redhead = nullptr;
    QLabel* lb_autobeijing = nullptr;
    QLabel* lb_beijing = nullptr;
    QRadioButton* rb_AutoBeijing = nullptr;
    QRadioButton* rb_Beijing = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    /// The spin box or check box of a key.
    QSpinBox* Spin(const std::string& key) const;
    QCheckBox* Check(const std::string& key) const;

    void btn_OkClick();
    void btn_CancelClick();

private:
    void ToControls();
    void FromControls();
    void UpdateLabels();
    void rb_AutoBeijingClick();

    ImageProcessSettings settings_;
    common::MessageSink* ui_;
    std::string settingsPath_;
    std::map<std::string, QSpinBox*> spins_;
    std::map<std::string, QCheckBox*> checks_;
};

}  // namespace docketeer::imageops
