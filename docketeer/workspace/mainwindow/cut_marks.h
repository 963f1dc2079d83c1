// Pages cut to the clipboard: the cut-pending flag (MN_EDIT_CUT's tag) and
// which page-list items carry the cut mark, with their thumbnails dimmed.
// Dimming is its own inverse, so every change is told as the items to
// flip; the frame flips those whose thumbnail is drawn.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace docketeer::workspace::mainwindow {

class CutMarks {
public:
    /// What the frame must do after a change.
    struct Change {
        std::vector<std::string> restore;  // remove the mark, undo the dimming
        std::vector<std::string> dim;      // add the mark, dim
        bool emptyClipboard = false;
    };

    /// Pages cut: earlier marks are restored, the selected pages marked.
    Change Cut(const std::vector<std::string>& selectedPages);
    /// Pages copied: earlier marks are restored, nothing is pending.
    Change Copy();
    /// Esc: only while our own clipboard holds the cut file list. Otherwise
    /// nothing changes.
    Change Escape(bool clipboardIsOurs, bool clipboardHasFiles);
    /// A paste moves the files only while a cut is pending and the
    /// clipboard is still ours; otherwise it copies them.
    bool PasteMoves(bool clipboardIsOurs) const { return pending_ && clipboardIsOurs; }
    /// An item left the list (deleted, moved away).
    void Forget(const std::string& page) { marked_.erase(page); }

    bool Pending() const { return pending_; }
    bool IsMarked(const std::string& page) const { return marked_.count(page) != 0; }

private:
    std::vector<std::string> TakeMarks();
    bool pending_ = false;
    std::set<std::string> marked_;
};

/// The keys the main window sees before its controls.
enum class KeyAction { None, CancelCut, Despeckle };
enum class Key { Other, Escape, D };

/// Esc cancels a pending cut (when the clipboard is ours and holds files);
/// Ctrl+D despeckles at the checked size and is always consumed.
KeyAction RouteKey(Key key, bool ctrl, const CutMarks& cut, bool clipboardIsOurs, bool clipboardHasFiles);

}  // namespace docketeer::workspace::mainwindow
