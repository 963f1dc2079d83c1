/*
 * Decides what Esc and Ctrl+D do in the main window while pages may be cut.
 */
#include "docketeer/workspace/mainwindow/cut_marks.h"

namespace docketeer::workspace::mainwindow {

bool CutMarks::Escape(bool clipboardIsOurs, bool clipboardHasFiles) {
    if (!pending_ || !clipboardIsOurs || !clipboardHasFiles) return false;
    pending_ = false;
    return true;
}

// Only chooses the action: the pending flag is left as it is until Escape() is called.
KeyAction RouteKey(Key key, bool ctrl, const CutMarks& cut, bool clipboardIsOurs, bool clipboardHasFiles) {
    if (key == Key::D && ctrl) return KeyAction::Despeckle;
    if (key == Key::Escape && !ctrl && cut.Pending() && clipboardIsOurs && clipboardHasFiles)
        return KeyAction::CancelCut;
    return KeyAction::None;
}

}  // namespace docketeer::workspace::mainwindow
