// Pages cut to the clipboard: the cut-pending flag (MN_EDIT_CUT's tag) and
// the rules of Esc and paste over it. Which thumbnails show dimmed follows
// the cut pages themselves and is worked out by the page commands.
#pragma once

namespace docketeer::workspace::mainwindow {

class CutMarks {
public:
    /// Pages cut: a paste moves them while the clipboard stays ours.
    void Cut() { pending_ = true; }
    /// Pages copied: nothing is pending.
    void Copy() { pending_ = false; }
    /// Esc: ends the cut only while our own clipboard holds the cut file
    /// list; true when it did, and the clipboard is to be emptied.
    bool Escape(bool clipboardIsOurs, bool clipboardHasFiles);
    /// A paste moves the files only while a cut is pending and the
    /// clipboard is still ours; otherwise it copies them.
    bool PasteMoves(bool clipboardIsOurs) const { return pending_ && clipboardIsOurs; }
    bool Pending() const { return pending_; }

private:
    bool pending_ = false;
};

/// The keys the main window sees before its controls.
enum class KeyAction { None, CancelCut, Despeckle };
enum class Key { Other, Escape, D };

/// Esc cancels a pending cut (when the clipboard is ours and holds files);
/// Ctrl+D despeckles at the checked size and is always consumed.
KeyAction RouteKey(Key key, bool ctrl, const CutMarks& cut, bool clipboardIsOurs, bool clipboardHasFiles);

}  // namespace docketeer::workspace::mainwindow
