#include "docketeer/workspace/magnifier/angle_rules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace docketeer::magnifier {

std::string TenthsText(int tenths) {
    std::string sign = tenths < 0 ? "-" : "";
    int a = std::abs(tenths);
    std::string text = sign + std::to_string(a / 10);
    if (a % 10) text += "." + std::to_string(a % 10);
    return text == "-0" ? "0" : text;
}

double FoldAngle(double deg) {
    // The remainder is exact for any finite value, where a step count times
    // 180 is not once the value is large; and it needs no loop. Steps of
    // 180 stop at the first value inside, so 360 gives 180 and -360 -180.
    if (deg > 180) {
        const double r = std::fmod(deg, 180.0);
        return r == 0 ? 180 : r;
    }
    if (deg < -180) {
        const double r = std::fmod(deg, 180.0);
        return r == 0 ? -180 : r;
    }
    return deg;
}

std::string SetAngleRules::TrackBarChanged(int position) {
    position_ = position < kMinPosition ? kMinPosition : position > kMaxPosition ? kMaxPosition : position;
    return TenthsText(position_);
}

std::optional<SetAngleRules::EditResult> SetAngleRules::EditChanged(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    const std::string trimmed = text.substr(b, e - b + 1);
    errno = 0;
    char* end = nullptr;
    // Read as a single-precision number, as the dialog always has.
    float value = std::strtof(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    const double folded = FoldAngle(value);
    // Ties to even in the default mode; within the track bar before the cast.
    const double tenths = std::clamp(std::nearbyint(folded * 10), double{kMinPosition}, double{kMaxPosition});
    EditResult result{static_cast<int>(tenths), std::nullopt};
    // Compared in the precision the text was read in: "12.3" stays as typed.
    if (static_cast<float>(tenths / 10) != static_cast<float>(folded)) result.replaceText = TenthsText(result.position);
    position_ = result.position;
    return result;
}

std::string SetAngleRules::Arrow(bool up) { return TrackBarChanged(position_ + (up ? 1 : -1)); }

}  // namespace docketeer::magnifier
