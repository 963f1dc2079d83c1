// The scanner's settings dialog ("扫描设置"): paper size, the usual
// settings and, behind "高级", the device's other options, with the titles,
// descriptions and list items in Chinese where the device's catalogue has
// them. The rules are ScanSetup's; the dialog only shows them and hands the
// choices back in the device's own words. A change the device answers by
// changing its options (a switch that makes another one settable) draws the
// options anew.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <map>
#include <string>

#include "docketeer/store/capture/scan_setup.h"

class QToolButton;
class QVBoxLayout;

namespace docketeer::workspace::scanpanel {

class TFormScanSetup : public QDialog {
    Q_OBJECT
public:
    TFormScanSetup(capture::ScanSetup& setup, const std::string& product, QWidget* parent = nullptr);

    QComboBox* ComboBox_PAPER = nullptr;
    /// "高级" opens and folds the device's other options, which are in
    /// GroupAdvanced; folded, the group is hidden.
    QToolButton* ButtonAdvanced = nullptr;
    QGroupBox* GroupAdvanced = nullptr;
    /// The widget of an option, by its name.
    QWidget* OptionWidget(const std::string& name) const;

private:
    /// The options as the rules have them now, in place of those shown.
    void Build();
    /// The size that shows every row whole (wider or narrower as rows come and go).
    void FitRows();
    QWidget* MakeEditor(const capture::OptionDesc& o, QWidget* parent);
    /// An editor's value as the device takes it.
    std::string EditorValue(QWidget* w) const;
    void Changed(const std::string& name);
    void Accept();

    capture::ScanSetup& setup_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    bool advancedOpen_ = false;
    std::map<std::string, QWidget*> editors_;
};

}  // namespace docketeer::workspace::scanpanel
