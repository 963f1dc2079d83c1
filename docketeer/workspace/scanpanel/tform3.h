// TForm3, the scan panel ("功能面板"): a dockable panel whose first sheet
// "扫描设置" shows the scan settings, templates and scan buttons. The rules
// live in ScanPanel; this form builds one widget per entry of its control
// table, mirrors them both ways, and owns the scanner, the work folder and
// the placement that the rules run on.
#pragma once

#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "docketeer/store/capture/page_placement.h"
#include "docketeer/store/capture/sane/sane_scanner.h"
#include "docketeer/workspace/scanpanel/scan_panel.h"
#include "docketeer/workspace/scanpanel/scan_workspace.h"

namespace docketeer::workspace::scanpanel {

struct TForm3Services {
    archive::TImageManager* archive = nullptr;
    common::MessageSink* ui = nullptr;
    const barcode::BarcodeReader* reader = nullptr;  ///< none: no barcode cut
    std::string scanXmlPath;                         ///< the program folder's "Scan.xml"
    std::string workDir;                             ///< the archive's temp folder, with "/"
    std::string settingsPath;                        ///< the image-processing settings file
    std::function<capture::BarcodeFields()> barcodeFields;
    /// Window hooks of the main window; the form adds the cursor and the event loop.
    WindowHooks hooks;
    std::function<void(archive::TreeNode*)> selectNode;
    /// Runs a main-window command as its menu item does, so the scan buttons
    /// go the same way as the scan menu (the viewer settles its page first).
    /// Unset: the buttons start the scan directly.
    std::function<void(const std::string& command)> runCommand;
    /// The device the panel scans with, posting through the poster given;
    /// unset: SANE.
    std::function<std::unique_ptr<capture::Scanner>(capture::UiPost)> makeScanner;
};

class TForm3 : public QDockWidget {
    Q_OBJECT
public:
    explicit TForm3(TForm3Services services);
    ~TForm3() override;

    QTabWidget* FunctionPanelPages = nullptr;
    QPushButton* btn_scan_append = nullptr;
    QPushButton* btn_scan_insert = nullptr;
    QPushButton* btn_scan_replace = nullptr;
    QPushButton* btn_selectscaner = nullptr;
    /// Shown in place of the scan buttons while a batch runs.
    QWidget* ScanFeedback = nullptr;
    QLabel* ScanProgress = nullptr;
    QPushButton* btn_scan_stop = nullptr;

    ScanPanel& Rules() { return *rules_; }
    /// The widget bound to a control of the table.
    QWidget* ControlWidget(const std::string& name) const;
    /// Puts the model's state into the widgets.
    void SyncFromModel();
    /// One page for the field-area designer (the caller frees it).
    DibHandle AcquireSinglePage() { return rules_->AcquireSinglePage(); }

private:
    void BuildSheet();
    imageops::ImageProcessSettings CurrentSettings();
    /// The count and the stop follow the batch.
    void ShowProgress();

    TForm3Services services_;
    // Shared with a probe left to a backend that hangs; no batch runs while
    // a probe is under way, so the scanner it keeps has none.
    std::shared_ptr<capture::Scanner> scanner_;
    capture::PageImaging imaging_;
    std::unique_ptr<capture::WorkFolder> work_;
    std::unique_ptr<capture::PagePlacer> placer_;
    std::unique_ptr<ArchiveScanWorkspace> workspace_;
    std::unique_ptr<ScanPanel> rules_;
    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, QWidget*> labels_;
    bool syncing_ = false;
    QWidget* scanButtons_ = nullptr;
    QShortcut* stopKey_ = nullptr;
    imageops::ImageProcessSettings settings_;
    std::filesystem::file_time_type settingsStamp_{};
    bool settingsRead_ = false;
};

}  // namespace docketeer::workspace::scanpanel
