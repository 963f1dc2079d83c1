// The scanner's settings dialog without widgets, over the option
// descriptions a SANE device gives (name, title, type, unit, range or list,
// settable): paper size as named sizes over the scan area (tl-x, tl-y,
// br-x, br-y), the usual settings first, the device's other settable
// options as the advanced part. Values are kept as text, as the settings
// file keeps them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace docketeer::capture {

struct OptionDesc {
    enum class Type { kBool, kInt, kFixed, kString, kButton, kGroup };
    enum class Unit { kNone, kPixel, kBit, kMm, kDpi, kPercent, kMicrosecond };
    struct Range {
        double min = 0, max = 0, quant = 0;
    };
    std::string name;
    std::string title;  ///< the device's own words, as are description and strings
    std::string description;
    Type type = Type::kInt;
    Unit unit = Unit::kNone;
    bool settable = true;
    bool active = true;
    std::optional<Range> range;
    std::vector<double> numbers;       ///< a word list
    std::vector<std::string> strings;  ///< a string list
    /// What the operator reads, in the program's language where the
    /// device's catalogue has it; empty for the device's own words. A
    /// chosen item still goes to the device as its entry in `strings`.
    std::string titleShown, descriptionShown;
    std::vector<std::string> stringsShown;

    const std::string& ShownTitle() const { return titleShown.empty() ? title : titleShown; }
    const std::string& ShownDescription() const { return descriptionShown.empty() ? description : descriptionShown; }
    const std::string& ShownString(size_t i) const {
        return i < stringsShown.size() && !stringsShown[i].empty() ? stringsShown[i] : strings.at(i);
    }
};

struct PaperSize {
    std::string name;
    double widthMm = 0, heightMm = 0;
};

/// The named sizes offered where the device's area holds them.
const std::vector<PaperSize>& PaperSizes();
inline constexpr const char* kPaperFull = "最大幅面";
inline constexpr const char* kPaperCustom = "自定义";

/// The open device behind the dialog.
struct OptionDevice {
    std::function<std::vector<OptionDesc>()> options;
    std::function<std::map<std::string, std::string>()> values;
    /// Sets one option; true when the device answered that its options changed with it.
    std::function<bool(const std::string& name, const std::string& value)> set;
};

class ScanSetup {
public:
    /// `values`: the device's current values, then the remembered ones over them.
    ScanSetup(std::vector<OptionDesc> options, std::map<std::string, std::string> values);
    /// Over the open device: its options and values, then the `kept` ones
    /// sent to it one at a time, so that an option a kept switch enables is
    /// there for its own kept value. What the panel decides is not taken
    /// from `kept` (see DecidedBy).
    ScanSetup(OptionDevice device, std::map<std::string, std::string> kept);

    const OptionDesc* Find(const std::string& name) const;
    /// Mode, resolution, brightness, contrast and threshold, where the device has them.
    std::vector<std::string> BasicNames() const;
    /// The device's other settable options, in its order.
    std::vector<std::string> AdvancedNames() const;

    /// Empty when the device's area is not given in millimetres.
    std::vector<std::string> PaperNames() const;
    bool ChoosePaper(const std::string& name);
    /// The named size the area now has, or kPaperCustom.
    std::string Paper() const;

    /// Sets an option within its range or list (a number is clamped and
    /// stepped); false when the option is unknown, not settable, decided by
    /// the panel, or the value is not in its list.
    bool Set(const std::string& name, const std::string& value);
    /// The operator changed an option: as Set, and over a device sent to it
    /// at once. True when the device answered that its options changed with
    /// it (a switch made another one settable): they were read again, and
    /// the dialog is to be drawn anew.
    bool Change(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& Values() const { return values_; }
    /// What the dialog chose, sent to the device after it and kept for the
    /// device's next batch: every value but those the panel decides.
    std::map<std::string, std::string> ChosenValues() const;
    /// The caption of the panel's control that decides the option at each
    /// batch ("扫描为" for mode and depth, "分辨率" for the resolutions);
    /// null for the dialog's own options. The dialog shows such an option
    /// as the device has it but never changes, sends or keeps it: a colour
    /// mode over a 1-bit depth, or a depth the frame reader cannot take,
    /// would end the batch with nothing stored, and a kept value would undo
    /// the panel's choice at the next batch.
    static const char* DecidedBy(const std::string& name);
    static bool Keeps(const std::string& name) { return DecidedBy(name) == nullptr; }
    /// The operator may change the option in the dialog: shown, settable and
    /// not decided by the panel.
    bool Editable(const std::string& name) const;

private:
    /// Set without the device: the value checked against the option.
    bool Take(const std::string& name, const std::string& value);
    /// The device's options and values again; values set but not yet sent stay.
    void Reread();
    bool HasArea() const;
    double Number(const std::string& name) const;
    std::vector<OptionDesc> options_;
    std::map<std::string, std::string> values_;
    OptionDevice device_;           ///< none: a dialog over values only
    std::set<std::string> unsent_;  ///< set by Set over a device, not sent to it yet
};

}  // namespace docketeer::capture
