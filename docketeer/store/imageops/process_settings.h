// The image-processing settings: every tunable value of the page clean-up
// commands, the scan-time clean-up and the OCR language, kept in section
// "ImagePorcess" (that spelling is the file's) of the program's settings
// file. The dialog binds its controls to this model; the dispatcher and the
// capture pipeline read it at the moment they work.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace docketeer::imageops {

inline constexpr const char* kSettingsSection = "ImagePorcess";
inline constexpr const char* kOcrChinese = "中文(简体)";
inline constexpr const char* kOcrEnglish = "英文";
inline constexpr int32_t kOcrLanguageChinese = 2052;
inline constexpr int32_t kOcrLanguageEnglish = 9;
/// The red-letterhead track bar's lowest position; its label shows the
/// distance above it.
inline constexpr int kRedHeadMin = 30;

class ImageProcessSettings;

/// One row of the settings table: a key, its kind, default and range.
struct SettingDef {
    enum class Kind { Integer, Boolean, Text };
    const char* key;
    Kind kind;
    int def;
    int min;
    int max;
    int ImageProcessSettings::*intField;    // Integer rows
    bool ImageProcessSettings::*boolField;  // Boolean rows
};

class ImageProcessSettings {
public:
    ImageProcessSettings();

    /// The rows in the order the file is written.
    static std::span<const SettingDef> Table();
    static const SettingDef* Find(const std::string& key);

    int Noise_Small, Noise_MEDIUM, Noise_Large;
    int BlankPage_Threshold, BlankPage_MaxBlack;
    int AutoCrop_EdgeWidth;
    int RemoveBlackBorder_Threshold;
    int AutoBinary_MaxColor;
    int RemoveHole_MinSize, RemoveHole_MaxSize, RemoveHole_MinCount, RemoveHole_MaxCount;
    int RemoveHole_Threshold, RemoveHole_Margin;
    bool RemoveHole_TopEdge, RemoveHole_BottomEdge, RemoveHole_LeftEdge, RemoveHole_RightEdge;
    int ReadHead_Distance;
    bool DeleteBarcodeBookmark;
    bool AutoBeijing;
    int AutoBeijingThreshold;
    int BeijingThreshold;
    // Not stored: set to pure red by every load.
    uint8_t FRedHeadR = 255, FRedHeadG = 0, FRedHeadB = 0;

    /// Every value back to its default; the language list is kept.
    void Reset();
    /// Brings each integer into its row's range (a control holds no other).
    void Clamp();

    // ---- OCR language ------------------------------------------------------
    /// The language list the main window fills before the first load
    /// ("中文(简体)", "英文" with OCR present; empty without).
    void SetOcrLanguages(std::vector<std::string> languages);
    const std::vector<std::string>& OcrLanguages() const { return ocrLanguages_; }
    /// Index of the chosen item, -1 for none.
    int OcrLanguageIndex() const { return ocrIndex_; }
    void SetOcrLanguageIndex(int index);
    /// The chosen item's text; empty when nothing is chosen.
    std::string OcrLanguage() const;
    /// "英文" gives 9, any other text (none included) 2052.
    int32_t OcrLanguageId() const;

    // ---- File --------------------------------------------------------------
    /// Reads each key (missing, empty or not a number: its default;
    /// outside its range: the nearest bound; a Boolean is any non-zero
    /// integer). The stored language selects the list item with that text,
    /// else the first item. False, and the values unchanged, when the file
    /// exists but cannot be read whole.
    bool LoadSettings(const std::string& path);
    /// Writes every key in table order, editing the file in place so its
    /// other sections and keys stay. False when the file could not be read
    /// or written; the file then keeps what it held.
    bool SaveSettings(const std::string& path) const;

    // ---- Labels of the three track bars -------------------------------------
    std::string RedHeadLabel() const { return std::to_string(ReadHead_Distance - kRedHeadMin); }
    std::string AutoBeijingLabel() const { return std::to_string(AutoBeijingThreshold); }
    std::string BeijingLabel() const { return std::to_string(BeijingThreshold); }

private:
    std::vector<std::string> ocrLanguages_;
    int ocrIndex_ = -1;
    // The stored language as read: kept for the file while the list is
    // empty (no OCR this run), so a save does not drop the operator's choice.
    std::string storedLanguage_;
};

}  // namespace docketeer::imageops
