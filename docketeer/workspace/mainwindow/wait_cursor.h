// The wait cursor over work the window's thread does while the operator
// waits: shown while a guard lives, however the work ends. Guards nest.
#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <functional>
#include <memory>
#include <vector>

namespace docketeer::workspace::mainwindow {

class WaitCursor {
public:
    /// Qt::BusyCursor where the window stays usable meanwhile (a long job).
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

/// The guard for rules that say when work starts (true) and ends (false):
/// each start holds a wait cursor until its end; an end without a start
/// does nothing.
inline std::function<void(bool busy)> WaitCursorSwitch() {
    auto held = std::make_shared<std::vector<std::unique_ptr<WaitCursor>>>();
    return [held](bool busy) {
        if (busy)
            held->push_back(std::make_unique<WaitCursor>());
        else if (!held->empty())
            held->pop_back();
    };
}

}  // namespace docketeer::workspace::mainwindow
