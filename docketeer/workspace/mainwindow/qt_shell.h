// The shell interfaces on Qt: the clipboard's file list, the folder picker
// and the open and save dialogs.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "docketeer/store/database/shell.h"

namespace docketeer::workspace::mainwindow {

/// The system clipboard's file list as "text/uri-list" and
/// "x-special/gnome-copied-files", so file managers can paste it. Beside
/// them a private format carries this run's token: the clipboard is ours
/// exactly while it holds that token (Qt's owns-clipboard answer is false
/// on some platforms). File managers are always offered a copy, never a
/// cut: a page must not leave the archive behind the program's back.
class QtFileClipboard : public database::FileClipboard {
public:
    QtFileClipboard();
    bool SetFileList(const std::vector<uint8_t>& block) override;
    std::optional<std::vector<uint8_t>> FileList() override;
    /// True while the clipboard holds what this run put there.
    bool IsOurs() const;
    /// Empties the clipboard.
    void Clear();
    /// The paths on the clipboard (local files only).
    std::vector<std::string> Paths() const;

private:
    QByteArray token_;
};

/// Runs one of the program's file dialogs: it opens at `start` (a folder, a
/// path, or a bare file name proposed in the folder used last), else in the
/// folder used last (kept in `settingsPath`) or the user's Pictures folder;
/// it is wide enough for its columns, and the folder of what was chosen is
/// kept for the next one. True when accepted.
bool ExecFileDialog(QFileDialog& dialog, const std::string& settingsPath, const QString& start = {});

class QtFolderPicker : public database::FolderPicker {
public:
    QtFolderPicker(QWidget* owner, std::string settingsPath) : owner_(owner), settings_(std::move(settingsPath)) {}
    bool Pick(const std::string& title, const std::string& root, std::string& folder) override;

private:
    QPointer<QWidget> owner_;
    std::string settings_;
};

class QtFilePicker : public database::FilePicker {
public:
    QtFilePicker(QWidget* owner, std::string settingsPath) : owner_(owner), settings_(std::move(settingsPath)) {}
    std::vector<std::string> Open(const std::string& title, const std::string& filter, bool multiple) override;
    std::string Save(const std::string& title, const std::string& filter, const std::string& defaultExt,
                     const std::string& initialPath) override;

private:
    QPointer<QWidget> owner_;
    std::string settings_;
};

/// A dialog filter for `filter` ("text|*.a;*.b"): each pattern also in upper
/// case, so "P0000001.TIF" is listed under "*.tif".
QStringList QtNameFilters(const std::string& filter);

}  // namespace docketeer::workspace::mainwindow
