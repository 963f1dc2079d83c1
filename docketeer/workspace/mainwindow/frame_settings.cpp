/*
 * Keeps small window settings in the settings file and opens help documents. The dialog folder
 * makes a round trip: RememberDialogFolder writes it and DialogStartFolder reads it back, checking
 * that it still exists.
 */
#include "docketeer/workspace/mainwindow/frame_settings.h"

#include <algorithm>
#include <filesystem>

#include "docketeer/store/database/program_paths.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::mainwindow {

bool WriteThumbSize(const std::string& settingsPath, int sizePx) {
    return platform::WriteProfileString(settingsPath, kThumbSection, kThumbKey, std::to_string(sizePx));
}

std::string DialogStartFolder(const std::string& settingsPath, const std::string& home) {
    std::error_code ec;
    const std::string last = platform::GetProfileString(settingsPath, kDialogSection, kDialogFolderKey);
    // With the error code a folder that can't be examined counts as missing instead of throwing.
    if (!last.empty() && std::filesystem::is_directory(last, ec)) return last;
    const std::string pictures = home + "/Pictures";
    // An empty home would turn the path into "/Pictures" at the file system's root, hence the
    // first test.
    if (!home.empty() && std::filesystem::is_directory(pictures, ec)) return pictures;
    return home;
}

bool RememberDialogFolder(const std::string& settingsPath, const std::string& folder) {
    if (folder.empty()) return false;
    return platform::WriteProfileString(settingsPath, kDialogSection, kDialogFolderKey, folder);
}

int ScanPanelHeight(int panelHeightPx, int pageControlHeightPx) {
    // Half the surplus is taken off: 300 and 200 give 300 - 50 = 250. A surplus of 1 halves to 0,
    // so 101 and 100 give 101.
    return panelHeightPx - (panelHeightPx - pageControlHeightPx) / 2;
}

bool OpenHelpDocument(const std::string& appDir, const std::string& name, DocumentOpener& opener,
                      common::MessageSink& ui) {
    std::string path = database::FindNoCase(appDir, name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        ui.Error(kMsgHelpMissing);
        return false;
    }
    // The answer comes after this function has returned, so the path is captured by value while ui
    // is only referred to.
    opener.Open(path, [&ui, path](bool opened) {
        if (!opened) ui.Error(HelpNotOpenedMessage(path));
    });
    // Says that the document was handed over, not that a program opened it.
    return true;
}

std::string HelpNotOpenedMessage(const std::string& path) {
    return "无法打开帮助文件：系统中没有可以打开它的程序。\n帮助文件在：" + path;
}

}  // namespace docketeer::workspace::mainwindow
