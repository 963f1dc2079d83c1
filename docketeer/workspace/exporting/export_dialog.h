// TFormExport ("文件导出") and TfrmExportWarn: thin Qt forms over
// ExportOptions (the controls' state and rules) and ExportRun (the export).
// The form keeps no state of its own: every change of a widget goes into the
// options, the rule runs, and the widgets show the options again.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "docketeer/indexing/export/export_options.h"
#include "docketeer/indexing/export/export_run.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace docketeer::workspace::mainwindow {
class BarProgress;
}

namespace docketeer::indexing::exporter {

/// What the export dialog reaches outside itself, set by the workspace.
struct ExportServices {
    ExportArchive* archive = nullptr;
    PdfExporter* pdf = nullptr;
    common::MessageSink* ui = nullptr;
    /// The folder picker: a chosen folder, or empty when cancelled.
    std::function<std::string(const std::string& title)> pickFolder;
    /// The OCR language of the image-processing settings (2052 or 9).
    std::function<int()> ocrLanguage;
};

class TFormExport : public QDialog {
    Q_OBJECT
public:
    /// Reads "Export.ini" at `iniPath` (FormCreate); writes it back when the
    /// form is destroyed at program end (FormDestroy).
    explicit TFormExport(std::string iniPath, QWidget* parent = nullptr);
    ~TFormExport() override;

    void SetServices(ExportServices services) { services_ = std::move(services); }
    /// FormShow: call before exec() with the main window's state.
    void Prepare(const ShowContext& context);

    ExportOptions& Options() { return options_; }
    /// The files written by the last export (over the limit when one was set).
    const std::vector<std::string>& FExportedFiles() const { return exported_; }
    QWidget* Control(const std::string& name) const;

    /// btn_OkClick: runs the export; the dialog closes unless the start was refused.
    void btn_OkClick();
    /// SpeedButton1Click: the folder picker.
    void SpeedButton1Click();
    /// The stop button beside the bar: the export ends before its next page.
    void StopExport();
    bool Running() const { return running_; }

protected:
    /// Esc or closing while an export runs asks whether to stop it.
    void reject() override;

private:
    void Build();
    void Push();
    void Pull(const std::string& name);
    void Changed(const std::string& name);

    std::string iniPath_;
    ExportOptions options_;
    ExportServices services_;
    std::vector<std::string> exported_;
    std::map<std::string, QWidget*> widgets_;
    QLabel* lblExporttype_ = nullptr;
    QWidget* panelMain_ = nullptr;
    QWidget* btnOk_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* jobText_ = nullptr;  // where the export is, beside the bar
    QWidget* stopButton_ = nullptr;
    workspace::mainwindow::BarProgress* progress_ = nullptr;  // while an export runs
    bool running_ = false;
    bool stopRequested_ = false;
};

/// The over-limit list: "共有%d个文件大小超过限制。" and the files, one a line.
class TfrmExportWarn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportWarn(const std::vector<std::string>& files, QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace docketeer::indexing::exporter
