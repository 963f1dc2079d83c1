/*
 * Keeps the image-processing settings in step with an INI file by walking one table, kTable, whose
 * rows give key, kind, default, range and target field. Reset, Clamp, LoadSettings and
 * SaveSettings all loop over it. The OCR language is the exception: it lives in a list, an index
 * into that list and the text last stored, so loading the file and supplying the list may happen
 * in either order.
 */
#include "docketeer/store/imageops/process_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/ini/ini_file.h"

namespace docketeer::imageops {

namespace {

using S = ImageProcessSettings;
using K = SettingDef::Kind;

constexpr SettingDef Int(const char* key, int def, int min, int max, int S::*f) {
    return {key, K::Integer, def, min, max, f, nullptr};
}
constexpr SettingDef Bool(const char* key, bool def, bool S::*f) {
    return {key, K::Boolean, def ? 1 : 0, 0, 1, nullptr, f};
}

// A new integer or boolean setting needs just a field and a row here. The text row has null field
// pointers, so loops must check the kind before using one.
const SettingDef kTable[] = {
    Int("Noise_Small", 3, 1, 9, &S::Noise_Small),
    Int("Noise_MEDIUM", 5, 1, 9, &S::Noise_MEDIUM),
    Int("Noise_Large", 7, 1, 9, &S::Noise_Large),
    Int("BlankPage_Threshold", 150, 0, 255, &S::BlankPage_Threshold),
    Int("BlankPage_MaxBlack", 10, 1, 1000, &S::BlankPage_MaxBlack),
    Int("AutoCrop_EdgeWidth", 100, 1, 1000, &S::AutoCrop_EdgeWidth),
    Int("RemoveBlackBorder_Threshold", 80, 0, 255, &S::RemoveBlackBorder_Threshold),
    Int("AutoBinary_MaxColor", 5, 1, 1000, &S::AutoBinary_MaxColor),
    Int("RemoveHole_MinSize", 30, 10, 500, &S::RemoveHole_MinSize),
    Int("RemoveHole_MaxSize", 80, 10, 500, &S::RemoveHole_MaxSize),
    Int("RemoveHole_MinCount", 2, 2, 100, &S::RemoveHole_MinCount),
    Int("RemoveHole_MaxCount", 30, 2, 100, &S::RemoveHole_MaxCount),
    Int("RemoveHole_Threshold", 65, 40, 99, &S::RemoveHole_Threshold),
    Int("RemoveHole_Margin", 400, 50, 1000, &S::RemoveHole_Margin),
    Bool("RemoveHole_TopEdge", false, &S::RemoveHole_TopEdge),
    Bool("RemoveHole_BottomEdge", false, &S::RemoveHole_BottomEdge),
    Bool("RemoveHole_LeftEdge", true, &S::RemoveHole_LeftEdge),
    Bool("RemoveHole_RightEdge", true, &S::RemoveHole_RightEdge),
    Int("ReadHead_Distance", 30, kRedHeadMin, 75, &S::ReadHead_Distance),
    {"OCR_Language", K::Text, 0, 0, 0, nullptr, nullptr},
    Bool("DeleteBarcodeBookmark", false, &S::DeleteBarcodeBookmark),
    Bool("AutoBeijing", true, &S::AutoBeijing),
    Int("AutoBeijingThreshold", 0, -50, 50, &S::AutoBeijingThreshold),
    Int("BeijingThreshold", 160, 0, 255, &S::BeijingThreshold),
};

}  // namespace

ImageProcessSettings::ImageProcessSettings() { Reset(); }

std::span<const SettingDef> ImageProcessSettings::Table() { return kTable; }

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// key.
const SettingDef* ImageProcessSettings::Find(const std::string& key) {
    for (const SettingDef& d : kTable)
        if (key == d.key) return &d;
    return nullptr;
}

void ImageProcessSettings::Reset() {
    for (const SettingDef& d : kTable) {
        if (d.kind == K::Integer) this->*d.intField = d.def;
        if (d.kind == K::Boolean) this->*d.boolField = d.def != 0;
    }
    FRedHeadR = 255;
    FRedHeadG = 0;
    FRedHeadB = 0;
    storedLanguage_.clear();
    // The language list survives a reset; the choice returns to its first entry, or to -1 when the
    // list is empty.
    ocrIndex_ = ocrLanguages_.empty() ? -1 : 0;
}

void ImageProcessSettings::Clamp() {
    for (const SettingDef& d : kTable)
        if (d.kind == K::Integer) this->*d.intField = std::clamp(this->*d.intField, d.min, d.max);
}

void ImageProcessSettings::SetOcrLanguages(std::vector<std::string> languages) {
    // Must be read before the list is replaced, because the index refers to the old list.
    const std::string current = OcrLanguage();
    ocrLanguages_ = std::move(languages);
    ocrIndex_ = -1;
    // The language in use wins over the stored one. The stored text matters when settings were
    // loaded before any list was known.
    const std::string want = current.empty() ? storedLanguage_ : current;
    // There is no break, so the last of several equal entries is chosen.
    for (size_t i = 0; i < ocrLanguages_.size(); ++i)
        if (ocrLanguages_[i] == want) ocrIndex_ = static_cast<int>(i);
    if (ocrIndex_ < 0 && !ocrLanguages_.empty()) ocrIndex_ = 0;
}

void ImageProcessSettings::SetOcrLanguageIndex(int index) {
    // An index outside the list becomes -1, meaning no language. OcrLanguage relies on this, as it
    // does not check the upper bound.
    ocrIndex_ = index >= 0 && index < static_cast<int>(ocrLanguages_.size()) ? index : -1;
}

std::string ImageProcessSettings::OcrLanguage() const {
    return ocrIndex_ >= 0 ? ocrLanguages_[static_cast<size_t>(ocrIndex_)] : std::string();
}

int32_t ImageProcessSettings::OcrLanguageId() const {
    // Anything but the English name, including no language at all, gives the Chinese id.
    return OcrLanguage() == kOcrEnglish ? kOcrLanguageEnglish : kOcrLanguageChinese;
}

bool ImageProcessSettings::LoadSettings(const std::string& path) {
    std::optional<platform::IniFile> ini = platform::IniFile::LoadForUpdate(path);
    // Fails before any field is touched, so the current settings remain.
    if (!ini) return false;
    for (const SettingDef& d : kTable) {
        switch (d.kind) {
            case K::Integer:
                // A stored value outside the range is pulled to its nearest end: 12 for
                // Noise_Small becomes 9.
                this->*d.intField = std::clamp(ini->ReadInteger(kSettingsSection, d.key, d.def), d.min, d.max);
                break;
            case K::Boolean:
                this->*d.boolField = ini->ReadInteger(kSettingsSection, d.key, d.def) != 0;
                break;
            case K::Text: {
                // Kept even when the list lacks it, so that a later SetOcrLanguages can still
                // match it.
                storedLanguage_ = ini->ReadString(kSettingsSection, d.key, "");
                ocrIndex_ = -1;
                for (size_t i = 0; i < ocrLanguages_.size(); ++i)
                    if (ocrLanguages_[i] == storedLanguage_) ocrIndex_ = static_cast<int>(i);
                if (ocrIndex_ < 0 && !ocrLanguages_.empty()) ocrIndex_ = 0;
                break;
            }
        }
    }
    // The red-head colour has no table row: it is neither read nor saved, and loading sets it back
    // to pure red.
    FRedHeadR = 255;
    FRedHeadG = 0;
    FRedHeadB = 0;
    return true;
}

bool ImageProcessSettings::SaveSettings(const std::string& path) const {
    std::optional<platform::IniFile> ini = platform::IniFile::LoadForUpdate(path);
    if (!ini) return false;
    for (const SettingDef& d : kTable) {
        bool ok = true;
        switch (d.kind) {
            case K::Integer:
                // Limits the written value alone; the field in memory keeps what it had.
                ok = ini->WriteInteger(kSettingsSection, d.key, std::clamp(this->*d.intField, d.min, d.max));
                break;
            case K::Boolean:
                ok = ini->WriteString(kSettingsSection, d.key, this->*d.boolField ? "1" : "0");
                break;
            case K::Text:
                // Without a list there is no current language, so the stored text is written back
                // instead of being overwritten with an empty one.
                ok = ini->WriteString(kSettingsSection, d.key, ocrLanguages_.empty() ? storedLanguage_ : OcrLanguage());
                break;
        }
        // Leaves before Save, so a failed write does not store a half-updated set.
        if (!ok) return false;
    }
    return ini->Save(path);
}

}  // namespace docketeer::imageops
