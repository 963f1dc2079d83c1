// The rules of the rotation-angle dialog ("设置旋转角度"): a track bar in
// tenths of a degree, an edit in degrees and up-down arrows, kept in step.
#pragma once

#include <optional>
#include <string>

namespace docketeer::magnifier {

class SetAngleRules {
public:
    static constexpr int kMinPosition = -1800;  ///< tenths of a degree
    static constexpr int kMaxPosition = 1800;

    int Position() const { return position_; }
    /// The angle a custom rotation takes: position / 10.
    double AngleDeg() const { return position_ / 10.0; }

    /// The track bar moved: the edit text it shows ("12.3", "-90", "0").
    std::string TrackBarChanged(int position);

    /// The operator typed `text`. Not a number (or not finite): nothing
    /// happens (no value). Else the angle is folded into -180..180 in steps
    /// of 180, rounded to tenths (a half to the even tenth) and the track
    /// bar moves there; the answer is the text the edit must show instead,
    /// when rounding changed the value, or nullopt-text (empty optional
    /// inside) when the typed text stays.
    struct EditResult {
        int position;
        std::optional<std::string> replaceText;
    };
    std::optional<EditResult> EditChanged(const std::string& text);

    /// An arrow: one tenth up or down, at most to the track bar's ends; the
    /// edit text the track bar then shows.
    std::string Arrow(bool up);

private:
    int position_ = 0;
};

/// Shortest general form of tenths as degrees: 123 -> "12.3", -900 -> "-90".
std::string TenthsText(int tenths);

/// -180..180 from any finite angle in steps of 180: 190 -> 10, -200 -> -20, 725 -> 5.
double FoldAngle(double deg);

}  // namespace docketeer::magnifier
