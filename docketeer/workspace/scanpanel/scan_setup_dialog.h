// The scanner's settings dialog ("扫描设置"): paper size, the usual
// settings and, behind "高级", the device's other options. The rules are
// ScanSetup's; the dialog only shows them and hands the choices back.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <map>
#include <string>

#include "docketeer/store/capture/scan_setup.h"

namespace docketeer::workspace::scanpanel {

class TFormScanSetup : public QDialog {
    Q_OBJECT
public:
    TFormScanSetup(capture::ScanSetup& setup, const std::string& product, QWidget* parent = nullptr);

    QComboBox* ComboBox_PAPER = nullptr;
    QGroupBox* GroupAdvanced = nullptr;
    /// The widget of an option, by its name.
    QWidget* OptionWidget(const std::string& name) const;

private:
    QWidget* MakeEditor(const capture::OptionDesc& o, QWidget* parent);
    void Accept();

    capture::ScanSetup& setup_;
    std::map<std::string, QWidget*> editors_;
};

}  // namespace docketeer::workspace::scanpanel
