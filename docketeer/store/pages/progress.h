// A progress bar as long operations drive it; the GUI binds a real bar.
#pragma once

namespace docketeer::pages {

class Progress {
public:
    virtual ~Progress() = default;
    /// Minimum 0, position 0, step 1, the given maximum.
    virtual void Reset(int maximum) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void Step() = 0;
    /// Shows and repaints the bar.
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

}  // namespace docketeer::pages
