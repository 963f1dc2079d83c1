#include "docketeer/workspace/mainwindow/cut_marks.h"

namespace docketeer::workspace::mainwindow {

std::vector<std::string> CutMarks::TakeMarks() {
    std::vector<std::string> out(marked_.begin(), marked_.end());
    marked_.clear();
    return out;
}

CutMarks::Change CutMarks::Cut(const std::vector<std::string>& selectedPages) {
    Change c;
    pending_ = true;
    c.restore = TakeMarks();
    for (const std::string& p : selectedPages)
        if (marked_.insert(p).second) c.dim.push_back(p);
    return c;
}

CutMarks::Change CutMarks::Copy() {
    Change c;
    pending_ = false;
    c.restore = TakeMarks();
    return c;
}

CutMarks::Change CutMarks::Escape(bool clipboardIsOurs, bool clipboardHasFiles) {
    Change c;
    if (!pending_ || !clipboardIsOurs || !clipboardHasFiles) return c;
    pending_ = false;
    c.emptyClipboard = true;
    c.restore = TakeMarks();
    return c;
}

KeyAction RouteKey(Key key, bool ctrl, const CutMarks& cut, bool clipboardIsOurs, bool clipboardHasFiles) {
    if (key == Key::D && ctrl) return KeyAction::Despeckle;
    if (key == Key::Escape && !ctrl && cut.Pending() && clipboardIsOurs && clipboardHasFiles)
        return KeyAction::CancelCut;
    return KeyAction::None;
}

}  // namespace docketeer::workspace::mainwindow
