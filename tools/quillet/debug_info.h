// The scanner driver's debug settings file, DebugInfo.ini, under the user's
// documents folder, and how it comes to exist on the first run.
#pragma once

#include <string>

#include "winapp/shell.h"

namespace quillet {

extern const wchar_t kDebugInfoSection[];   // "DebugInfo"
extern const wchar_t kDebugImageSection[];  // "DebugImage"
/// What RootPath reads as when the file has none.
extern const wchar_t kMissingRootPath[];  // "Error"

/// `documents`\Haldrem\Debug_Logs\DebugInfo.ini, creating the folders that do
/// not exist yet; empty when they cannot be created.
std::wstring GetDebugInfoIniPath(const std::wstring& documents);
/// The log folder a fresh file gets: `documents`\Haldrem\Debug\.
std::wstring DefaultRootPath(const std::wstring& documents);
/// Both sections anew: level 0, no SaveInfoPath, `root`, all image switches off.
bool WriteDefaultDebugInfo(const std::wstring& file, const std::wstring& root);
/// First run: the file becomes the own DebugInfo.ini of an installed model
/// (the last, by name, whose file has the archive attribute alone), or the
/// defaults when there is none.
void CreateDebugInfo(winapp::Shell& shell, const std::wstring& file, const std::wstring& documents);

/// Which image switch a debug level offers.
struct ImageSwitch {
    int id;
    int minLevel;
};
extern const ImageSwitch kImageSwitches[3];

}  // namespace quillet
