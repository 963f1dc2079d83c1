// The scan panel's view of the archive: the selected file, the page list's
// focused or selected page, showing the file again after an insert scan.
// What only a window can do (cursor, dialogs, the event loop, the tree's
// rename editor and command states) comes in as hooks.
#pragma once

#include <functional>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/workspace/scanpanel/scan_panel.h"

namespace docketeer::workspace::scanpanel {

struct WindowHooks {
    std::function<void()> cancelTreeRename;
    std::function<void(bool)> scanRunning;
    std::function<void(bool)> busyCursor;
    std::function<int(const std::vector<capture::SourceInfo>&, int)> chooseSource;
    std::function<bool(bool autoStart, int seconds, int pages)> continuousPrompt;
    std::function<void(const std::function<bool()>&)> runUntil;
    std::function<bool(capture::ScanSetup&, const std::string& product)> scanSetup;
    /// The page list's focused item, -1 for none.
    std::function<int()> focusedItem;
    std::function<void(int)> setFocusedItem;
};

class ArchiveScanWorkspace final : public ScanWorkspace {
public:
    ArchiveScanWorkspace(archive::TImageManager& archive, WindowHooks hooks)
        : archive_(archive), hooks_(std::move(hooks)) {}

    void CancelTreeRename() override;
    std::optional<capture::FileRef> SelectedFile() override;
    int PageCount() override { return archive_.PageList().Count(); }
    std::optional<InsertPoint> FocusedPage() override;
    void ClearPageSelection() override { archive_.PageList().ClearSelection(); }
    std::optional<int> SelectedPage() override;
    std::vector<std::string> PagePathsFrom(int index) override;
    std::string PagePrefix() override { return archive_.PagePrefix(); }
    void FinishInsertBatch(const std::string& fileDir) override;
    void SetScanRunning(bool running) override;
    void SetBusyCursor(bool busy) override;
    int ChooseSource(const std::vector<capture::SourceInfo>& sources, int current) override;
    bool ContinuousPrompt(bool autoStart, int seconds, int pages) override;
    bool ScanSetupDialog(capture::ScanSetup& setup, const std::string& product) override;
    void RunUntil(const std::function<bool()>& done) override;

private:
    archive::TImageManager& archive_;
    WindowHooks hooks_;
};

}  // namespace docketeer::workspace::scanpanel
