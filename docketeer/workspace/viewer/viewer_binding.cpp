#include "docketeer/workspace/viewer/viewer_binding.h"

#include <QAction>
#include <QApplication>
#include <QStackedLayout>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string_view>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/commands/command_table.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/magnifier/set_angle_dialog.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"
#include "docketeer/workspace/viewer/image_commands.h"
#include "docketeer/workspace/viewer/tform5.h"

namespace docketeer::workspace::viewer {

namespace {

using mainwindow::TForm1;
using startup::Workspace;

// Commands that rename, move, delete, divide, replace or read page files.
// The viewer writes its changed page back (or keeps it and stops the
// command when that fails) and lets go of it first, so that it never
// writes over a page that took its file's place; it shows the selected
// page again once the command is done.
constexpr std::string_view kPageFileCommands[] = {
    "MN_FILE_DELETE",      "MN_FILE_RENAME",        "MN_FILE_AppendImport",  "MN_FILE_InsertImport",
    "MN_FILE_EXPORT",      "MN_FILE_PRINT",         "MN_FILE_EMAIL",         "MN_EDIT_CUT",
    "MN_EDIT_COPY",        "MN_EDIT_PASTE",         "MN_EDIT_COPYPAGETO",    "MN_EDIT_MOVEPAGETO",
    "MN_EDIT_MERGEFILETO", "MN_EDIT_MAKEBOOK",      "MN_EDIT_ORDER",         "MN_IMAGE_MERGE",
    "MN_IMAGE_DIVIDE",     "MN_SCANNER_APPENDSCAN", "MN_SCANNER_INSERTSCAN", "MN_SCANNER_REPLACESCAN",
};

bool IsPageFileCommand(const std::string& command) {
    return std::find(std::begin(kPageFileCommands), std::end(kPageFileCommands), command) !=
           std::end(kPageFileCommands);
}

// Page files of the archive model.
class ManagerPaths final : public PagePaths {
public:
    explicit ManagerPaths(Workspace& ws) : ws_(ws) {}
    std::string PagePath(int itemIndex) const override {
        return ws_.ImageManager() ? ws_.ImageManager()->PagePath(itemIndex) : std::string();
    }
    std::string ThumbnailPath(const std::string& pagePath) const override {
        return ws_.ImageManager() ? ws_.ImageManager()->ThumbnailPath(pagePath) : std::string();
    }

private:
    Workspace& ws_;
};

// The angle dialog's turn drawn over the viewer's page while it shows.
class AnglePreview final : public RotationPreview {
public:
    explicit AnglePreview(const magnifier::TFormSetAngle& d) : d_(d) {}
    bool Active() const override { return d_.isVisible(); }
    double AngleDeg() const override { return d_.AngleDeg(); }

private:
    const magnifier::TFormSetAngle& d_;
};

// What the binding keeps for the run: the tool remembered across the
// viewer's show and hide, and re-entry guards.
class ViewerBinding : public QObject {
public:
    explicit ViewerBinding(TForm1& form) : QObject(&form) { setObjectName("ViewerBinding"); }
    int selectTag = 1;  // the select tool is chosen when the viewer shows
    int zoomTag = 0;    // the magnifier was on before the viewer showed
    bool syncing = false;
    bool settled = false;  // a page-file command made the viewer let go of its page
};

ViewerBinding* Binding(TForm1& form) { return form.findChild<ViewerBinding*>("ViewerBinding"); }

TForm5* ShownViewer(TForm1& form, Workspace& ws) {
    TForm5* v = ws.Form5();
    return v && v->State() && form.Action("MN_VIEW_SINGLE")->isChecked() ? v : nullptr;
}

QStackedLayout* PagePanel(TForm1& form) { return static_cast<QStackedLayout*>(form.Panel3->layout()); }

/// The one focused-or-first selected item, -1 when none is selected.
int SelectedTarget(TForm1& form, const pagelist::PageListModel& list) {
    const std::vector<int> selected = list.SelectedIndices();
    if (selected.empty()) return -1;
    const int focused = form.FocusedPageItem();
    if (focused >= 0 && focused < list.Count() && list.Item(focused).Selected) return focused;
    return selected.front();
}

/// Selects exactly `item` and runs the list's selection handler, which shows
/// the page in the viewer when that is shown.
void SelectPage(TForm1& form, Workspace& ws, int item) {
    pagelist::PageListModel& list = ws.PageList();
    if (item < 0 || item >= list.Count()) return;
    list.ClearSelection();
    list.SetSelected(item, true);
    form.SetFocusedPageItem(item);
    list.MakeVisible(item);
    form.ListView1SelectItem();
}

/// Makes `file` (null: none) the viewer's current file, with the file
/// buttons offered by its place among its siblings.
void SetCurrentFile(Workspace& ws, TForm5& v, archive::TreeNode* file) {
    if (!file) {
        v.SetCurrentFile(-1, false, false);
        return;
    }
    const int at = file->Index();
    v.SetCurrentFile(ws.Tree().AbsoluteIndex(file), at > 0, file->Parent() && at + 1 < file->Parent()->Count());
}

/// The file node of the shown page: the selected file, or in a folder the
/// file whose name the page carries.
void UpdateCurrentFile(Workspace& ws, TForm5& v) {
    archive::TreeNode* node = ws.Tree().Selected();
    const int page = v.State()->FPageIndex();
    archive::TreeNode* file = nullptr;
    if (node && node->Level() == 3) {
        file = node;
    } else if (node && node->Level() == 2 && page >= 0) {
        file = ws.ImageManager()->FindChildByName(node, ws.PageList().ItemFileName(page));
    }
    SetCurrentFile(ws, v, file);
}

/// The selection handler's viewer step: the viewer shows the selected page
/// (only one stays selected), or nothing when none is.
void SyncViewer(TForm1& form, Workspace& ws) {
    TForm5* v = ShownViewer(form, ws);
    ViewerBinding* b = Binding(form);
    if (!v || !b || b->syncing) return;
    b->syncing = true;
    pagelist::PageListModel& list = ws.PageList();
    const int target = SelectedTarget(form, list);
    if (target >= 0) {
        if (list.SelectedIndices().size() > 1) {
            list.ClearSelection();
            list.SetSelected(target, true);
        }
        form.SetFocusedPageItem(target);
    }
    const int shown = v->State()->FPageIndex();
    // The page shown already stays as it is: showing it again would write
    // it back before the operator leaves it.
    if (target != shown) {
        if (!v->ShowPage(target) && shown >= 0 && shown < list.Count()) {
            // The changed page could not be written: it stays, and so does its item.
            list.ClearSelection();
            list.SetSelected(shown, true);
            form.SetFocusedPageItem(shown);
        }
    }
    UpdateCurrentFile(ws, *v);
    b->syncing = false;
}

void ShowViewer(TForm1& form, Workspace& ws) {
    TForm5* v = ws.Form5();
    ViewerBinding* b = Binding(form);
    if (!v || !v->State() || !b) return;
    pagelist::PageListModel& list = ws.PageList();
    list.ClearSelection();
    PagePanel(form)->setCurrentWidget(v);
    form.Action("MN_VIEW_SINGLE")->setChecked(true);
    form.Action("MN_VIEW_THUMBNAIL")->setChecked(false);
    // The select tool comes back when it was on the last time the viewer showed.
    QAction* select = form.Action("MN_VIEW_SELECT");
    select->setEnabled(true);
    form.ToolButton("btn_VIEW_SELECT")->setEnabled(true);
    b->zoomTag = form.Action("MN_VIEW_ZOOM")->isChecked() ? 1 : 0;
    if (b->selectTag == 1) select->trigger();
    v->ImgViewPicture->setFocus();
    v->update();
    int item = form.FocusedPageItem();
    if ((item < 0 || item >= list.Count()) && list.Count() > 0) item = 0;
    if (item >= 0 && item < list.Count())
        SelectPage(form, ws, item);
    else
        SyncViewer(form, ws);
    form.ApplicationIdle();
}

/// Back to the thumbnails; false when the viewer's changed page could not
/// be written (the viewer stays with it).
bool CloseViewer(TForm1& form, Workspace& ws) {
    TForm5* v = ws.Form5();
    ViewerBinding* b = Binding(form);
    QAction* single = form.Action("MN_VIEW_SINGLE");
    QAction* thumbs = form.Action("MN_VIEW_THUMBNAIL");
    if (!v || !b || PagePanel(form)->currentWidget() != v) {
        single->setChecked(false);
        thumbs->setChecked(true);
        return true;
    }
    if (!v->FormClose()) {
        single->setChecked(true);
        thumbs->setChecked(false);
        return false;
    }
    PagePanel(form)->setCurrentWidget(form.ListView1);
    pagelist::PageListModel& list = ws.PageList();
    if (form.Action("MN_VIEW_SELECT")->isChecked()) {
        b->selectTag = 1;
        form.Action(b->zoomTag == 1 ? "MN_VIEW_ZOOM" : "MN_VIEW_DRAG")->trigger();
    } else {
        b->selectTag = 0;
        if (form.Action("MN_VIEW_ZOOM")->isChecked()) list.ClearSelection();
    }
    single->setChecked(false);
    thumbs->setChecked(true);
    if (const int item = SelectedTarget(form, list); item >= 0) {
        form.SetFocusedPageItem(item);
        form.ListView1SelectItem();
    }
    form.ListView1->setFocus();
    form.ApplicationIdle();
    return true;
}

std::optional<double> AskAngle(TForm1& form, Workspace& ws) {
    magnifier::TFormSetAngle dialog(&form);
    AnglePreview preview(dialog);
    TForm5* v = ShownViewer(form, ws);
    if (v) {
        v->SetRotationPreview(&preview);
        dialog.RefreshRotationPreview = [v] { v->RedrawPage(); };
    }
    const int result = dialog.exec();
    const int position = dialog.TrackBar1->value();
    if (v) {
        v->SetRotationPreview(nullptr);
        v->RedrawPage();
    }
    if (result != QDialog::Accepted || position == 0) return std::nullopt;
    return position / 10.0;
}

void RunImageCommand(TForm1& form, Workspace& ws, const std::string& name) {
    if (!ws.ImageManager()) return;
    const ManagerPaths paths(ws);
    ImageCommandServices s;
    s.list = &ws.PageList();
    s.paths = &paths;
    s.dispatch = [&ws](const std::string& op, imageio::TImageRec& rec, const PageRect& selection, double angle,
                       int item) { return ws.ImageManager()->ProcessImage(op, rec, selection, angle, item); };
    s.viewer = ShownViewer(form, ws);
    s.ui = &ws.Ui();
    const auto& document = ws.Components().ocrDocument;
    s.ocr = document ? document->Engine() : nullptr;
    s.ocrLanguage = [&ws] {
        return ws.FormImgProcSetting() ? ws.FormImgProcSetting()->Settings().OcrLanguageId()
                                       : imageops::kOcrLanguageChinese;
    };
    s.askAngle = [&form, &ws] { return AskAngle(form, ws); };
    s.busy = mainwindow::WaitCursorSwitch();
    s.selectItem = [&form](int item) {
        form.SetFocusedPageItem(item);
        form.ListView1SelectItem();
    };
    // Over several pages of the thumbnail view the command is a job of the
    // window: kept alive, stoppable between pages.
    std::optional<TForm1::Job> job;
    if (!s.viewer && (ws.PageList().SelectedIndices().size() > 1 || name == "MN_IMAGE_SEARCHBLANKPAGE")) {
        job.emplace(form);
        s.progress = job->Progress();
        s.progress->Show();
    }
    ImageCommands(std::move(s)).Run(name);
    form.ListView1->viewport()->update();
}

/// A file button: 0 first, 1 previous, 2 next, 3 last.
void NavigateFile(TForm1& form, Workspace& ws, int which) {
    TForm5* v = ws.Form5();
    if (!v || v->FFileNode() < 0 || !ws.ImageManager()) return;
    archive::ArchiveTree& tree = ws.Tree();
    archive::TreeNode* selected = tree.Selected();
    if (!selected) return;
    auto pick = [which](archive::TreeNode* parent, archive::TreeNode* from) -> archive::TreeNode* {
        if (!parent || parent->Count() == 0) return nullptr;
        const int at = from ? from->Index() : -1;
        switch (which) {
            case 0:
                return parent->Item(0);
            case 1:
                return at > 0 ? parent->Item(at - 1) : nullptr;
            case 2:
                return at >= 0 && at + 1 < parent->Count() ? parent->Item(at + 1) : nullptr;
            default:
                return parent->Item(parent->Count() - 1);
        }
    };
    if (selected->Level() == 3) {
        // The tree's change handler shows the file.
        archive::TreeNode* target = pick(selected->Parent(), selected);
        if (target && target != selected) form.SelectNode(target);
        return;
    }
    if (selected->Level() != 2) return;
    archive::TreeNode* target = pick(selected, tree.NodeAt(v->FFileNode()));
    if (!target) return;
    const int item = ws.ImageManager()->FindPageItem(target->Text(), "1", 0);
    if (item >= 0) {
        SelectPage(form, ws, item);
        return;
    }
    // A file without pages becomes current without a page.
    ws.PageList().ClearSelection();
    form.ListView1SelectItem();
    SetCurrentFile(ws, *v, target);
}

/// The tree showed another node while the viewer is shown: its first page
/// when it belongs to the node's (first) file.
void AfterNodeChange(TForm1& form, Workspace& ws) {
    TForm5* v = ShownViewer(form, ws);
    archive::TreeNode* node = ws.Tree().Selected();
    if (!v || !node) return;
    pagelist::PageListModel& list = ws.PageList();
    archive::TreeNode* file = node->Level() == 3                        ? node
                              : node->Level() == 2 && node->Count() > 0 ? node->Item(0)
                                                                        : nullptr;
    if (file && list.Count() > 0 && list.ItemFileName(0) == file->Text()) {
        SelectPage(form, ws, 0);
        return;
    }
    v->ShowPage(-1);
    SetCurrentFile(ws, *v, file);
}

/// The viewer follows the chosen tool: select draws a rectangle, drag and
/// the magnifier drop it.
void FollowToolModes(TForm1& form, Workspace& ws) {
    QObject::connect(form.Action("MN_VIEW_SELECT"), &QAction::toggled, &form, [&ws](bool on) {
        if (!on || !ws.Form5()) return;
        ws.Form5()->ImgViewPicture->SetSelectionRect(true);
        ws.Form5()->ImgViewPicture->viewport()->setCursor(Qt::CrossCursor);
    });
    for (const char* mode : {"MN_VIEW_DRAG", "MN_VIEW_ZOOM"}) {
        const bool drag = std::string_view(mode) == "MN_VIEW_DRAG";
        QObject::connect(form.Action(mode), &QAction::toggled, &form, [&ws, drag](bool on) {
            if (!on || !ws.Form5()) return;
            ws.Form5()->ImgViewPicture->SetSelectionRect(false);
            ws.Form5()->ImgViewPicture->viewport()->setCursor(drag ? Qt::OpenHandCursor : Qt::CrossCursor);
            ws.Form5()->ClearSelection();
        });
    }
}

}  // namespace

std::unique_ptr<TForm5> MakeForm5(Workspace& ws) {
    auto v = std::make_unique<TForm5>();
    v->Attach(ws.PageList(), std::make_unique<ManagerPaths>(ws), ws.Ui());
    v->selectPage = [&ws](int item) {
        if (ws.Form1()) SelectPage(*ws.Form1(), ws, item);
    };
    v->navigateFile = [&ws](int which) {
        if (ws.Form1()) NavigateFile(*ws.Form1(), ws, which);
    };
    v->runCommand = [&ws](const std::string& command) {
        if (!ws.Form1()) return;
        RunImageCommand(*ws.Form1(), ws, command);
        ws.Form1()->RequestIdle();
    };
    v->closeViewer = [&ws] {
        if (ws.Form1()) CloseViewer(*ws.Form1(), ws);
    };
    v->statesChanged = [&ws] {
        if (ws.Form1()) ws.Form1()->RequestIdle();
    };
    ImageView* view = v->ImgViewPicture;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [&ws, view](const QPoint& pos) {
        if (ws.Form1()) ws.Form1()->PopupPageMenu(view->viewport()->mapToGlobal(pos));
    });
    return v;
}

std::unique_ptr<TFormBrightContrast> MakeBrightContrast(Workspace& ws) {
    auto d = std::make_unique<TFormBrightContrast>();
    if (ws.Form5()) ws.Form5()->AttachBrightContrast(d.get());
    return d;
}

std::unique_ptr<imageops::TFormImgProcSetting> MakeImgProcSetting(Workspace& ws) {
    auto d = std::make_unique<imageops::TFormImgProcSetting>(&ws.Ui());
    if (archive::TImageManager* im = ws.ImageManager()) {
        im->SetProcessSettings(&d->Settings());
        // The model outlives the dialog: it goes back to the defaults.
        QObject::connect(d.get(), &QObject::destroyed, [im] { im->SetProcessSettings(nullptr); });
    }
    return d;
}

void BindViewerCommands(TForm1& form, Workspace& ws) {
    new ViewerBinding(form);

    // Every page-image command goes through the dispatcher.
    for (const commands::CommandDef& c : commands::Commands()) {
        if (c.owner != commands::Owner::PageImage || (c.flags & commands::kSubmenu)) continue;
        const std::string name = c.name;
        form.Bind(name, [&form, &ws, name] { RunImageCommand(form, ws, name); });
    }
    // The despeckle button and Ctrl+D run the checked size, medium by default.
    form.Bind("btn_IMAGE_DESPECLE", [&form, &ws] {
        RunImageCommand(form, ws,
                        DespeckleCommand(form.Action("MN_IMAGE_DESPECLE_SMALL")->isChecked(),
                                         form.Action("MN_IMAGE_DESPECLE_LARGE")->isChecked()));
    });

    form.Bind("MN_VIEW_SINGLE", [&form, &ws] { ShowViewer(form, ws); });
    form.Bind("MN_VIEW_THUMBNAIL", [&form, &ws] { CloseViewer(form, ws); });

    auto onViewer = [&form, &ws](void (*f)(TForm5&)) {
        return [&form, &ws, f] {
            if (TForm5* v = ShownViewer(form, ws)) f(*v);
        };
    };
    form.Bind("MN_ZOOM_IN", onViewer([](TForm5& v) { v.btn_ZoomClick(true); }));
    form.Bind("MN_ZOOM_OUT", onViewer([](TForm5& v) { v.btn_ZoomClick(false); }));
    form.Bind("MN_ZOOM_BESTFIT", onViewer([](TForm5& v) { v.btn_ZOOM_BESTFITClick(); }));
    form.Bind("MN_ZOOM_FITWIDTH", onViewer([](TForm5& v) { v.btn_ZOOM_FITWIDTHClick(); }));
    form.Bind("MN_ZOOM_FITHEIGHT", onViewer([](TForm5& v) { v.btn_ZOOM_FITHEIGHTClick(); }));
    form.Bind("MN_ZOOM_ACTUALSIZE", onViewer([](TForm5& v) { v.btn_ZOOM_ACTUALSIZEClick(); }));
    form.Bind("MN_ZOOM_25", onViewer([](TForm5& v) { v.SetZoomText("25"); }));
    form.Bind("MN_ZOOM_50", onViewer([](TForm5& v) { v.SetZoomText("50"); }));
    form.Bind("MN_ZOOM_75", onViewer([](TForm5& v) { v.SetZoomText("75"); }));
    form.Bind("MN_ZOOM_100", onViewer([](TForm5& v) { v.SetZoomText("100"); }));
    form.Bind("MN_ZOOM_200", onViewer([](TForm5& v) { v.SetZoomText("200"); }));
    form.Bind("MN_ZOOM_400", onViewer([](TForm5& v) { v.SetZoomText("400"); }));
    form.Bind("MN_NAVIGATION_FIRSTPAGE", onViewer([](TForm5& v) { v.PageButton(0); }));
    form.Bind("MN_NAVIGATION_PREVIOUSPAGE", onViewer([](TForm5& v) { v.PageButton(1); }));
    form.Bind("MN_NAVIGATION_NEXTPAGE", onViewer([](TForm5& v) { v.PageButton(2); }));
    form.Bind("MN_NAVIGATION_LASTPAGE", onViewer([](TForm5& v) { v.PageButton(3); }));
    // The file items run the viewer's file buttons.
    const char* files[] = {"MN_NAVIGATION_FIRSTFILE", "MN_NAVIGATION_PREVIOUSFILE", "MN_NAVIGATION_NEXTFILE",
                           "MN_NAVIGATION_LASTFILE"};
    for (int i = 0; i < 4; ++i) form.Bind(files[i], [&form, &ws, i] { NavigateFile(form, ws, i); });
    form.Bind("MN_EDIT_UNDO", onViewer([](TForm5& v) { v.btnUndoClick(); }));
    form.Bind("MN_EDIT_RELOAD", onViewer([](TForm5& v) { v.btnReloadClick(); }));

    FollowToolModes(form, ws);
    pagecmds::CommandServices::Of(form).clearViewerArea = [&form, &ws] { RunImageCommand(form, ws, "MN_FILE_DELETE"); };

    TForm1::ViewerHooks& h = form.viewerHooks;
    h.beforeCommand = [&form, &ws](const std::string& command) {
        TForm5* v = ShownViewer(form, ws);
        ViewerBinding* b = Binding(form);
        if (!v || !b) return false;
        // Del with a selection on the page clears the selected area
        // (clearViewerArea below): the page stays where it is.
        if (command == "MN_FILE_DELETE" && v->ImgViewPicture->hDIB() && !v->CurrentSelection().Empty()) return false;
        if (!IsPageFileCommand(command) || v->State()->FPageIndex() < 0) return false;
        // A changed page that cannot be written stays, and the command waits.
        if (!v->ShowPage(-1)) return true;
        b->settled = true;
        return false;
    };
    h.afterCommand = [&form, &ws](const std::string&) {
        ViewerBinding* b = Binding(form);
        if (!b || !b->settled) return;
        b->settled = false;
        SyncViewer(form, ws);
    };
    h.beforeNodeChange = [&form, &ws] {
        if (TForm5* v = ShownViewer(form, ws)) v->ShowPage(-1);
    };
    h.afterNodeChange = [&form, &ws] { AfterNodeChange(form, ws); };
    h.selectionChanged = [&form, &ws] { SyncViewer(form, ws); };
    h.readState = [&form, &ws](commands::UiState& s) {
        TForm5* v = ShownViewer(form, ws);
        s.viewerHasImage = v && v->ImgViewPicture->hDIB() != nullptr;
        s.viewerHasSelection = v && !v->CurrentSelection().Empty();
    };
    h.applyStates = [&ws](const commands::UiState& s, commands::CommandStates& states) {
        if (ws.Form5()) ApplyViewerStates(ws.Form5()->Status(s.viewerShown), states);
    };
    h.close = [&ws] {
        // Closing the program: a page that cannot be written was reported and is dropped.
        if (ws.Form5()) ws.Form5()->FormClose();
    };
}

}  // namespace docketeer::workspace::viewer
