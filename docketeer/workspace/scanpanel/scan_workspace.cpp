/*
 * Answers the scan panel from the archive's live tree selection and page list, and forwards the
 * rest to the window hooks. Nothing is cached, so an answer holds only until the selection
 * changes; an insert batch therefore carries its folder from FocusedPage's result to
 * FinishInsertBatch. Any hook may be empty: each call tests it first and otherwise does nothing or
 * returns a fixed fallback.
 */
#include "docketeer/workspace/scanpanel/scan_workspace.h"

#include <algorithm>
#include <filesystem>

#include "docketeer/store/capture/page_placement.h"

namespace docketeer::workspace::scanpanel {

void ArchiveScanWorkspace::CancelTreeRename() {
    if (hooks_.cancelTreeRename) hooks_.cancelTreeRename();
}

std::optional<capture::FileRef> ArchiveScanWorkspace::SelectedFile() {
    archive::TreeNode* n = archive_.Tree().Selected();
    if (archive::NodeKind(n) != archive::kFileKind) return std::nullopt;
    return capture::PagePlacer::RefOf(n);
}

std::optional<InsertPoint> ArchiveScanWorkspace::FocusedPage() {
    pagelist::PageListModel& list = archive_.PageList();
    int focused = hooks_.focusedItem ? hooks_.focusedItem() : -1;
    // Without a usable focus, the first selected index stands in and becomes the focused item;
    // with no selection either, there is no insert point.
    if (focused < 0 || focused >= list.Count()) {
        auto selected = list.SelectedIndices();
        if (selected.empty()) return std::nullopt;
        focused = selected.front();
        if (hooks_.setFocusedItem) hooks_.setFocusedItem(focused);
    }
    InsertPoint at;
    at.index = focused;
    // parent_path() drops the trailing slash, so it is put back: "/img/7/P0000002.tif" gives
    // "/img/7/".
    at.fileDir = std::filesystem::path(archive_.PagePath(focused)).parent_path().string() + "/";
    try {
        at.pageNumber = std::stoi(list.Item(focused).Sub(pagelist::kSubPageNumber));
    } catch (const std::exception&) {
        // stoi throws on text without a leading number or out of int range.
        at.pageNumber = 1;
    }
    return at;
}

std::optional<int> ArchiveScanWorkspace::SelectedPage() {
    auto selected = archive_.PageList().SelectedIndices();
    if (selected.empty()) return std::nullopt;
    return selected.front();
}

std::vector<std::string> ArchiveScanWorkspace::PagePathsFrom(int index) {
    std::vector<std::string> paths;
    // A negative index starts at 0; one at or past Count() yields an empty list.
    for (int i = std::max(index, 0); i < archive_.PageList().Count(); ++i) paths.push_back(archive_.PagePath(i));
    return paths;
}

void ArchiveScanWorkspace::FinishInsertBatch(const std::string& fileDir) {
    // The file the pages went into, whichever file the operator opened meanwhile.
    const std::string& root = archive_.ImagesRoot();
    // Only a folder strictly below the root is renumbered: root "/img/" and "/img/7/" pass on
    // "7/".
    if (fileDir.size() > root.size() && fileDir.compare(0, root.size(), root) == 0)
        archive_.RenumberPages(fileDir.substr(root.size()), nullptr, false, nullptr);
    archive_.Pages().ForgetShownType();
    if (archive::TreeNode* n = archive_.Tree().Selected()) archive_.ShowNode(n, nullptr);
}

void ArchiveScanWorkspace::SetScanRunning(bool running) {
    if (hooks_.scanRunning) hooks_.scanRunning(running);
}

void ArchiveScanWorkspace::SetBusyCursor(bool busy) {
    if (hooks_.busyCursor) hooks_.busyCursor(busy);
}

int ArchiveScanWorkspace::ChooseSource(const std::vector<capture::SourceInfo>& sources, int current) {
    return hooks_.chooseSource ? hooks_.chooseSource(sources, current) : current;
}

bool ArchiveScanWorkspace::ScanSetupDialog(capture::ScanSetup& setup, const std::string& product) {
    // Without a hook the setup counts as accepted, unchanged.
    return !hooks_.scanSetup || hooks_.scanSetup(setup, product);
}

bool ArchiveScanWorkspace::ContinuousPrompt(bool autoStart, int seconds, int pages) {
    // Without a hook the answer is false, which stops after this batch.
    return hooks_.continuousPrompt && hooks_.continuousPrompt(autoStart, seconds, pages);
}

void ArchiveScanWorkspace::RunUntil(const std::function<bool()>& done) {
    // Without a hook this returns at once and done is not called.
    if (hooks_.runUntil) hooks_.runUntil(done);
}

}  // namespace docketeer::workspace::scanpanel
