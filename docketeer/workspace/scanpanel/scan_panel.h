// The scan panel's rules (TForm3, "功能面板"): the controls, the scan
// templates, the three scan commands, StartScan with the device set-up,
// single-page scans, and the events of a batch: each delivered image goes to
// the capture pipeline, the end of a batch offers the next one through the
// continuous-scan prompt. No widgets: the Qt form binds to it, and the
// archive side is reached through ScanWorkspace.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "docketeer/store/capture/capture_pipeline.h"
#include "docketeer/store/capture/scanner.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/scanpanel/panel_controls.h"
#include "docketeer/workspace/scanpanel/scan_templates.h"

namespace docketeer::workspace::scanpanel {

inline constexpr const char* kMsgChooseScanner = "请选择扫描仪!";
inline constexpr const char* kMsgConnectFailed = "连接扫描仪出错!";
inline constexpr const char* kMsgStillProbing = "正在查找扫描仪，请稍后再试。";

/// Where an insert scan puts its pages: before the page-list item `index`,
/// which shows page `pageNumber` of the file whose folder is `fileDir`.
struct InsertPoint {
    int index = 0;
    std::string fileDir;  ///< ends with "/"
    int pageNumber = 1;
};

/// What the panel needs of the main window and the archive.
class ScanWorkspace {
public:
    virtual ~ScanWorkspace() = default;
    /// Ends an in-place rename of the selected tree node.
    virtual void CancelTreeRename() = 0;
    /// The selected tree node when it is a file.
    virtual std::optional<capture::FileRef> SelectedFile() = 0;
    virtual int PageCount() = 0;
    /// The page list's focused item (the selected one becomes focused when
    /// none is); none when there is neither.
    virtual std::optional<InsertPoint> FocusedPage() = 0;
    virtual void ClearPageSelection() = 0;
    virtual std::optional<int> SelectedPage() = 0;
    /// The paths of the page-list items from `index` to the end.
    virtual std::vector<std::string> PagePathsFrom(int index) = 0;
    virtual std::string PagePrefix() = 0;
    /// After an insert batch: the file in `fileDir` (ends with "/") is
    /// renumbered so the inserted pages take their places, and the selected
    /// node is shown again.
    virtual void FinishInsertBatch(const std::string& fileDir) = 0;
    /// Tree commands that could delete the scan's target are off while true.
    virtual void SetScanRunning(bool running) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    /// The source-selection dialog: the chosen index, -1 when cancelled.
    virtual int ChooseSource(const std::vector<capture::SourceInfo>& sources, int current) = 0;
    /// The continuous-scan prompt, modal: true for Continue. `pages`: what
    /// the command has received so far.
    virtual bool ContinuousPrompt(bool autoStart, int seconds, int pages) = 0;
    /// The scanner's settings dialog, modal: false when cancelled.
    virtual bool ScanSetupDialog(capture::ScanSetup& setup, const std::string& product) { return true; }
    /// Runs the event loop until `done` (single-page scans).
    virtual void RunUntil(const std::function<bool()>& done) = 0;
};

struct ScanPanelDeps {
    capture::Scanner& scanner;
    common::MessageSink& ui;
    ScanWorkspace& workspace;
    capture::UiPost post;  ///< posts the end-of-batch offer
    std::string scanXmlPath;
    const barcode::BarcodeReader* reader = nullptr;
    capture::PageImaging& imaging;
    capture::WorkFiles& work;
    capture::CaptureSink& sink;
    std::function<imageops::ImageProcessSettings()> settings;  ///< none: the defaults
    std::function<capture::BarcodeFields()> barcodeFields;
    capture::FieldValuePicker fieldValue;
    /// Called on the enumerating thread once the source list is known; the
    /// form then calls TakeSources on its own thread.
    std::function<void()> sourcesFound = nullptr;
    /// The rules changed a control themselves (the duplex box of a device
    /// without duplex); the form shows the controls again.
    std::function<void()> controlsChanged = nullptr;
    /// A batch started, an image came, a stop was asked for or the batch
    /// ended: the form shows SourceActive() and ProgressText() again.
    std::function<void()> batchChanged = nullptr;
    /// The program folder's settings file: the settings dialog's last values
    /// per device. Empty: nothing is remembered.
    std::string settingsPath = {};
    /// How long the window's thread waits for a device probe that has not
    /// answered, as closing waits for a device that does not end its batch.
    std::chrono::milliseconds deviceWait = capture::kDeviceEndWait;
    /// The scanner's owner when it is shared: a probe left to a backend
    /// that hangs keeps the scanner until the backend answers.
    std::shared_ptr<capture::Scanner> scannerOwner = nullptr;
};

inline constexpr const char* kMsgScanning = "正在扫描，已收到 %d 页";
inline constexpr const char* kMsgStopping = "正在停止扫描……";
inline constexpr const char* kMsgStopped = "扫描已停止，本批共存入 %d 页。";

inline constexpr const char* kMsgNoDuplex = "扫描仪“%s”不支持双面扫描，本次按单面扫描。";

class ScanPanel {
public:
    explicit ScanPanel(ScanPanelDeps deps);
    ~ScanPanel();
    ScanPanel(const ScanPanel&) = delete;
    ScanPanel& operator=(const ScanPanel&) = delete;

    PanelControls& Controls() { return controls_; }
    ScanTemplates& Templates() { return templates_; }
    capture::CapturePipeline& Pipeline() { return pipeline_; }

    /// Start-up: barcode cut item, templates, and the source list asked for
    /// on a worker thread (probing every backend takes seconds); the default
    /// source and its product name follow through TakeSources.
    void FormCreate();
    /// Takes the list found by the probe, when it is done: after the
    /// start-up probe the default source becomes current and its product
    /// name shows; after a later one the current source stays by its name.
    /// True when the controls changed.
    bool TakeSources();
    /// Applies the template named in the combo (with a sender), or the
    /// reserved one (without).
    void ComboBox_TYPENAMEChange(bool withSender);
    void SpeedButton2Click(bool withSender);  ///< "保存"
    void SpeedButton3Click();                 ///< "删除"
    void ComboBox_CUTMODEChange() { controls_.CutModeChanged(); }
    /// Chooses the source; refused while a scan command runs, whose batch
    /// belongs to the source it started on.
    void btn_selectscanerClick();

    void btn_scan_appendClick();
    void btn_scan_insertClick();
    void btn_scan_replaceClick();
    void StartScan();
    /// One page for the field-area designer; the caller frees it. Null when
    /// none came. Runs the event loop until the device ends the scan, the
    /// caller leaves it (LeaveSinglePage) or the program ends; a device
    /// still scanning then is cancelled and waited for at most its bound.
    DibHandle AcquireSinglePage();
    /// The designer closes: its scan ends now, as at the end of the program.
    void LeaveSinglePage();

    /// Stops the running batch (see Scanner::Cancel): no further sheet is
    /// begun, and every image the device delivers whole is placed. Once the
    /// device has answered, the command ends without the offer of another
    /// batch and the operator is told how many pages the batch stored, in
    /// the same box as what the device said as it ended (a jam, a sheet
    /// left half read). A single-page scan stops the same way and returns
    /// no page.
    void StopScan();
    /// The window closes during a command: the same stop, without the count
    /// at the end (the window goes once the command has ended).
    void StopToClose();
    bool StopRequested() const { return stopRequested_; }
    /// What the operator sees while a batch runs.
    std::string ProgressText() const;

    /// The batch ended (posted after the source was disabled).
    void WMUSER1();

    /// The current source; waits for the start-up probe (at most deviceWait).
    int SourceIndex() {
        WaitForSources();
        return sourceIndex_;
    }
    bool ScanStarted() const { return scanStarted_; }
    bool CommandRunning() const { return commandRunning_; }
    bool SourceActive() const { return sourceActive_; }
    /// The pipeline's options from the controls and settings now.
    capture::PipelineOptions Options() const;

private:
    void TwainTwainAcquire(DibHandle image, bool& cancel);
    void TwainSourceDisable(const std::string& error);
    /// The command is prepared: its commands go off and the first batch starts.
    void BeginCommand();
    void EndCommand();
    void BatchChanged() {
        if (deps_.batchChanged) deps_.batchChanged();
    }
    /// Sets duplex as the box says; a device that refuses it scans
    /// single-sided, and the box is cleared and disabled for that device.
    void SetDuplex();
    /// The settings dialog when the box says so: false when the operator
    /// cancelled it (the batch does not start).
    bool ShowScanSetup();
    struct Probe;
    /// Asks the scanner for its sources on a thread of its own, unless a
    /// probe is still under way: a backend that hangs is not asked twice.
    void StartProbe(bool pickDefault);
    /// Uses of the source list wait for a probe under way, at most
    /// deviceWait; false (and the operator told) when it has not answered.
    bool WaitForSources();
    /// The panel goes: the probe is waited for at most deviceWait, then left
    /// to the backend with nothing of the panel's.
    void LeaveProbe();

    ScanPanelDeps deps_;
    PanelControls controls_;
    ScanTemplates templates_;
    capture::CapturePipeline pipeline_;
    int sourceIndex_ = -1;
    bool scanStarted_ = false;
    bool sourceActive_ = false;
    bool singlePageMode_ = false;
    bool commandRunning_ = false;
    bool stopShown_ = false;       ///< the pipeline's stop was reported
    bool stopRequested_ = false;   ///< the operator stopped the command
    std::string stopNote_;         ///< what the device said as the stopped batch ended
    bool stopToClose_ = false;     ///< ...because the window closes
    bool singlePageLeft_ = false;  ///< the designer left its scan
    int duplexRefusedBy_ = -1;     ///< the source that refused duplex, -1 for none
    platform::ScopedGlobal singlePage_;
    std::vector<capture::SourceInfo> sources_;
    // The probe under way (or done and not yet taken): its thread fills it,
    // the panel's thread takes it. The scanner is not touched elsewhere
    // while it runs.
    std::shared_ptr<Probe> probe_;
    std::thread prober_;
};

}  // namespace docketeer::workspace::scanpanel
