/*
 * Holds the values of a scanner's options as text and lets a value in only after checking it
 * against the option's description. Take does that check for both constructors, Set, Change and
 * Reread, and it writes the adjusted value to values_. Over a device, Set only marks the name in
 * unsent_, while Change sends the value at once and calls Reread when the device reports changed
 * options. Reread replaces options_, so the descriptions must be fetched before values are taken,
 * and a pointer from Find does not outlive it. The paper functions translate between a named size
 * and the four area options.
 */
#include "docketeer/store/capture/scan_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace docketeer::capture {

namespace {

const char* const kBasic[] = {"mode", "resolution", "brightness", "contrast", "threshold"};
const char* const kArea[] = {"tl-x", "tl-y", "br-x", "br-y"};
// Set by the scan panel's own boxes (paper source, duplex).
const char* const kPanelOwned[] = {"source", "duplex"};
// Shown in the dialog, but set by the panel before every batch: the option
// and the caption of the panel's control that decides it.
const struct {
    const char* option;
    const char* control;
} kPanelDecided[] = {
    {"mode", "扫描为"},         {"depth", "扫描为"},        {"resolution", "分辨率"},
    {"x-resolution", "分辨率"}, {"y-resolution", "分辨率"},
};

bool In(const std::string& name, const char* const* first, const char* const* last) {
    return std::find_if(first, last, [&](const char* n) { return name == n; }) != last;
}

// %g drops trailing zeros and keeps six significant digits, so 300.0 becomes "300" and 215.9 stays
// "215.9".
std::string Text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool Shown(const OptionDesc& o) {
    return o.settable && o.active && o.type != OptionDesc::Type::kButton && o.type != OptionDesc::Type::kGroup;
}

}  // namespace

const std::vector<PaperSize>& PaperSizes() {
    static const std::vector<PaperSize> sizes = {
        {"A3", 297, 420},        {"B4 (JIS)", 257, 364}, {"A4", 210, 297}, {"Letter", 215.9, 279.4},
        {"Legal", 215.9, 355.6}, {"B5 (JIS)", 182, 257}, {"A5", 148, 210}, {"A6", 105, 148},
    };
    return sizes;
}

ScanSetup::ScanSetup(std::vector<OptionDesc> options, std::map<std::string, std::string> values)
    : options_(std::move(options)) {
    for (auto& [name, value] : values) Take(name, value);
}

ScanSetup::ScanSetup(OptionDevice device, std::map<std::string, std::string> kept) : device_(std::move(device)) {
    // Fills options_ first, since Find and Take below look names up there.
    Reread();
    for (auto it = kept.begin(); it != kept.end();) it = Keeps(it->first) ? std::next(it) : kept.erase(it);
    // A kept value whose option is not settable yet waits for a pass in
    // which a switch before it made it so; what never becomes settable is dropped.
    for (bool progress = true; progress && !kept.empty();) {
        // Each further pass needs at least one entry erased in the pass before, so the loop ends.
        // If "brightness" becomes active only through "enhance", the first pass skips it and sends
        // "enhance", and the second sends "brightness".
        progress = false;
        for (auto it = kept.begin(); it != kept.end();) {
            // Looked up anew for each entry, because Change may have replaced options_ through
            // Reread.
            const OptionDesc* o = Find(it->first);
            if (!o || !Shown(*o)) {
                ++it;
                continue;
            }
            Change(it->first, it->second);
            // Erased even when Change refused the value, so a bad entry is tried once.
            it = kept.erase(it);
            progress = true;
        }
    }
}

void ScanSetup::Reread() {
    options_ = device_.options();
    std::map<std::string, std::string> before;
    // Starts from an empty map, so values of options the device no longer reports disappear.
    before.swap(values_);
    for (const auto& [name, value] : device_.values()) Take(name, value);
    // Unsent values go over the device's own, checked against the new descriptions; one that no
    // longer passes loses its mark and the device's value stands.
    for (auto it = unsent_.begin(); it != unsent_.end();) {
        auto b = before.find(*it);
        it = b != before.end() && Take(b->first, b->second) ? std::next(it) : unsent_.erase(it);
    }
}

const OptionDesc* ScanSetup::Find(const std::string& name) const {
    for (const OptionDesc& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

std::vector<std::string> ScanSetup::BasicNames() const {
    std::vector<std::string> names;
    for (const char* n : kBasic)
        if (const OptionDesc* o = Find(n); o && Shown(*o)) names.push_back(n);
    return names;
}

// Options such as "depth" are listed here too, although Editable refuses them.
std::vector<std::string> ScanSetup::AdvancedNames() const {
    std::vector<std::string> names;
    for (const OptionDesc& o : options_)
        if (Shown(o) && !In(o.name, std::begin(kBasic), std::end(kBasic)) &&
            !In(o.name, std::begin(kArea), std::end(kArea)) &&
            !In(o.name, std::begin(kPanelOwned), std::end(kPanelOwned)))
            names.push_back(o.name);
    return names;
}

// The paper functions dereference the ranges without a test of their own and rely on this check.
bool ScanSetup::HasArea() const {
    for (const char* n : kArea) {
        const OptionDesc* o = Find(n);
        if (!o || !Shown(*o) || o->unit != OptionDesc::Unit::kMm || !o->range) return false;
    }
    return true;
}

double ScanSetup::Number(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return 0;
    try {
        return std::stod(it->second);
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<std::string> ScanSetup::PaperNames() const {
    if (!HasArea()) return {};
    // The half millimetre of slack lets a bed 215.5 mm wide still offer Letter at 215.9.
    const double w = Find("br-x")->range->max, h = Find("br-y")->range->max;
    std::vector<std::string> names;
    for (const PaperSize& p : PaperSizes())
        if (p.widthMm <= w + 0.5 && p.heightMm <= h + 0.5) names.push_back(p.name);
    names.push_back(kPaperFull);
    return names;
}

bool ScanSetup::ChoosePaper(const std::string& name) {
    const std::vector<std::string> names = PaperNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
    // kPaperFull matches no entry of PaperSizes, so these maxima remain for it.
    double w = Find("br-x")->range->max, h = Find("br-y")->range->max;
    for (const PaperSize& p : PaperSizes())
        if (p.name == name) w = p.widthMm, h = p.heightMm;
    // Where the range starts above 0, it clamps this to its minimum, which is the corner Paper
    // compares with.
    Set("tl-x", "0");
    Set("tl-y", "0");
    Set("br-x", Text(w));
    Set("br-y", Text(h));
    return true;
}

std::string ScanSetup::Paper() const {
    if (!HasArea() || std::abs(Number("tl-x") - Find("tl-x")->range->min) > 0.5 ||
        std::abs(Number("tl-y") - Find("tl-y")->range->min) > 0.5)
        return kPaperCustom;
    const double w = Number("br-x"), h = Number("br-y");
    // Named sizes are tried before the full area, so a bed of exactly 210 x 297 reports A4 even
    // after kPaperFull was chosen.
    for (const PaperSize& p : PaperSizes())
        if (std::abs(p.widthMm - w) <= 0.5 && std::abs(p.heightMm - h) <= 0.5) return p.name;
    if (std::abs(Find("br-x")->range->max - w) <= 0.5 && std::abs(Find("br-y")->range->max - h) <= 0.5)
        return kPaperFull;
    return kPaperCustom;
}

const char* ScanSetup::DecidedBy(const std::string& name) {
    for (const auto& d : kPanelDecided)
        if (name == d.option) return d.control;
    return nullptr;
}

bool ScanSetup::Editable(const std::string& name) const {
    const OptionDesc* o = Find(name);
    return o && Shown(*o) && Keeps(name);
}

std::map<std::string, std::string> ScanSetup::ChosenValues() const {
    std::map<std::string, std::string> chosen;
    for (const auto& [name, value] : values_)
        if (Keeps(name)) chosen.emplace(name, value);
    return chosen;
}

bool ScanSetup::Set(const std::string& name, const std::string& value) {
    if (!Keeps(name) || !Take(name, value)) return false;
    if (device_.set) unsent_.insert(name);
    return true;
}

// False covers a refused value as well as an accepted one that changed no other option; without a
// device the value is still stored.
bool ScanSetup::Change(const std::string& name, const std::string& value) {
    if (!Keeps(name) || !Take(name, value) || !device_.set) return false;
    // The mark goes before the call, so that a Reread keeps the device's answer instead of putting
    // this value back.
    unsent_.erase(name);
    // Sends the stored text, already clamped and stepped, not the caller's.
    const bool reload = device_.set(name, values_.at(name));
    if (reload) Reread();
    return reload;
}

// A refusal leaves values_ as it was. An inactive option is accepted, unlike in Shown.
bool ScanSetup::Take(const std::string& name, const std::string& value) {
    const OptionDesc* o = Find(name);
    if (!o || !o->settable || o->type == OptionDesc::Type::kButton || o->type == OptionDesc::Type::kGroup ||
        In(name, std::begin(kPanelOwned), std::end(kPanelOwned)))
        return false;
    if (o->type == OptionDesc::Type::kString) {
        if (!o->strings.empty() && std::find(o->strings.begin(), o->strings.end(), value) == o->strings.end())
            return false;
        values_[name] = value;
        return true;
    }
    if (o->type == OptionDesc::Type::kBool) {
        if (value != "0" && value != "1") return false;
        values_[name] = value;
        return true;
    }
    double v = 0;
    try {
        size_t used = 0;
        v = std::stod(value, &used);
        // The whole text must be a number: "300dpi" stops after three characters and is refused.
        if (used != value.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    // A list takes precedence over a range. On a tie the earlier entry wins, so 250 between 200
    // and 300 gives 200.
    if (!o->numbers.empty()) {
        // The nearest listed value.
        v = *std::min_element(o->numbers.begin(), o->numbers.end(),
                              [v](double a, double b) { return std::abs(a - v) < std::abs(b - v); });
    } else if (o->range) {
        v = std::clamp(v, o->range->min, o->range->max);
        // Steps count from the minimum, and rounding up may pass the maximum: with 0 to 100 in
        // steps of 40, 100 rounds to 120 and is cut back to 100.
        if (o->range->quant > 0)
            v = std::min(o->range->max,
                         o->range->min + std::round((v - o->range->min) / o->range->quant) * o->range->quant);
    }
    if (o->type == OptionDesc::Type::kInt) v = std::round(v);
    values_[name] = Text(v);
    return true;
}

}  // namespace docketeer::capture
