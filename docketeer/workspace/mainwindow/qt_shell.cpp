/*
 * Moves file paths between the program and Qt's clipboard, and runs the file and folder dialogs.
 * Clipboard data passes through block parsing and building on the way in and out, and a token
 * fixed at construction tells this run's content from any other. The pickers configure a dialog
 * for their purpose, then hand it to one shared routine that chooses the start folder, shows it
 * and stores the folder of an accepted choice in the settings file. Cancelling leaves that stored
 * folder alone.
 */
#include "docketeer/workspace/mainwindow/qt_shell.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>

#include "docketeer/workspace/mainwindow/frame_settings.h"

namespace docketeer::workspace::mainwindow {

namespace {
constexpr int kFileDialogWidthPx = 860;
constexpr int kFileDialogHeightPx = 520;
constexpr const char* kOwnerFormat = "application/x-docketeer-clipboard-owner";
constexpr const char* kGnomeFormat = "x-special/gnome-copied-files";
}  // namespace

QtFileClipboard::QtFileClipboard() {
    // A process id can be reused, so the time in milliseconds and a random number are joined to
    // it. The dashes also keep the token from ever being empty, which IsOurs relies on.
    token_ = QByteArray::number(QCoreApplication::applicationPid()) + "-" +
             QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "-" +
             QByteArray::number(QRandomGenerator::global()->generate64());
}

bool QtFileClipboard::SetFileList(const std::vector<uint8_t>& block) {
    std::optional<std::vector<std::string>> paths = database::ParseFileList(block);
    // Parsing comes before any clipboard call, so a rejected block leaves the present content in
    // place.
    if (!paths) return false;
    QList<QUrl> urls;
    QByteArray gnome = "copy";
    for (const std::string& p : *paths) {
        QUrl u = QUrl::fromLocalFile(QString::fromStdString(p));
        urls << u;
        gnome += "\n" + u.toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(kGnomeFormat, gnome);
    data->setData(kOwnerFormat, token_);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

std::vector<std::string> QtFileClipboard::Paths() const {
    std::vector<std::string> out;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m || !m->hasUrls()) return out;
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
    return out;
}

std::optional<std::vector<uint8_t>> QtFileClipboard::FileList() {
    std::vector<std::string> paths = Paths();
    // Having no local file counts as having no list, so the caller never gets a block built from
    // zero paths.
    if (paths.empty()) return std::nullopt;
    return database::BuildFileList(paths);
}

bool QtFileClipboard::IsOurs() const {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    // A missing format reads as an empty array, which cannot equal the token.
    return m && m->data(kOwnerFormat) == token_;
}

void QtFileClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

QStringList QtNameFilters(const std::string& filter) {
    QStringList out;
    for (const database::FileFilter& f : database::ParseFileFilter(filter)) {
        QStringList patterns;
        for (const std::string& p : f.patterns) {
            const QString q = QString::fromStdString(p);
            patterns << q;
            // "*.tif" becomes "*.tif *.TIF", while "*.*" has no letters to change and is listed
            // once.
            if (q.toUpper() != q) patterns << q.toUpper();
        }
        out << QString::fromStdString(f.description) + " (" + patterns.join(' ') + ")";
    }
    return out;
}

bool ExecFileDialog(QFileDialog& dialog, const std::string& settingsPath, const QString& start) {
    // The folder is set before selectFile below, so that a bare name such as "a.tif" is proposed
    // inside it.
    if (start.isEmpty() || !start.contains('/'))
        dialog.setDirectory(QString::fromStdString(DialogStartFolder(settingsPath, QDir::homePath().toStdString())));
    if (!start.isEmpty()) {
        if (QFileInfo(start).isDir())
            dialog.setDirectory(start);
        else
            dialog.selectFile(start);
    }
    // Qt's own dialog opens at a size that cuts its name and date columns.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(std::max(dialog.width(), kFileDialogWidthPx), std::max(dialog.height(), kFileDialogHeightPx));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty()) {
        const QFileInfo first(chosen.front());
        // Only the first choice counts: "/a/b.tif" stores "/a", but a chosen folder "/a/b" stores
        // itself.
        RememberDialogFolder(settingsPath,
                             (first.isDir() ? first.absoluteFilePath() : first.absolutePath()).toStdString());
    }
    return true;
}

// `folder` is both input and output: when not empty it is the start and takes precedence over
// `root`, and it is overwritten only after an accepted choice.
bool QtFolderPicker::Pick(const std::string& title, const std::string& root, std::string& folder) {
    QFileDialog dlg(owner_, QString::fromStdString(title));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!ExecFileDialog(dlg, settings_, QString::fromStdString(folder.empty() ? root : folder)) ||
        dlg.selectedFiles().isEmpty())
        return false;
    folder = dlg.selectedFiles().front().toStdString();
    return true;
}

std::vector<std::string> QtFilePicker::Open(const std::string& title, const std::string& filter, bool multiple) {
    QFileDialog dlg(owner_, QString::fromStdString(title));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dlg.setNameFilters(QtNameFilters(filter));
    std::vector<std::string> out;
    if (!ExecFileDialog(dlg, settings_)) return out;
    for (const QString& f : dlg.selectedFiles()) out.push_back(f.toStdString());
    return out;
}

std::string QtFilePicker::Save(const std::string& title, const std::string& filter, const std::string& defaultExt,
                               const std::string& initialPath) {
    QFileDialog dlg(owner_, QString::fromStdString(title));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(QtNameFilters(filter));
    QString ext = QString::fromStdString(defaultExt);
    // ".tif" and "tif" thus give the same suffix.
    if (ext.startsWith('.')) ext.remove(0, 1);
    dlg.setDefaultSuffix(ext);  // the dialog adds it before its overwrite question
    if (!ExecFileDialog(dlg, settings_, QString::fromStdString(initialPath)) || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front().toStdString();
}

}  // namespace docketeer::workspace::mainwindow
