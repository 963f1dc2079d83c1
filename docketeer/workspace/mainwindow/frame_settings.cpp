#include "docketeer/workspace/mainwindow/frame_settings.h"

#include <algorithm>
#include <filesystem>

#include "docketeer/store/database/program_paths.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::mainwindow {

int ReadThumbSize(const std::string& settingsPath) {
    int v = platform::IniFile::Load(settingsPath).ReadInteger(kThumbSection, kThumbKey, kThumbSizeDefaultPx);
    return std::clamp(v, kThumbSizeMinPx, kThumbSizeMaxPx);
}

bool WriteThumbSize(const std::string& settingsPath, int sizePx) {
    return platform::WriteProfileString(settingsPath, kThumbSection, kThumbKey, std::to_string(sizePx));
}

int ScanPanelHeight(int panelHeightPx, int pageControlHeightPx) {
    return panelHeightPx - (panelHeightPx - pageControlHeightPx) / 2;
}

bool OpenHelpDocument(const std::string& appDir, const std::string& name, DocumentOpener& opener,
                      common::MessageSink& ui) {
    std::string path = database::FindNoCase(appDir, name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        ui.Show(common::MessageIcon::Information, common::kCaptionError, kMsgHelpMissing);
        return false;
    }
    return opener.Open(path);
}

}  // namespace docketeer::workspace::mainwindow
