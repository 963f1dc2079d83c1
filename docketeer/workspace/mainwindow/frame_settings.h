// Values of the main window frame: the thumbnail size kept in the settings
// file, the height kept for the docked scan panel, and the help documents.
#pragma once

#include <functional>
#include <string>

#include "docketeer/store/common/message_sink.h"

namespace docketeer::workspace::mainwindow {

inline constexpr int kThumbSizeMinPx = 78;
inline constexpr int kThumbSizeMaxPx = 720;
inline constexpr int kThumbSizeDefaultPx = 200;
inline constexpr const char* kThumbSection = "ImagePorcess";
inline constexpr const char* kThumbKey = "ThumbSize";

/// Stores the size; false when the file could not be written. It is never
/// read back: every start shows kThumbSizeDefaultPx.
bool WriteThumbSize(const std::string& settingsPath, int sizePx);

/// Height kept for the docked scan panel: H - (H - P) / 2 with H the
/// panel's height and P its page control's (division towards zero).
int ScanPanelHeight(int panelHeightPx, int pageControlHeightPx);

/// The folder file dialogs start in: the one used last when it still
/// exists, else `home` + "/Pictures" when that exists, else `home`.
std::string DialogStartFolder(const std::string& settingsPath, const std::string& home);
/// Keeps `folder` as the one used last; false when it could not be written.
bool RememberDialogFolder(const std::string& settingsPath, const std::string& folder);
inline constexpr const char* kDialogSection = "FileDialogs";
inline constexpr const char* kDialogFolderKey = "LastFolder";

inline constexpr const char* kHelpFile = "help.pdf";
inline constexpr const char* kReleaseNotesFile = "版本升级说明.txt";
inline constexpr const char* kMsgHelpMissing = "帮助文件丢失!";

/// Opens a document with the desktop's default program.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    /// Hands `path` to the desktop; `done` runs later on the window's thread
    /// with whether a program took it (the desktop's opener said so by its
    /// exit status).
    virtual void Open(const std::string& path, std::function<void(bool opened)> done) = 0;
};

/// Opens `appDir` + `name` (found without regard to case); when it is not
/// there, an information box "帮助文件丢失!" with the error caption, and
/// when no program takes it, an information box that says where it is.
/// True when the document was handed to the opener. `ui` must outlive the
/// opener's answer.
bool OpenHelpDocument(const std::string& appDir, const std::string& name, DocumentOpener& opener,
                      common::MessageSink& ui);
/// The message when no program opened the help document at `path`.
std::string HelpNotOpenedMessage(const std::string& path);

}  // namespace docketeer::workspace::mainwindow
