// Values of the main window frame: the thumbnail size kept in the settings
// file, the height kept for the docked scan panel, and the help documents.
#pragma once

#include <string>

#include "docketeer/store/common/message_sink.h"

namespace docketeer::workspace::mainwindow {

inline constexpr int kThumbSizeMinPx = 78;
inline constexpr int kThumbSizeMaxPx = 720;
inline constexpr int kThumbSizeDefaultPx = 200;
inline constexpr const char* kThumbSection = "ImagePorcess";
inline constexpr const char* kThumbKey = "ThumbSize";

/// The thumbnail size stored in `settingsPath`; the default when the file
/// or key is missing or not a number, clamped to the track bar's range.
int ReadThumbSize(const std::string& settingsPath);
/// Stores the size; false when the file could not be written.
bool WriteThumbSize(const std::string& settingsPath, int sizePx);

/// Height kept for the docked scan panel: H - (H - P) / 2 with H the
/// panel's height and P its page control's (division towards zero).
int ScanPanelHeight(int panelHeightPx, int pageControlHeightPx);

inline constexpr const char* kHelpFile = "help.pdf";
inline constexpr const char* kReleaseNotesFile = "版本升级说明.txt";
inline constexpr const char* kMsgHelpMissing = "帮助文件丢失!";

/// Opens a document with the desktop's default program.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    virtual bool Open(const std::string& path) = 0;
};

/// Opens `appDir` + `name` (found without regard to case); when it is not
/// there, an information box "帮助文件丢失!" with the error caption.
/// True when the document was handed to the opener.
bool OpenHelpDocument(const std::string& appDir, const std::string& name, DocumentOpener& opener,
                      common::MessageSink& ui);

}  // namespace docketeer::workspace::mainwindow
