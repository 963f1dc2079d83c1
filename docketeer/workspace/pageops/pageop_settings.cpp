/*
 * Keeps the merge and divide choices as integers in an ini file, each kind in its own section, so
 * the shared key "FileOption" does not clash.
 */
#include "docketeer/workspace/pageops/pageop_settings.h"

#include "platform/ini/ini_file.h"

namespace docketeer::pageops {

namespace {
const char* Section(PageOpSettings::Kind k) {
    return k == PageOpSettings::Kind::Merge ? "MergeSettings" : "DivideSettings";
}
const char* TypeKey(PageOpSettings::Kind k) { return k == PageOpSettings::Kind::Merge ? "MergeType" : "DivideType"; }
}  // namespace

PageOpSettings PageOpSettings::Load(const std::string& path, Kind kind) {
    const platform::IniFile ini = platform::IniFile::Load(path);
    PageOpSettings s;
    int type = ini.ReadInteger(Section(kind), TypeKey(kind), 2);
    int option = ini.ReadInteger(Section(kind), "FileOption", 0);
    // The dialog looks its buttons up by these numbers, so a stored 7 becomes 2 here instead of
    // finding no button.
    s.type = type >= 0 && type <= 3 ? type : 2;
    s.fileOption = option >= 0 && option <= 2 ? option : 0;
    return s;
}

bool PageOpSettings::Save(const std::string& path, Kind kind) const {
    std::optional<platform::IniFile> ini = platform::IniFile::LoadForUpdate(path);
    // Without a readable base nothing is written, as a fresh file would drop the other sections.
    if (!ini) return false;
    return ini->WriteInteger(Section(kind), TypeKey(kind), type) &&
           ini->WriteInteger(Section(kind), "FileOption", fileOption) && ini->Save(path);
}

}  // namespace docketeer::pageops
