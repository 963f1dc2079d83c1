/*
 * Builds the bookmark panel (a toolbar, two popup menus and a bookmark tree) and joins it to the
 * page list, the archive model and the main window. User commands end in model_, which reaches the
 * page list through the Pages adapter; handlers then rebuild the tree with RefreshTree when its
 * rows change, or just repaint the viewport when a row only looks different. The selecting_ flag
 * keeps selection changes made by code from being taken for the user's. Handlers that load, save,
 * add, delete or apply a template first commit a title still open in the tree's editor. Page
 * changes in the archive come in as events, and events_ gathers them into one operation.
 */
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/mainwindow/qt_shell.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::bookmarkpanel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

/// A menu shows "&" literally only when it is doubled.
QString MenuText(const std::string& s) { return Q(s).replace("&", "&&"); }

/// The node images: a red ribbon for a bookmark with a target, a grey one without.
QIcon RibbonIcon(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The corners give a strip 8 units wide from y = 1 to y = 15, with its lower edge notched up
    // to (8, 11) in the middle.
    const QPointF ribbon[] = {{4, 1}, {12, 1}, {12, 15}, {8, 11}, {4, 15}};
    p.drawPolygon(ribbon, 5);
    return QIcon(pm);
}

// Template import and export files through the program's file dialogs.
class DesktopXmlPicker : public bookmarks::XmlFilePicker {
public:
    explicit DesktopXmlPicker(std::string settingsPath) : settings_(std::move(settingsPath)) {}
    std::string OpenXml(QWidget* parent) override {
        QFileDialog d(parent, QString(), QString(), kFilter);
        d.setFileMode(QFileDialog::ExistingFile);
        // An empty string tells the caller that no file was chosen; a cancelled dialog and an
        // empty selection end the same way.
        if (!mainwindow::ExecFileDialog(d, settings_) || d.selectedFiles().isEmpty()) return {};
        return d.selectedFiles().front().toStdString();
    }
    std::string SaveXml(QWidget* parent, const std::string& proposedName) override {
        QFileDialog d(parent, QString(), QString(), kFilter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets one, so "abc" comes back as "abc.xml".
        d.setDefaultSuffix("xml");
        if (!mainwindow::ExecFileDialog(d, settings_, Q(proposedName)) || d.selectedFiles().isEmpty()) return {};
        return d.selectedFiles().front().toStdString();
    }

private:
    std::string settings_;
    static inline const QString kFilter = QString::fromUtf8("XML文件 (*.xml)");
};

}  // namespace

// ---- The page list as the panel sees it ---------------------------------------------

class TfrmShuqianGL::Pages : public bookmarks::PageListAccess {
public:
    Pages(startup::Workspace& ws, PanelWindow& window) : ws_(ws), window_(window) {}
    // The list is fetched from the workspace on each call, so no reference to it is kept here.
    pagelist::PageListModel& List() const { return ws_.PageList(); }

    int Count() const override { return List().Count(); }
    // Without an archive model the answer is false, the same as when no file is open.
    bool ShowsOneFile() const override {
        return ws_.ImageManager() && !ws_.ImageManager()->Shown().FCurFileName.empty();
    }
    std::vector<int> SelectedIndices() const override { return List().SelectedIndices(); }
    void ClearSelection() override {
        // Stops here when nothing is selected, so the window is not told of a change that did not
        // happen.
        if (List().SelectedIndices().empty()) return;
        List().ClearSelection();
        SelectionChanged();
    }
    void SelectOnly(int index, bool scrollIntoView) override {
        // Clearing goes straight to the list rather than through ClearSelection(), so the window
        // hears of one finished change instead of an empty selection followed by a new one.
        List().ClearSelection();
        List().SetSelected(index, true);
        window_.SetFocusedPageItem(index);
        if (scrollIntoView) List().MakeVisible(index);
        SelectionChanged();
    }
    void SetStateImage(int index, int image) override {
        // Change is called only for a real difference, so relabelling pages that already have the
        // right image leaves the list alone. SetCaption follows the same rule.
        if (List().Item(index).StateIndex != image)
            List().Change(index, [image](pagelist::PageItem& it) { it.StateIndex = image; });
    }
    std::string PageNumberText(int index) const override { return List().Item(index).Sub(pagelist::kSubPageNumber); }
    void SetCaption(int index, const std::string& caption) override {
        if (List().Item(index).Caption != caption)
            List().Change(index, [&caption](pagelist::PageItem& it) { it.Caption = caption; });
    }
    bool SinglePageView() const override {
        // A window without this action counts as not being in single page view.
        QAction* single = window_.Action("MN_VIEW_SINGLE");
        return single && single->isChecked();
    }
    std::string PageFileName(int number) const override {
        return ws_.ImageManager() ? ws_.ImageManager()->Pages().PageFileName(number) : std::string();
    }

private:
    void SelectionChanged() { window_.PageSelectionChanged(); }
    startup::Workspace& ws_;
    PanelWindow& window_;
};

// ---- The tree view ---------------------------------------------------------------------

// ---- The panel ---------------------------------------------------------------------------

TfrmShuqianGL::TfrmShuqianGL(startup::Workspace& ws, std::unique_ptr<PanelWindow> window)
    : PanelForm("frmShuqianGL", QString::fromUtf8("书签"), "Panel1"),
      ws_(ws),
      window_(std::move(window)),
      pages_(std::make_unique<Pages>(ws, *window_)),
      model_(*pages_, ws.Ui()),
      events_(model_, ws.Ui()),
      desktopPicker_(std::make_unique<DesktopXmlPicker>(ws.Paths().SettingsPath())) {
    // Members are initialised in the order the class declares them, so window_ must stay declared
    // before pages_, pages_ before model_ and model_ before events_: each is built from the one
    // before. picker_ is only a pointer to the picker that desktopPicker_ owns.
    picker_ = desktopPicker_.get();
    // The order of these calls matters. BuildControls attaches the popup menus and looks up
    // entries in items_, and HookPageList sets a callback on the tree view that BuildControls
    // creates.
    BuildMenus();
    BuildControls();
    HookPageEvents();
    HookPageList();
}

TfrmShuqianGL::~TfrmShuqianGL() {
    // The handler goes first, so that changes of the current row while the view loses its model
    // cannot select anything in model_.
    DetachSelectionHandler();
    // The view goes with the content panel after the model it shows.
    TntTreeView1->setModel(nullptr);
    // The archive model and the main window outlive the panel: nothing of
    // theirs may call back into it.
    if (ws_.ImageManager()) ws_.ImageManager()->SetPageEvents({});
    if (pageViewport_) pageViewport_->removeEventFilter(this);
    // These submenus hang on the main window's actions, but the panel filled them. Their
    // connections end with the panel, so entries left behind would do nothing when chosen.
    for (const char* name : {"MN_EDIT_ADDBOOKMARKAS", "PMN_EDIT_ADDBOOKMARKAS", "MN_EDIT_ADDCHILDBOOKMARKAS",
                             "PMN_EDIT_ADDCHILDBOOKMARKAS", "MN_ExportTemplate", "PMN_ExportTemplate"})
        if (QAction* a = window_->Action(name); a && a->menu()) a->menu()->clear();
}

QAction* TfrmShuqianGL::Item(const std::string& name) const {
    // An unknown name gives null here, whereas items_.at, used for the fixed entries, throws.
    auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

QAction* TfrmShuqianGL::AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    // The wrapper drops the checked flag that triggered carries. With an empty function the entry
    // is created but not connected.
    if (run) connect(a, &QAction::triggered, this, [run] { run(); });
    // The name is both the object name and the lookup key, so it has to be unique: a second entry
    // of the same name would replace the first in the map.
    items_[name] = a;
    return a;
}

void TfrmShuqianGL::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    // Makes an empty submenu and registers the action that opens it, so disabling that one action
    // closes off the whole submenu. BuildCommonBookmarkMenus fills in the entries.
    auto submenu = [this](const char* name, const char* caption) {
        QMenu* m = PopupMenu3->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        items_[name] = m->menuAction();
        return m->menuAction();
    };
    AddItem(PopupMenu3, "PMN_AddBookmark", "添加书签", [this] { MN_EDIT_ADDBOOKMARKClick({}, false); });
    submenu("PMN_AddBookmarkAS", "添加书签为...");
    AddItem(PopupMenu3, "PMN_AddChildBookmark", "添加子书签", [this] { MN_EDIT_ADDBOOKMARKClick({}, true); });
    submenu("PMN_AddChildBookmarkAs", "添加子书签为...");
    PopupMenu3->addSeparator();
    QAction* rename = AddItem(PopupMenu3, "PMN_RenameBookmark", "重命名书签", [this] { PMN_RenameBookmarkClick(); });
    // BuildControls later narrows this shortcut, and the Delete key's, to the tree.
    rename->setShortcut(Qt::Key_F2);
    submenu("PMN_RenameBookmarkAs", "重命名为...");
    AddItem(PopupMenu3, "PMN_DeleteBookmark", "删除书签", [this] { PMN_DeleteBookmarkClick(); });
    PopupMenu3->addSeparator();
    AddItem(PopupMenu3, "PMN_SetBookmark", "设置书签目标", [this] { PMN_SetBookmarkClick(true); });
    AddItem(PopupMenu3, "PMN_ReSetBookmark", "删除书签目标", [this] { PMN_ReSetBookmarkClick(); });
    AddItem(PopupMenu3, "PMN_GotoBookmark", "跳至书签", [this] { PMN_GotoBookmarkClick(); });
    PopupMenu3->addSeparator();
    AddItem(PopupMenu3, "PMN_EditBookMarks", "设置常用书签", [this] { MN_EDITBOOKMARKSClick(); });
    AddItem(PopupMenu3, "PMN_EditTemplate", "编辑书签模板", [this] { MN_EditBookmarkTemplatesClick(); });
    // Everything waits for a file, a bookmark or the menu's opening.
    for (const char* name :
         {"PMN_AddBookmark", "PMN_AddBookmarkAS", "PMN_AddChildBookmark", "PMN_AddChildBookmarkAs",
          "PMN_RenameBookmark", "PMN_DeleteBookmark", "PMN_SetBookmark", "PMN_ReSetBookmark", "PMN_GotoBookmark"})
        items_.at(name)->setEnabled(false);
    // PMN_SetBookmark depends on the page selection, which can change without the tree noticing,
    // so the states are worked out afresh each time a menu opens.
    connect(PopupMenu3, &QMenu::aboutToShow, this, [this] { PopupMenu3Popup(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu3Popup(); });
}

void TfrmShuqianGL::BuildControls() {
    // The cast relies on the content panel having a QVBoxLayout. Deleting a widget's layout item
    // takes the widget out of the layout but does not destroy it.
    auto* layout = static_cast<QVBoxLayout*>(ContentPanel()->layout());
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(ContentPanel());
    bar->setObjectName("TntToolBar1");
    bar->setIconSize(QSize(16, 16));
    auto button = [bar](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(hint));
        b->setText(QString::fromUtf8(hint));
        const QIcon image = QIcon::fromTheme(icon);
        b->setIcon(image);
        // The icon theme may lack an icon, in which case fromTheme gives a null one and the button
        // shows its text instead of a blank face.
        b->setToolButtonStyle(image.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    btn_addbookmark = button("btn_addbookmark", "添加书签", "bookmark-new");
    btn_addchildbookmark = button("btn_addchildbookmark", "添加子书签", "list-add");
    btn_deletebookmark = button("btn_deletebookmark", "删除选定书签", "edit-delete");
    bar->addSeparator();
    TntToolButton1 = button("TntToolButton1", "导入模板", "document-import");
    TntToolButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TntToolButton1->setMenu(PopupMenu1);
    TntToolButton1->setPopupMode(QToolButton::InstantPopup);
    btn_bookmark = button("btn_bookmark", "选项", "preferences-other");
    btn_bookmark->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btn_bookmark->setMenu(PopupMenu3);
    btn_bookmark->setPopupMode(QToolButton::InstantPopup);
    // btn_bookmark stays enabled, because its menu also holds the common bookmark and template
    // editors, which need no open file.
    for (QToolButton* b : {btn_addbookmark, btn_addchildbookmark, btn_deletebookmark, TntToolButton1})
        b->setEnabled(false);
    connect(btn_addbookmark, &QToolButton::clicked, this, [this] { MN_EDIT_ADDBOOKMARKClick({}, false); });
    connect(btn_addchildbookmark, &QToolButton::clicked, this, [this] { MN_EDIT_ADDBOOKMARKClick({}, true); });
    connect(btn_deletebookmark, &QToolButton::clicked, this, [this] { PMN_DeleteBookmarkClick(); });
    layout->addWidget(bar);

    TntTreeView1 = new BookmarkTreeView(ContentPanel());
    TntTreeView1->setObjectName("TntTreeView1");
    treeModel_.targetIcon = RibbonIcon(QColor(0xD0, 0x30, 0x30));
    treeModel_.noTargetIcon = RibbonIcon(QColor(0xB0, 0xB0, 0xB0));
    // The item model works on the tree inside model_ through a pointer. It does not learn of added
    // or removed nodes by itself, which is why RefreshTree resets it.
    treeModel_.SetTree(&model_.Tree());
    // Titles typed into the tree pass through model_, and its result decides whether the edit is
    // taken.
    treeModel_.OnRename = [this](BookmarkNode* node, const std::string& title) {
        return model_.RenameBookmark(node, title);
    };
    TntTreeView1->setModel(&treeModel_);
    TntTreeView1->nodeOf = [this](const QModelIndex& i) { return treeModel_.Node(i); };
    TntTreeView1->dragged = [this] { return model_.Selected(); };
    TntTreeView1->onDrop = [this](BookmarkNode* target, bool asChild, int page) {
        // A negative page stands for a bookmark dragged within the tree; otherwise page is an
        // index in the page list. With -1 the selected bookmark is moved, while with 4 a new
        // bookmark is made from the page at index 4 and its title is opened for editing.
        if (page < 0) {
            BookmarkNode* node = model_.Selected();
            if (model_.DropBookmark(node, target, asChild)) ShowNode(node, false);
        } else if (BookmarkNode* node = model_.DropPage(page, target, asChild)) {
            ShowNode(node, true);
        }
    };
    // Del and F2 work while the tree has the focus.
    for (const char* name : {"PMN_RenameBookmark", "PMN_DeleteBookmark"}) {
        // The default context covers the whole window, where these keys would act on bookmarks
        // while the user works elsewhere. The narrower context takes effect through adding the
        // action to the tree.
        items_.at(name)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        TntTreeView1->addAction(items_.at(name));
    }
    layout->addWidget(TntTreeView1, 1);

    // This must follow setModel, which creates the selection model; setting another model later
    // would leave this connection on the old one. The handle is kept for DetachSelectionHandler.
    selectionConnection_ = connect(TntTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                   [this] { TreeSelectionChanged(); });
    // Clicking the row that is already current raises no currentChanged, so this connection is
    // what lets a repeated click go back to the bookmark's page.
    connect(TntTreeView1, &QAbstractItemView::clicked, this, [this] { PMN_GotoBookmarkClick(); });
    connect(TntTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = TntTreeView1->indexAt(pos);
        // The row under the pointer becomes current so that the menu's commands act on it. A click
        // on empty space keeps the present selection.
        if (i.isValid()) TntTreeView1->setCurrentIndex(i);
        TntTreeView1->setFocus();
        PopupMenu3->popup(TntTreeView1->viewport()->mapToGlobal(pos));
    });
}

void TfrmShuqianGL::HookPageEvents() {
    archive::TImageManager* manager = ws_.ImageManager();
    if (!manager) return;
    // The manager is looked up again at each call, and without one the answer is false.
    events_.SetFilesDone([this] { return ws_.ImageManager() && ws_.ImageManager()->BookmarkFilesDone(); });
    pagelist::PageEvents e;
    e.OnPageRenamed = [this](const std::string& from, const std::string& to) {
        // The operation is opened before the event is passed on, so that a failure while handling
        // it belongs to that operation. The delete and copy handlers do the same.
        OperationEvent();
        events_.PageRenamed(from, to);
        TntTreeView1->viewport()->update();
    };
    e.OnPageDeleted = [this](const std::string& path, const std::string&) {
        OperationEvent();
        events_.PageDeleted(path);
        TntTreeView1->viewport()->update();
    };
    e.OnPageCopied = [this](const std::string& source, const std::string& copy) {
        OperationEvent();
        events_.PageCopied(source, copy);
        TntTreeView1->viewport()->update();
    };
    // Renumbering neither opens an operation nor repaints the tree; it is only passed on.
    e.OnPagesRenumbered = [this] { events_.PagesRenumbered(); };
    manager->SetPageEvents(std::move(e));
}

void TfrmShuqianGL::HookPageList() {
    mainwindow::PageListWidget* list = window_->PageListView();
    if (!list) return;
    pageViewport_ = list->viewport();
    list->setAcceptDrops(true);
    pageViewport_->setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so the filter sits there and not on the
    // list itself.
    pageViewport_->installEventFilter(this);
    // Only the page list, with exactly one page selected, gives a page.
    TntTreeView1->pageOfDrag = [this, list](const QDropEvent* e) {
        const QObject* source = e->source();
        // Qt gives a null source for a drag that began in another application. Such drags, and
        // those from other widgets, yield -1, which means no page.
        if (!source || (source != list && source != list->viewport())) return -1;
        const std::vector<int> selected = ws_.PageList().SelectedIndices();
        return selected.size() == 1 ? selected.front() : -1;
    };
}

bool TfrmShuqianGL::eventFilter(QObject* watched, QEvent* e) {
    if (watched != pageViewport_) return PanelForm::eventFilter(watched, e);
    const QEvent::Type t = e->type();
    // Returning false leaves the event to the list; returning true ends its handling here. Only
    // drags carrying the bookmark format are taken over, so the list's own dragging is unaffected.
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
    // The enter and move events both derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(e);
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(kBookmarkMime)) return false;
    mainwindow::PageListWidget* list = window_->PageListView();
    const int item = list ? list->ItemAt(drop->position().toPoint()) : -1;
    // An enter event is accepted even off any row, because Qt sends no move events to a widget
    // that refused the enter. For example, entering over empty space is accepted, a move at item
    // -1 is ignored, and a move or drop on item 3 is accepted.
    const bool ok = model_.Selected() && (t == QEvent::DragEnter || item >= 0);
    if (!ok) {
        // The refused event is still consumed, so the list cannot accept the bookmark in its own
        // way.
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (t == QEvent::Drop) BookmarkDroppedOnPage(item);
    return true;
}

// The work of one page operation runs without returning to the event loop;
// its failures are reported once. A message box shown meanwhile runs the
// loop too, so the operation ends only once no modal window is up.
void TfrmShuqianGL::OperationEvent() {
    // Later events of the same page operation join the one already open, so only the first event
    // schedules an end.
    if (events_.InOperation()) return;
    events_.BeginOperation();
    // The function holds a shared pointer to itself so that it can schedule itself again and
    // outlive this call. Each timer gets a copy, so clearing the stored function at the end breaks
    // the cycle without destroying the copy that is running.
    auto end = std::make_shared<std::function<void()>>();
    *end = [this, end] {
        if (QApplication::activeModalWidget()) {
            // While a message box is up, the check repeats every 50 ms. With the panel as context
            // object, the timer does not fire after the panel is gone.
            QTimer::singleShot(50, this, *end);
            return;
        }
        events_.EndOperation();
        *end = nullptr;
    };
    QTimer::singleShot(0, this, *end);
}

void TfrmShuqianGL::RetargetBookmarks(const std::string& folder, const std::string& oldName,
                                      const std::string& newName) {
    // A change of target from outside is grouped like the page events, so several calls in a row
    // share one operation.
    OperationEvent();
    events_.RetargetBookmarks(folder, oldName, newName);
    TntTreeView1->viewport()->update();
}

// ---- Tree, selection and the panel's commands ---------------------------------------------

void TfrmShuqianGL::RefreshTree() {
    // The reset drops the view's current row and the next steps set it again. Without the flag,
    // those changes would reach TreeSelectionChanged and alter the selection in model_, which is
    // the one being restored here.
    selecting_ = true;
    treeModel_.Reset();
    // A model reset also loses which branches were open, so the tree is shown fully expanded after
    // every rebuild.
    TntTreeView1->expandAll();
    if (model_.Selected()) TntTreeView1->setCurrentIndex(treeModel_.IndexOf(model_.Selected()));
    selecting_ = false;
    UpdateSelectionStates();
}

void TfrmShuqianGL::ShowNode(BookmarkNode* node, bool edit) {
    RefreshTree();
    if (!node) return;
    // The index is taken after the rebuild, since the reset makes earlier indices invalid. For the
    // same reason the editor is opened as the very last step.
    const QModelIndex index = treeModel_.IndexOf(node);
    // The model has it selected already; going to it again would take the
    // page selection away.
    selecting_ = true;
    TntTreeView1->setCurrentIndex(index);
    selecting_ = false;
    TntTreeView1->scrollTo(index);
    TntTreeView1->setFocus();
    UpdateSelectionStates();
    if (edit) TntTreeView1->edit(index);
}

void TfrmShuqianGL::TreeSelectionChanged() {
    if (selecting_) return;
    SelectBookmark(treeModel_.Node(TntTreeView1->currentIndex()));
    UpdateSelectionStates();
}

void TfrmShuqianGL::UpdateSelectionStates() {
    const bool selected = model_.Selected() != nullptr;
    // These states depend on the selected bookmark alone. PMN_SetBookmark also needs a selected
    // page and is left to PopupMenu3Popup.
    btn_deletebookmark->setEnabled(selected);
    items_.at("PMN_GotoBookmark")->setEnabled(selected);
    items_.at("PMN_ReSetBookmark")->setEnabled(selected);
    // F2 and Del reach the tree through these items, menu open or not.
    items_.at("PMN_RenameBookmark")->setEnabled(selected);
    items_.at("PMN_DeleteBookmark")->setEnabled(selected);
    window_->RequestIdle();
}

void TfrmShuqianGL::SelectBookmark(BookmarkNode* node) {
    // Choosing the bookmark that is already selected goes to its page again; a different node, or
    // null for no row, is handed to Select.
    if (node == model_.Selected() && node) {
        model_.GotoBookmark();
    } else {
        model_.Select(node);
    }
    TntTreeView1->viewport()->update();
}

void TfrmShuqianGL::DetachSelectionHandler() {
    if (selectionConnection_) disconnect(selectionConnection_);
    // The handle is emptied so that a second call, such as the destructor's after an earlier
    // detach, does nothing.
    selectionConnection_ = {};
}

void TfrmShuqianGL::PopupMenu3Popup() {
    const bool selected = model_.Selected() != nullptr;
    for (const char* name : {"PMN_DeleteBookmark", "PMN_RenameBookmark", "PMN_RenameBookmarkAs"})
        items_.at(name)->setEnabled(selected);
    // Setting a target takes both a bookmark to change and a page to point it at.
    items_.at("PMN_SetBookmark")->setEnabled(selected && !ws_.PageList().SelectedIndices().empty());
}

bool TfrmShuqianGL::LoadFileBookmarks(archive::TreeNode* node) {
    // A title still being typed belongs to the bookmarks loaded so far, so it is committed before
    // the model replaces them.
    TntTreeView1->CommitEdit();
    // The path stays empty when the node is not a file or there is no archive model, and the model
    // is still called with it.
    std::string file;
    if (archive::NodeKind(node) == archive::kFileKind && ws_.ImageManager())
        file = bookmarks::BookmarkFileOfFolder(ws_.ImageManager()->NodeDir(node, true));
    // When the model refuses, the tree is not rebuilt and the caller learns of it through the
    // result.
    if (!model_.LoadFileBookmarks(file)) return false;
    RefreshTree();
    return true;
}

bool TfrmShuqianGL::SaveFileBookmarks() {
    // Without the commit, a title still open in the editor would be missing from the saved file.
    TntTreeView1->CommitEdit();
    return model_.SaveFileBookmarks();
}

std::string TfrmShuqianGL::TrySaveFileBookmarks() {
    TntTreeView1->CommitEdit();
    return model_.TrySaveFileBookmarks();
}

void TfrmShuqianGL::FolderRenamed(const std::string& oldDir, const std::string& newDir) {
    // The open title is committed while the old folder name still applies, and the pages are
    // labelled again once the model knows the new one.
    TntTreeView1->CommitEdit();
    model_.FolderRenamed(oldDir, newDir);
    model_.LabelBookmarkPages();
}

bool TfrmShuqianGL::SaveBeforeRemoving(const std::string& dir, const std::string& notDone) {
    TntTreeView1->CommitEdit();
    return model_.SaveBeforeRemoving(dir, notDone);
}

void TfrmShuqianGL::LabelBookmarkPages() { model_.LabelBookmarkPages(); }

void TfrmShuqianGL::PMN_SetBookmarkClick(bool ask) {
    // Only the row's look changes, so a repaint is enough; when the model declines, neither the
    // view nor the focus is touched.
    if (model_.SetBookmarkTarget(ask)) {
        TntTreeView1->viewport()->update();
        TntTreeView1->setFocus();
    }
}

void TfrmShuqianGL::PMN_GotoBookmarkClick() {
    model_.GotoBookmark();
    TntTreeView1->viewport()->update();
}

void TfrmShuqianGL::PMN_ReSetBookmarkClick() {
    model_.ResetBookmarkTarget();
    TntTreeView1->viewport()->update();
}

void TfrmShuqianGL::PMN_DeleteBookmarkClick() {
    // The editor may be open on the very node about to go, so it is closed before the delete.
    TntTreeView1->CommitEdit();
    if (!model_.DeleteBookmark()) return;
    RefreshTree();
    TntTreeView1->setFocus();
}

void TfrmShuqianGL::PMN_RenameBookmarkClick() {
    // This only opens the editor in the tree; the new title arrives later through
    // treeModel_.OnRename. Nothing happens without a selected bookmark.
    if (BookmarkNode* node = model_.Selected()) TntTreeView1->edit(treeModel_.IndexOf(node));
}

void TfrmShuqianGL::PNShuqian5Click(const std::string& caption) {
    // Gives the selected bookmark a ready-made caption without opening the editor.
    if (model_.RenameBookmark(model_.Selected(), caption)) TntTreeView1->viewport()->update();
}

void TfrmShuqianGL::BookmarkDroppedOnPage(int item) {
    if (!model_.Selected() || item < 0 || item >= pages_->Count()) return;
    // The page under the drop becomes the sole selection before the target is set. No scrolling is
    // asked for, as the row was just under the pointer.
    pages_->SelectOnly(item, false);
    PMN_SetBookmarkClick(true);
}

void TfrmShuqianGL::ShowBookmarkSheet() {
    window_->ShowScanPanel();
    if (ws_.Form3() && ContentPanel()) {
        QTabWidget* pages = ws_.Form3()->FunctionPanelPages;
        // The sheet is found through the content panel's parent, so moving tabs around does no
        // harm. The index is -1 when that parent is not one of the tabs, and the current tab then
        // stays.
        const int sheet = pages->indexOf(ContentPanel()->parentWidget());
        if (sheet >= 0) pages->setCurrentIndex(sheet);
    }
}

void TfrmShuqianGL::PMN_ExportTemplate(const std::string& name) {
    ShowBookmarkSheet();
    TntTreeView1->CommitEdit();
    // Applies the named template to the open bookmarks; the tree is rebuilt only if the model
    // reports success.
    if (model_.ApplyTemplate(window_->CommonBookmarks(), name)) RefreshTree();
}

// ---- The main window's bookmark commands --------------------------------------------------

void TfrmShuqianGL::MN_EDIT_ADDBOOKMARKClick(const std::string& title, bool asChild) {
    // The sheet is brought up first because the new bookmark's title is opened for editing in the
    // tree, which has to be visible for that. The title is empty for the plain add commands and
    // holds the chosen caption for the common ones.
    ShowBookmarkSheet();
    TntTreeView1->CommitEdit();
    if (BookmarkNode* node = model_.AddBookmark(title, asChild)) ShowNode(node, true);
}

void TfrmShuqianGL::BuildCommonBookmarkMenus() {
    // Climbs from the selected archive node to the nearest folder, so a selected file uses the
    // captions of the folder around it. If no folder is found, the captions are asked for with an
    // empty name and a null folder.
    const archive::TreeNode* folder = ws_.Tree().Selected();
    while (folder && archive::NodeKind(folder) != archive::kFolderKind) folder = folder->Parent();
    commonBookmarks_ =
        bookmarks::CommonCaptionsFor(window_->CommonBookmarks(), folder ? folder->Text() : std::string(), folder);

    enum Use { kAdd, kAddChild, kRename };
    struct Row {
        QAction* menu;
        Use use;
    };
    // The same captions fill the main window's menus and the panel's own; the second field decides
    // what choosing one does.
    const Row rows[] = {
        {window_->Action("MN_EDIT_ADDBOOKMARKAS"), kAdd},
        {window_->Action("PMN_EDIT_ADDBOOKMARKAS"), kAdd},
        {Item("PMN_AddBookmarkAS"), kAdd},
        {window_->Action("MN_EDIT_ADDCHILDBOOKMARKAS"), kAddChild},
        {window_->Action("PMN_EDIT_ADDCHILDBOOKMARKAS"), kAddChild},
        {Item("PMN_AddChildBookmarkAs"), kAddChild},
        {Item("PMN_RenameBookmarkAs"), kRename},
    };
    for (const Row& r : rows) {
        QMenu* menu = r.menu ? r.menu->menu() : nullptr;
        // An action that does not exist or carries no submenu is passed over.
        if (!menu) continue;
        // Clearing deletes the entries the menu owns, along with their connections, so rebuilding
        // does not pile up duplicates.
        menu->clear();
        for (size_t i = 0; i < commonBookmarks_.size(); ++i) {
            const std::string caption = commonBookmarks_[i];
            // The displayed numbers start at 1, so the caption at index 0 is built with number 1.
            // As the text is made for display, the plain caption is kept in the action's data.
            QAction* a = menu->addAction(Q(bookmarks::CaptionMenuText(static_cast<int>(i) + 1, caption)));
            a->setData(Q(caption));
            a->setStatusTip(Q(caption));
            const Use use = r.use;
            // The caption and its use are captured by value, since both are locals of the loop and
            // the entry is chosen long after it has ended.
            connect(a, &QAction::triggered, this, [this, caption, use] {
                if (use == kRename)
                    PNShuqian5Click(caption);
                else
                    MN_EDIT_ADDBOOKMARKClick(caption, use == kAddChild);
            });
        }
    }
}

void TfrmShuqianGL::BuildTemplateMenus() {
    const std::vector<std::string> names = bookmarks::TemplateNames(window_->CommonBookmarks());
    // FillUiState reads this count to report whether templates exist, so the window is asked for
    // an idle pass once the menus are rebuilt.
    templateCount_ = static_cast<int>(names.size());
    QAction* popupItem = window_->Action("PMN_ExportTemplate");
    QAction* menuItem = window_->Action("MN_ExportTemplate");
    for (QMenu* menu : {PopupMenu1, popupItem ? popupItem->menu() : nullptr, menuItem ? menuItem->menu() : nullptr}) {
        if (!menu) continue;
        menu->clear();
        for (const std::string& name : names) {
            QAction* a = menu->addAction(MenuText(name));
            a->setData(Q(name));
            connect(a, &QAction::triggered, this, [this, name] { PMN_ExportTemplate(name); });
        }
    }
    window_->RequestIdle();
}

void TfrmShuqianGL::MN_EDITBOOKMARKSClick() {
    bookmarks::TfrmEditBookMarks editor(window_->CommonBookmarks(), ws_.Ui(), window_->Widget());
    // The captions are rebuilt at once only while a file is shown.
    if (editor.exec() == QDialog::Accepted && pages_->ShowsOneFile()) BuildCommonBookmarkMenus();
}

void TfrmShuqianGL::MN_EditBookmarkTemplatesClick() {
    bookmarks::TfrmBookmarkTemplate editor(window_->CommonBookmarks(), ws_.Ui(), *picker_, window_->Widget());
    // A cancelled editor leaves the template menus and the count as they were.
    if (editor.exec() == QDialog::Accepted) BuildTemplateMenus();
}

// ---- The main window's rules ------------------------------------------------------------------

void TfrmShuqianGL::FillUiState(commands::UiState& s) const {
    s.templatesExist = templateCount_ > 0;
    s.bookmarkSelected = model_.Selected() != nullptr;
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf does not count the tree itself, hence both tests. The second one covers the
    // title editor, a child of the tree. With the focus elsewhere, s.focus keeps the value it came
    // with.
    if (focus && (focus == TntTreeView1 || TntTreeView1->isAncestorOf(focus))) s.focus = commands::Focus::BookmarkTree;
}

void TfrmShuqianGL::ApplyStates(const commands::CommandStates& states) {
    // Adding needs the consent of both sides: the main window's rules and the model. The menu
    // entries and the two toolbar buttons then follow this single value.
    const bool add = states.Enabled("MN_EDIT_ADDBOOKMARK") && model_.CanAdd();
    for (const char* name : {"PMN_AddBookmark", "PMN_AddBookmarkAS", "PMN_AddChildBookmark", "PMN_AddChildBookmarkAs"})
        items_.at(name)->setEnabled(add);
    btn_addbookmark->setEnabled(add);
    btn_addchildbookmark->setEnabled(add);
    TntToolButton1->setEnabled(states.Enabled("MN_ExportTemplate"));
    // An empty key sequence takes the Delete key away from the entry, while the command stays
    // available from the menu and the toolbar.
    items_.at("PMN_DeleteBookmark")
        ->setShortcut(states.bookmarkDeleteHasShortcut ? QKeySequence(Qt::Key_Delete) : QKeySequence());
}

}  // namespace docketeer::workspace::bookmarkpanel
