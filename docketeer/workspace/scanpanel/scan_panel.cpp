#include "docketeer/workspace/scanpanel/scan_panel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "docketeer/store/database/connection.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::scanpanel {

using capture::Capability;

// One probe of the scanner's sources, shared by the panel and the thread
// that asks. A probe the panel left (`left`) hands nothing back.
struct ScanPanel::Probe {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool left = false;
    bool pickDefault = false;  ///< the start-up probe: its default becomes current
    std::vector<capture::SourceInfo> found;
    int foundDefault = -1;
};

ScanPanel::ScanPanel(ScanPanelDeps deps)
    : deps_(std::move(deps)),
      templates_(deps_.scanXmlPath, deps_.ui),
      pipeline_(capture::PipelineDeps{deps_.imaging, deps_.work, deps_.sink, deps_.reader, deps_.barcodeFields,
                                      deps_.fieldValue, [this]() -> std::optional<capture::Resolution> {
                                          auto x = deps_.scanner.Get(Capability::kXResolution);
                                          auto y = deps_.scanner.Get(Capability::kYResolution);
                                          if (!x) return std::nullopt;
                                          return capture::Resolution{*x, y.value_or(*x)};
                                      }}) {}

ScanPanel::~ScanPanel() { LeaveProbe(); }

// ---- Start-up and templates --------------------------------------------------------

void ScanPanel::FormCreate() {
    if (!deps_.reader) {
        auto& items = controls_[kCutMode].items;
        items.erase(std::remove(items.begin(), items.end(), std::string(kCutBarcodeText)), items.end());
    }
    singlePageMode_ = false;
    singlePage_.reset();
    scanStarted_ = false;
    sourceActive_ = false;

    templates_.Load();
    Control& type = controls_[kTypeName];
    type.items = templates_.Names();
    type.text = type.items.empty() ? std::string(kDefaultTemplate) : type.items.front();
    ComboBox_TYPENAMEChange(true);
    SpeedButton2Click(false);

    sources_.clear();
    sourceIndex_ = -1;
    StartProbe(true);
}

void ScanPanel::StartProbe(bool pickDefault) {
    if (probe_) return;  // the one under way answers
    if (prober_.joinable()) prober_.join();
    probe_ = std::make_shared<Probe>();
    probe_->pickDefault = pickDefault;
    // Nothing of the panel's goes to the thread: it may outlive the panel.
    prober_ =
        std::thread([probe = probe_, &scanner = deps_.scanner, keep = deps_.scannerOwner, found = deps_.sourcesFound] {
            auto sources = scanner.Sources();
            std::lock_guard lock(probe->m);
            if (probe->left) return;  // the scanner may be gone unless `keep` holds it
            probe->found = std::move(sources);
            probe->foundDefault = scanner.DefaultSource();
            probe->done = true;
            probe->cv.notify_all();
            if (found) found();
        });
}

bool ScanPanel::TakeSources() {
    if (!probe_) return false;
    {
        std::lock_guard lock(probe_->m);
        if (!probe_->done) return false;
        const bool had = sourceIndex_ >= 0 && sourceIndex_ < static_cast<int>(sources_.size());
        const std::string current = had ? sources_[sourceIndex_].name : std::string();
        sources_ = std::move(probe_->found);
        const int d = probe_->foundDefault;
        if (probe_->pickDefault && d >= 0 && d < static_cast<int>(sources_.size())) {
            sourceIndex_ = d;
            controls_[kEdtScanerName].text = sources_[d].product;
        } else if (had) {
            auto it = std::find_if(sources_.begin(), sources_.end(),
                                   [&](const capture::SourceInfo& s) { return s.name == current; });
            sourceIndex_ = it == sources_.end() ? -1 : static_cast<int>(it - sources_.begin());
        }
    }
    probe_.reset();
    prober_.join();  // the thread is past its last step
    return true;
}

bool ScanPanel::WaitForSources() {
    if (!probe_) return true;
    {
        std::unique_lock lock(probe_->m);
        if (!probe_->cv.wait_for(lock, deps_.deviceWait, [this] { return probe_->done; })) {
            lock.unlock();
            deps_.ui.Error(kMsgStillProbing);
            return false;
        }
    }
    TakeSources();
    return true;
}

void ScanPanel::LeaveProbe() {
    if (!prober_.joinable()) return;
    if (probe_) {
        std::unique_lock lock(probe_->m);
        if (!probe_->cv.wait_for(lock, deps_.deviceWait, [this] { return probe_->done; })) {
            // A backend that hangs in its probe does not hang the program.
            probe_->left = true;
            lock.unlock();
            prober_.detach();
            return;
        }
    }
    prober_.join();
}

void ScanPanel::ComboBox_TYPENAMEChange(bool withSender) {
    const Control& type = controls_[kTypeName];
    const std::string name = withSender ? type.text : std::string(kCurrentSettings);
    if (withSender && std::find(type.items.begin(), type.items.end(), name) == type.items.end()) return;
    templates_.Apply(name, controls_);
}

void ScanPanel::SpeedButton2Click(bool withSender) {
    Control& type = controls_[kTypeName];
    std::string name = kCurrentSettings;
    if (withSender) {
        type.text = database::TrimControl(type.text);
        name = type.text;
    }
    if (name.empty()) return;
    templates_.Save(name, controls_);
    if (withSender && std::find(type.items.begin(), type.items.end(), name) == type.items.end())
        type.items.insert(type.items.begin(), name);
}

void ScanPanel::SpeedButton3Click() {
    Control& type = controls_[kTypeName];
    const std::string name = database::TrimControl(type.text);
    auto it = std::find(type.items.begin(), type.items.end(), name);
    if (name.empty() || it == type.items.end()) return;
    type.items.erase(it);
    templates_.Delete(name);
}

void ScanPanel::btn_selectscanerClick() {
    if (commandRunning_) return;
    // A fresh list, asked for on the probe's thread: a backend that hangs
    // keeps the window waiting no longer than a device that does not stop.
    StartProbe(false);
    deps_.workspace.SetBusyCursor(true);
    const bool listed = WaitForSources();
    deps_.workspace.SetBusyCursor(false);
    if (!listed) return;
    sourceIndex_ = deps_.workspace.ChooseSource(sources_, sourceIndex_);
    if (sourceIndex_ >= 0 && sourceIndex_ < static_cast<int>(sources_.size()))
        controls_[kEdtScanerName].text = sources_[sourceIndex_].product;
    if (duplexRefusedBy_ >= 0 && duplexRefusedBy_ != sourceIndex_) {
        duplexRefusedBy_ = -1;
        controls_[kDuplex].enabled = true;  // another device may have it
    }
}

// ---- Scan commands -------------------------------------------------------------------

void ScanPanel::btn_scan_appendClick() {
    deps_.workspace.CancelTreeRename();
    auto file = deps_.workspace.SelectedFile();
    pipeline_.BeginAppend(file, file ? deps_.workspace.PageCount() : 0, controls_.CutMode(),
                          controls_[kCutPages].value);
    BeginCommand();
}

void ScanPanel::btn_scan_insertClick() {
    auto at = deps_.workspace.FocusedPage();
    if (!at) return;
    pipeline_.BeginInsert(at->index, at->fileDir, at->pageNumber, deps_.workspace.PagePrefix());
    deps_.workspace.ClearPageSelection();
    BeginCommand();
}

void ScanPanel::btn_scan_replaceClick() {
    deps_.workspace.CancelTreeRename();
    auto index = deps_.workspace.SelectedPage();
    if (!index) return;
    pipeline_.BeginReplace(*index, deps_.workspace.PagePathsFrom(*index));
    BeginCommand();
}

void ScanPanel::BeginCommand() {
    commandRunning_ = true;
    stopShown_ = false;
    stopRequested_ = false;
    stopNote_.clear();
    deps_.workspace.SetScanRunning(true);
    StartScan();
}

void ScanPanel::StartScan() {
    pipeline_.StartBatch(controls_.CutMode(), std::max(controls_[kRotate].index, 0));
    capture::Scanner& scanner = deps_.scanner;
    if (!WaitForSources()) {
        if (!singlePageMode_) EndCommand();
        return;
    }
    if (sourceIndex_ < 0 || sourceIndex_ >= static_cast<int>(sources_.size())) {
        deps_.ui.Error(kMsgChooseScanner);
        if (!singlePageMode_) EndCommand();
        return;
    }
    if (!scanner.IsOpen()) scanner.Open(sourceIndex_);
    if (!scanner.IsOpen()) {
        deps_.ui.Error(kMsgConnectFailed);
        if (!singlePageMode_) EndCommand();
        return;
    }
    if (pipeline_.State().FAcquireCount == 0) {
        // Each failure is ignored: the device then scans with its own setting.
        scanner.Set(Capability::kTransferMechanism, 0);
        scanner.Set(Capability::kPixelType, std::min(2, std::max(controls_[kImage].index, 0)));
        scanner.Set(Capability::kUnits, 0);
        try {
            scanner.Set(Capability::kXResolution, std::stod(controls_[kDpi].Text()));
        } catch (const std::exception&) {
        }
        // The units stay inches even with the set-up box checked: asked in
        // centimetres, the resolution would come back as dots per centimetre
        // and pages would be stored at a third of their real resolution.
        scanner.Set(Capability::kPaperSource, std::max(controls_[kPaperSource].index, 0));
        SetDuplex();
        int pages = 0;
        if (singlePageMode_)
            pages = 1;
        else if (controls_[kScanPages].checked)
            pages = controls_[kScanPagesSpin].value;
        scanner.Set(Capability::kPageCount, std::clamp(pages, 0, capture::kMaxPageCount));
    }
    if (!ShowScanSetup()) {
        if (!singlePageMode_) EndCommand();
        return;
    }
    const bool enabled = scanner.Enable({[this](DibHandle image, bool& cancel) { TwainTwainAcquire(image, cancel); },
                                         [this](const std::string& error) { TwainSourceDisable(error); }});
    if (!enabled) {
        deps_.ui.Error(kMsgConnectFailed);
        if (!singlePageMode_) EndCommand();
        return;
    }
    if (!singlePageMode_) {
        deps_.workspace.SetBusyCursor(true);
        scanStarted_ = true;
        sourceActive_ = true;
        BatchChanged();
    }
}

void ScanPanel::SetDuplex() {
    Control& duplex = controls_[kDuplex];
    if (duplexRefusedBy_ == sourceIndex_) duplex.checked = false;
    const capture::CapResult r = deps_.scanner.Set(Capability::kDuplex, duplex.checked ? 1 : 0);
    if (!duplex.checked || r == capture::CapResult::kOk) return;
    // Front and back then come from the box, which the pipeline reads for every page.
    duplex.checked = false;
    duplex.enabled = false;
    duplexRefusedBy_ = sourceIndex_;
    if (deps_.controlsChanged) deps_.controlsChanged();
    if (!singlePageMode_) {
        char text[512];
        std::snprintf(text, sizeof text, kMsgNoDuplex, sources_[sourceIndex_].product.c_str());
        deps_.ui.Info(text);
    }
}

bool ScanPanel::ShowScanSetup() {
    if (!controls_[kShowScanSetup].checked) return true;
    capture::Scanner& scanner = deps_.scanner;
    if (scanner.Options().empty()) return true;  // nothing to choose
    const capture::SourceInfo& source = sources_[sourceIndex_];
    const std::string section = "SCANNER " + source.name;
    std::map<std::string, std::string> kept;
    if (!deps_.settingsPath.empty()) {
        const platform::IniFile ini = platform::IniFile::Load(deps_.settingsPath);
        for (const std::string& key : ini.Keys(section)) kept[key] = ini.ReadString(section, key);
    }
    // The values last chosen go to the device before the dialog shows, but
    // never mode, depth or resolution: those stay as the panel set them,
    // before the dialog and after it.
    capture::ScanSetup setup(capture::OptionsOf(scanner), std::move(kept));
    if (!deps_.workspace.ScanSetupDialog(setup, source.product)) return false;
    const std::map<std::string, std::string> chosen = setup.ChosenValues();
    // The area first: the device checks each corner against the other.
    for (const char* name : {"tl-x", "tl-y", "br-x", "br-y"})
        if (auto it = chosen.find(name); it != chosen.end()) scanner.SetOption(name, it->second);
    for (const auto& [name, value] : chosen) scanner.SetOption(name, value);
    if (!deps_.settingsPath.empty()) {
        if (auto ini = platform::IniFile::LoadForUpdate(deps_.settingsPath)) {
            ini->EraseSection(section);
            for (const auto& [name, value] : chosen) ini->WriteString(section, name, value);
            ini->Save(deps_.settingsPath);
        }
    }
    return true;
}

DibHandle ScanPanel::AcquireSinglePage() {
    if (singlePageMode_) return nullptr;  // one at a time
    pipeline_.MutableState().FAcquireCount = 0;
    singlePage_.reset();
    singlePageMode_ = true;
    singlePageLeft_ = false;
    stopRequested_ = false;
    StartScan();
    deps_.workspace.RunUntil([this] { return !deps_.scanner.IsEnabled() || singlePageLeft_; });
    DibHandle page = singlePage_.release();
    // A device still scanning (the designer left, or the program ends) is
    // cancelled here and waited for at most its bound.
    deps_.scanner.Close();
    singlePageMode_ = false;
    singlePageLeft_ = false;
    stopRequested_ = false;
    // What the device said as the stopped scan ended (a jam) is still news.
    if (!stopNote_.empty()) deps_.ui.Error(std::exchange(stopNote_, {}));
    return page;
}

void ScanPanel::LeaveSinglePage() {
    if (singlePageMode_) singlePageLeft_ = true;
}

capture::PipelineOptions ScanPanel::Options() const {
    capture::PipelineOptions o;
    o.image = controls_[kImage].index;
    o.cropBlackBorder = controls_[kCropBlackBox].checked;
    o.deleteBlank = controls_[kDelBlank].checked;
    o.deskew = controls_[kDeskew].checked;
    o.autoDivide = controls_[kAutoDivide].checked;
    o.autoCrop = controls_[kAutoCrop].checked;
    o.smoothBackground = controls_[kBeijing].checked;
    o.duplex = controls_[kDuplex].checked;
    o.folded = controls_[kZhedie].checked;
    if (deps_.settings) o.settings = deps_.settings();
    return o;
}

// ---- Batch events ------------------------------------------------------------------------

void ScanPanel::TwainTwainAcquire(DibHandle image, bool& cancel) {
    if (singlePageMode_) {
        singlePage_.reset(image);  // a second page replaces none: the transfer is cancelled here
        cancel = true;
        return;
    }
    pipeline_.Acquire(image, Options());
    BatchChanged();
    if (!pipeline_.Stopped()) return;
    // A page that could not be stored ends the batch; the command ends with it.
    cancel = true;
    if (!stopShown_) {
        stopShown_ = true;
        if (!pipeline_.StopReason().empty()) deps_.ui.Error(pipeline_.StopReason());
    }
}

void ScanPanel::TwainSourceDisable(const std::string& error) {
    // A device that failed mid-batch: the pages placed so far stay. What it
    // says as a stopped batch ends goes beside the batch's count.
    if (stopRequested_)
        stopNote_ = error;
    else if (!error.empty())
        deps_.ui.Error(error);
    if (!sourceActive_) return;
    deps_.workspace.SetBusyCursor(false);
    if (pipeline_.State().FScanMode == capture::ScanMode::kInsert)
        deps_.workspace.FinishInsertBatch(pipeline_.State().FInsertDir);
    pipeline_.BatchEnded();
    sourceActive_ = false;
    BatchChanged();
    if (deps_.post) deps_.post([this] { WMUSER1(); });
}

void ScanPanel::StopScan() {
    if ((!commandRunning_ && !singlePageMode_) || stopRequested_) return;
    stopRequested_ = true;
    deps_.scanner.Cancel();
    BatchChanged();
}

void ScanPanel::StopToClose() {
    if (!commandRunning_) return;
    stopToClose_ = true;
    StopScan();
}

std::string ScanPanel::ProgressText() const {
    if (stopRequested_) return kMsgStopping;
    char text[128];
    std::snprintf(text, sizeof text, kMsgScanning, pipeline_.State().FAcquireCount);
    return text;
}

void ScanPanel::WMUSER1() {
    if (!scanStarted_) return;
    scanStarted_ = false;
    // Every batch that started ends its command here unless the next one
    // starts: the commands come back and the device is closed.
    const bool source = sourceIndex_ >= 0 && sourceIndex_ < static_cast<int>(sources_.size());
    const bool autoStart = controls_[kContinuous].checked;
    const int seconds = autoStart ? controls_[kContinuousSpin].value : 0;
    if (source && !stopRequested_ && !pipeline_.Stopped() && pipeline_.State().FAcquireCount > 0 &&
        deps_.workspace.ContinuousPrompt(autoStart, seconds, pipeline_.State().FAcquireCount)) {
        StartScan();
        return;
    }
    const std::string note = std::move(stopNote_);
    // Closing says nothing of the count, only of a sheet to scan again.
    const bool stopped = stopRequested_ && (!stopToClose_ || !note.empty());
    EndCommand();
    if (stopped) {
        char text[128];
        std::snprintf(text, sizeof text, kMsgStopped, pipeline_.State().FStoredInBatch);
        if (note.empty())
            deps_.ui.Info(text);
        else
            deps_.ui.Error(text + ("\n" + note));
    }
}

void ScanPanel::EndCommand() {
    pipeline_.EndCommand();  // a waiting folded half is freed
    stopShown_ = false;
    stopRequested_ = false;
    stopToClose_ = false;
    deps_.scanner.Close();
    if (commandRunning_) {
        commandRunning_ = false;
        deps_.workspace.SetScanRunning(false);
    }
    BatchChanged();
}

}  // namespace docketeer::workspace::scanpanel
