// The page list's commands in the main window: selection, cut/copy/paste
// through the clipboard's file list, copy/move/merge into another file,
// import, print, double click and dragging pages within the list.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>
#include <filesystem>
#include <set>

#include "docketeer/store/import/import_files.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/pagecmds/page_rules.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::pagecmds {

using archive::TreeNode;
using workspace::mainwindow::TForm1;
using workspace::mainwindow::WaitCursor;
using workspace::startup::Workspace;

namespace {

constexpr const char* kImportFilter =
    "所有图像文件|*.tif;*.jpg;*.bmp;*.gif;*.pdf|TIFF文件|*.tif|JPEG文件|*.jpg|BMP文件|*.bmp|GIF文件|*.gif|PDF文件|*."
    "pdf";

}  // namespace

const char* const kPagesDragFormat = "application/x-docketeer-pages";

namespace {

struct ListUpdate {
    explicit ListUpdate(pagelist::PageListModel& l) : list(l) { list.BeginUpdate(); }
    ~ListUpdate() { list.EndUpdate(); }
    pagelist::PageListModel& list;
};

std::vector<std::string> SelectedPaths(TForm1& form) {
    std::vector<std::string> paths;
    form.FImageManager()->GetSelectedPagePaths(paths);
    return paths;
}

std::vector<std::string> PathsOf(TForm1& form, int first, int count) {
    std::vector<std::string> paths;
    for (int i = first; i < first + count; ++i) paths.push_back(form.FImageManager()->PagePath(i));
    return paths;
}

// The file node a paste, copy or import fills: a file, or a new file of a folder.
TreeNode* TargetFile(TForm1& form, TreeNode* node) {
    if (!node || (node->Level() != archive::kFolderKind && node->Level() != archive::kFileKind)) return nullptr;
    return node->Level() == archive::kFileKind ? node : form.FImageManager()->NewFile(node, "", true, false);
}

struct Imported {
    int first = -1;  // list index of the first new page, -1 when not on show
    int stored = 0;
    bool stopped = false;
};

/// `progress`: a job's, which keeps the window alive and may stop the
/// import; otherwise the status bar's.
Imported Import(TForm1& form, Workspace& ws, const std::vector<std::string>& paths, const std::string& type,
                const std::string& folder, const std::string& file, int order, pages::Progress* progress = nullptr) {
    import::FileImporter importer(form.FImageManager()->Archive(), form.FImageManager()->Pages(), ws.Ui());
    importer.SetProgress(progress ? progress : form.StatusProgress());
    Imported r;
    r.first = importer.ImportFiles(paths, type, folder, file, order);
    r.stored = importer.StoredPages();
    r.stopped = importer.Stopped();
    return r;
}

Imported ImportInto(TForm1& form, Workspace& ws, const std::vector<std::string>& paths, TreeNode* file,
                    pages::Progress* progress = nullptr) {
    return Import(form, ws, paths, file->Parent()->Parent()->Text(), file->Parent()->Text(), file->Text(),
                  file->Data() ? file->Data()->Order : 0, progress);
}

/// What a stopped import did, for the operator.
void TellStopped(Workspace& ws, const Imported& r) {
    if (r.stopped) ws.Ui().Info("导入已停止，已存入 " + std::to_string(r.stored) + " 个页面。");
}

void ScrollToSelection(TForm1& form) {
    form.FImageManager()->ArrangeThumbnails(0);
    const std::vector<int> sel = form.PageList()->SelectedIndices();
    if (!sel.empty()) form.PageList()->MakeVisible(sel.front());
}

void FocusListWhenShown(TForm1& form) {
    if (form.isActiveWindow() && form.Action("MN_VIEW_THUMBNAIL")->isChecked()) form.ListView1->setFocus();
}

/// How many pages a move or merge left where they were; when the store
/// refused the change, its reason leads the same box, an error then.
void TellLeft(Workspace& ws, size_t asked, size_t placed, const std::string& refused, const char* left) {
    if (placed >= asked) return;
    const std::string text = std::to_string(asked - placed) + left;
    if (refused.empty())
        ws.Ui().Info(text);
    else
        ws.Ui().Error(refused + "\n" + text);
}

/// Moves pages to a file, or a new file of a folder, and tells what stayed;
/// true when every page moved.
bool MoveAndTell(TForm1& form, Workspace& ws, TreeNode* target, const std::vector<std::string>& paths) {
    std::vector<std::string> moved = paths;
    // A refusal comes back here and is told with what stayed.
    std::string refused;
    form.FImageManager()->MovePagesToNode(target, &moved, 0, &refused);
    TellLeft(ws, paths.size(), moved.size(), refused, "个页面未能移动，仍在原处。");
    return moved.size() >= paths.size();
}

// A cut page's thumbnail is dimmed while the cut is pending and the
// clipboard still ours. The pages are those a paste would take, so the mark
// follows a page through a renumbering. Worked out when the cut, the list or
// the clipboard changes: a paint looks at no file.
void MarkCutPages(TForm1& form) {
    const CommandServices& s = CommandServices::Of(form);
    archive::TImageManager* mgr = form.FImageManager();
    std::vector<bool> dimmed;
    if (mgr && form.FCutMarks().Pending() && s.clipboard.IsOurs()) {
        const std::vector<std::string> now = FollowPages(s.clipboardPaths, s.clipboardIds, s.clipboardNeighbours);
        const std::set<std::string> cut(now.begin(), now.end());
        const int count = mgr->PageList().Count();
        dimmed.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) dimmed[static_cast<size_t>(i)] = cut.count(mgr->PagePath(i)) != 0;
    }
    form.ListView1->SetDimmed(std::move(dimmed));
}

// Puts pages on the clipboard with what lets a paste follow them.
void OfferPages(CommandServices& s, const std::vector<std::string>& paths) {
    database::CopyFilesToClipboard(s.clipboard, paths);
    s.clipboardPaths = paths;
    s.clipboardIds.clear();
    for (const std::string& p : paths) s.clipboardIds.push_back(IdentityOf(p));
    s.clipboardNeighbours = FolderNeighbours(paths);
}

void PutOnClipboard(TForm1& form, bool cut) {
    OfferPages(CommandServices::Of(form), SelectedPaths(form));
    if (cut)
        form.FCutMarks().Cut();
    else
        form.FCutMarks().Copy();
    MarkCutPages(form);
}

void Paste(TForm1& form, Workspace& ws) {
    CommandServices& s = CommandServices::Of(form);
    std::vector<std::string> paths;
    Imported done;
    {
        WaitCursor wait;
        database::GetClipboardFiles(s.clipboard, paths);
        const bool ours = s.clipboard.IsOurs();
        // Our own pages are taken wherever a renumbering has put them, and
        // where they stand when rewritten there.
        if (ours && paths == s.clipboardPaths) paths = FollowPages(paths, s.clipboardIds, s.clipboardNeighbours);
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            std::error_code ec;
            if (it->empty() || !std::filesystem::exists(*it, ec)) {
                ws.Ui().Error("无法读源文件或磁盘!");
                return;
            }
        }
        if (paths.empty()) return;
        if (form.FCutMarks().PasteMoves(ours)) {
            ListUpdate update(*form.PageList());
            TreeNode* target = TargetFile(form, form.Tree().Selected());
            if (!target) return;
            if (MoveAndTell(form, ws, target, paths)) {
                s.clipboard.Clear();
            } else {
                // The cut pages the store kept stay cut: the operator need
                // not find and cut them again.
                std::vector<std::string> stayed;
                for (std::string& p : FollowPages(s.clipboardPaths, s.clipboardIds, s.clipboardNeighbours))
                    if (!p.empty()) stayed.push_back(std::move(p));
                OfferPages(s, stayed);
            }
            MarkCutPages(form);
        } else {
            // Copied pages come in as an import does: a job the list follows.
            TForm1::Job job(form);
            TreeNode* target = TargetFile(form, form.Tree().Selected());
            if (!target) return;
            done = ImportInto(form, ws, paths, target, job.Progress());
        }
        ScrollToSelection(form);
    }
    FocusListWhenShown(form);
    TellStopped(ws, done);
}

void CopyPagesTo(TForm1& form, Workspace& ws) {
    CommandServices& s = CommandServices::Of(form);
    const int index = s.targets->PickTargetNode(0, "将选定的页面复制到文件");
    if (index < 0) return;
    const std::vector<std::string> paths = SelectedPaths(form);
    Imported done;
    {
        TForm1::Job job(form);
        TreeNode* target = TargetFile(form, form.Tree().NodeAt(index));
        if (!target || paths.empty()) return;
        done = ImportInto(form, ws, paths, target, job.Progress());
        ScrollToSelection(form);
    }
    TellStopped(ws, done);
}

void MovePagesTo(TForm1& form, Workspace& ws) {
    CommandServices& s = CommandServices::Of(form);
    const int index = s.targets->PickTargetNode(0, "将选定的页面移动到文件");
    if (index < 0) return;
    TreeNode* target = form.Tree().NodeAt(index);
    const std::vector<std::string> paths = SelectedPaths(form);
    if (!target || paths.empty()) return;
    MoveAndTell(form, ws, target, paths);
}

void MergeFileTo(TForm1& form, Workspace& ws) {
    archive::TImageManager* mgr = form.FImageManager();
    archive::ArchiveTree& tree = form.Tree();
    TreeNode* source = tree.Selected();
    if (!source || source->Level() != archive::kFileKind) return;
    int placement = 0;
    const int index = CommandServices::Of(form).targets->PickMergeTarget(tree.AbsoluteIndex(source), placement);
    TreeNode* target = index < 0 ? nullptr : tree.NodeAt(index);
    if (!target || target == source || target->Level() != archive::kFileKind) return;
    const auto mode = static_cast<MergePlacement>(placement);
    // Every page of the source, passed by name: the single-page view keeps
    // only one page selected.
    const int s = form.PageList()->Count();
    const std::vector<std::string> all = PathsOf(form, 0, s);
    const std::string type = target->Parent()->Parent()->Text(), folder = target->Parent()->Text();
    size_t placed = 0;
    // A refusal comes back here and is told with what became of the merge.
    std::string refused;
    if (mode == MergePlacement::Before || mode == MergePlacement::After) {
        std::vector<std::string> moved = all;
        mgr->MovePagesToNode(target, &moved, mode == MergePlacement::Before ? 1 : 0, &refused);
        placed = moved.size();
    } else {
        const std::string targetDir = mgr->NodeDir(target, false);
        std::vector<std::string> exts;
        mgr->RenumberPages(targetDir, &exts, false, nullptr);
        if (!MergeCountsFit(mode, s, static_cast<int>(exts.size()))) {
            ws.Ui().Error("两文件页数不符，无法合并！");
            return;
        }
        WaitCursor wait;
        // A refused page ends the merge: the pages after it would land by
        // numbers the refusal may have changed.
        for (int i = 0; i < s; ++i) {
            std::vector<std::string> one = {all[static_cast<size_t>(i)]};
            mgr->MovePagesInto(&one, type, folder, target->Text(), InterleaveBeforePage(mode, i), false, &refused);
            if (one.empty()) break;
            placed += one.size();
        }
        if (placed < all.size()) {
            // The source keeps what did not move, in order again.
            if (tree.Selected() == source) mgr->RenumberPages(mgr->NodeDir(source, false), nullptr, false, nullptr);
        } else if (tree.Selected() == source) {
            form.SelectNode(target);
            TreeNode* folderNode = source->Parent();
            mgr->DeleteFile(folderNode->Parent()->Data()->Id, folderNode->Data()->Id, source->Data()->Id, source, true);
        }
    }
    TellLeft(ws, all.size(), placed, refused, "个页面未能合并，源文件保留。");
    form.SelectNode(target);
}

std::vector<std::string> PickImportFiles(TForm1& form) {
    std::vector<std::string> files = CommandServices::Of(form).files->Open("", kImportFilter, true);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    return files;
}

void AppendImport(TForm1& form, Workspace& ws) {
    TreeNode* node = form.Tree().Selected();
    if (!node || (node->Level() != archive::kFolderKind && node->Level() != archive::kFileKind)) return;
    const std::vector<std::string> files = PickImportFiles(form);
    if (files.empty()) return;
    Imported done;
    {
        // The list shows each page as it is stored.
        TForm1::Job job(form);
        TreeNode* target = TargetFile(form, node);
        if (!target) return;
        done = ImportInto(form, ws, files, target, job.Progress());
        ScrollToSelection(form);
    }
    FocusListWhenShown(form);
    TellStopped(ws, done);
}

void InsertImport(TForm1& form, Workspace& ws) {
    pagelist::PageListModel& list = *form.PageList();
    if (list.Count() == 0) return AppendImport(form, ws);
    const std::vector<std::string> files = PickImportFiles(form);
    if (files.empty()) return;
    Imported done;
    {
        TForm1::Job job(form);
        archive::TImageManager* mgr = form.FImageManager();
        int ref = form.FocusedPageItem();
        if (ref < 0 || ref >= list.Count()) ref = 0;
        const pagelist::PageItem item = list.Item(ref);
        const int before = list.Count();
        done = Import(form, ws, files, mgr->Shown().FCurTypeName, mgr->Shown().FCurFolderName,
                      item.Sub(pagelist::kSubFileName), std::atoi(item.Sub(pagelist::kSubFileOrder).c_str()),
                      job.Progress());
        const int added = list.Count() - before;
        // The new pages by name, not by a selection the viewer may cut down;
        // a stopped import's pages go before the page too.
        if (done.first >= 0 && added > 0) {
            ListUpdate update(list);
            std::vector<std::string> fresh = PathsOf(form, done.first, added);
            mgr->MovePagesBefore(ref, &fresh);
        }
        ScrollToSelection(form);
    }
    FocusListWhenShown(form);
    TellStopped(ws, done);
}

void Print(TForm1& form, Workspace& ws) {
    archive::TImageManager* mgr = form.FImageManager();
    pagelist::PageListModel& list = *form.PageList();
    const int count = list.Count();
    if (count == 0) return;
    PrintOptions o;
    if (mgr->Shown().FCurFileID != 0) {
        o.minPage = o.fromPage = 1;
        o.maxPage = o.toPage = count;
    }
    o.selectionOffered = !list.SelectedIndices().empty();
    if (form.Action("MN_VIEW_SINGLE")->isChecked()) o.range = PrintOptions::Range::Selection;
    PagePrinter& printer = *CommandServices::Of(form).printer;
    if (!printer.Ask(o)) return;
    std::vector<std::string> unreadable;
    {
        WaitCursor wait;
        std::unique_ptr<PrintCanvas> canvas = printer.Begin();
        if (!canvas) {
            ws.Ui().Error("无法开始打印。");
            return;
        }
        unreadable = PrintPages(
            count, [mgr](int i) { return mgr->PagePath(i); }, [&list](int i) { return list.Item(i).Selected; }, o,
            *canvas);
    }
    if (!unreadable.empty()) {
        std::string text = "以下页面无法读取，没有打印：";
        for (const std::string& p : unreadable) text += "\n" + p;
        ws.Ui().Info(text);
    }
}

void SelectAll(TForm1& form, bool invert) {
    pagelist::PageListModel& list = *form.PageList();
    {
        ListUpdate update(list);
        for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, invert ? !list.Item(i).Selected : true);
    }
    form.ListView1->setFocus();
    form.ListView1SelectItem();
}

void DoubleClick(TForm1& form, int hit) {
    if (form.JobRunning()) return;
    pagelist::PageListModel& list = *form.PageList();
    if (form.Action("MN_VIEW_ZOOM")->isChecked()) {
        if (hit < 0) return;
        list.ClearSelection();
        form.SetFocusedPageItem(hit);
        form.Action("MN_VIEW_SINGLE")->trigger();
    } else if (!list.SelectedIndices().empty()) {
        form.Action("MN_VIEW_SINGLE")->trigger();
    }
}

/// Dragging selected pages before another item of the list. The drag
/// carries this run's token, so only the list's own drags are taken.
class ListDragDrop : public QObject {
public:
    ListDragDrop(TForm1& form, QByteArray token) : QObject(form.ListView1), form_(form), token_(std::move(token)) {}

    bool eventFilter(QObject*, QEvent* e) override {
        workspace::mainwindow::PageListWidget* list = form_.ListView1;
        switch (e->type()) {
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(e);
                pressed_ = me->button() == Qt::LeftButton && !(me->modifiers() & Qt::AltModifier) &&
                           !form_.Action("MN_VIEW_ZOOM")->isChecked();
                pressAt_ = me->position().toPoint();
                return false;
            }
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (!pressed_ || !(me->buttons() & Qt::LeftButton) ||
                    (me->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
                    return false;
                pressed_ = false;
                const int hit = list->ItemAt(pressAt_);
                if (form_.JobRunning()) return false;  // the job's list holds still
                if (hit < 0 || !form_.PageList()->Item(hit).Selected) return false;
                auto* drag = new QDrag(list);
                auto* data = new QMimeData;
                data->setData(kPagesDragFormat, token_);
                drag->setMimeData(data);
                drag->exec(Qt::MoveAction);
                return true;
            }
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // Other drags (bookmarks) belong to other filters.
                auto* de = static_cast<QDropEvent*>(e);
                if (!Ours(de->mimeData())) return false;
                de->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* de = static_cast<QDropEvent*>(e);
                if (!Ours(de->mimeData())) return false;
                const int target = list->ItemAt(de->position().toPoint());
                if (target < 0) return true;  // empty space: nothing
                std::vector<std::string> moved = SelectedPaths(form_);
                if (moved.empty()) return true;
                form_.FImageManager()->MovePagesBefore(target, &moved);
                de->acceptProposedAction();
                form_.ListView1SelectItem();
                return true;
            }
            default:
                return false;
        }
    }

private:
    bool Ours(const QMimeData* m) const { return m && m->data(kPagesDragFormat) == token_; }
    TForm1& form_;
    QByteArray token_;
    bool pressed_ = false;
    QPoint pressAt_;
};

}  // namespace

void BindPageCommands(TForm1& form, Workspace& ws) {
    CommandServices& services = CommandServices::Of(form);
    form.ClipboardIsOurs = [&services] { return services.clipboard.IsOurs(); };
    form.CutMarksChanged = [&form] { MarkCutPages(form); };
    QObject::connect(form.ListView1, &workspace::mainwindow::PageListWidget::ListChanged, &form,
                     [&form] { MarkCutPages(form); });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &form, [&form] { MarkCutPages(form); });
    form.Bind("MN_EDIT_SELECTALL", [&form] { SelectAll(form, false); });
    form.Bind("MN_EDIT_INVERTSELECTION", [&form] { SelectAll(form, true); });
    form.Bind("MN_EDIT_CUT", [&form] { PutOnClipboard(form, true); });
    form.Bind("MN_EDIT_COPY", [&form] { PutOnClipboard(form, false); });
    form.Bind("MN_EDIT_PASTE", [&form, &ws] { Paste(form, ws); });
    form.Bind("MN_EDIT_COPYPAGETO", [&form, &ws] { CopyPagesTo(form, ws); });
    form.Bind("MN_EDIT_MOVEPAGETO", [&form, &ws] { MovePagesTo(form, ws); });
    form.Bind("MN_EDIT_MERGEFILETO", [&form, &ws] { MergeFileTo(form, ws); });
    form.Bind("MN_FILE_AppendImport", [&form, &ws] { AppendImport(form, ws); });
    form.Bind("MN_FILE_InsertImport", [&form, &ws] { InsertImport(form, ws); });
    form.Bind("MN_FILE_PRINT", [&form, &ws] { Print(form, ws); });
    QObject::connect(form.ListView1, &workspace::mainwindow::PageListWidget::ItemActivated, &form,
                     [&form](int hit) { DoubleClick(form, hit); });
    form.ListView1->viewport()->setAcceptDrops(true);
    auto* dnd = new ListDragDrop(form, services.dragToken);
    form.ListView1->viewport()->installEventFilter(dnd);
}

}  // namespace docketeer::pagecmds
