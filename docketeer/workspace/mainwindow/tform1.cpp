/*
 * Builds the main window and runs its commands, its selection of archive nodes and pages, and its
 * closing. The constructor turns static tables into menus, pop-ups and tool bars held in maps by
 * name, and the area binders then add handlers to the same map that RunCommand looks up. The first
 * show loads the archive tree and fills the sheets of the scan panel. Much of what follows ends in
 * ApplicationIdle, which takes a snapshot of the state and from it enables and shows the commands.
 * Flags for jobs, scans and closing are shared by these paths, so that a close can wait for
 * running work.
 */
#include "docketeer/workspace/mainwindow/tform1.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/progress.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/commands/command_table.h"
#include "docketeer/workspace/commands/tool_icons.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/fields/search_form.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/bar_progress.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/status_texts.h"
#include "docketeer/workspace/mainwindow/toolbar_layout.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/shells/forms.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"
#include "docketeer/workspace/viewer/tform5.h"

// The resource's registration function lives in the global namespace.
static void InitWorkspaceIcons() { Q_INIT_RESOURCE(workspace_icons); }

namespace docketeer::workspace::mainwindow {

using namespace commands;
using archive::TreeNode;
namespace st = startup;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

constexpr int kButtonWidthPx = 31;
constexpr int kButtonHeightPx = 30;
constexpr int kToolIconPx = 24;
// The strip's height until ArrangeToolBars has measured the bars. It equals what a single row
// gives there: 30 for the buttons plus 4 of margin.
constexpr int kStripRowPx = 34;
constexpr const char* kMagnifierHint = "按住Alt键可快捷使用放大镜";
constexpr const char* kMsgStopJobToClose = "有一项作业正在进行。是否在当前页完成后停止作业并关闭窗口？";
constexpr const char* kMsgStopScanToClose = "正在扫描。是否停止扫描并关闭窗口？扫描仪已送来的纸张都会存入。";
constexpr const char* kMsgDropBookmarksToClose = "书签的更改未能保存。是否放弃这些更改并关闭窗口？";

// The program's icon as installed with its desktop entry, else our copy.
QIcon ProgramIcon() { return QIcon::fromTheme("docketeer", QIcon(Q(kOwnIconPrefix) + "docketeer.svg")); }

// The image of a tool button: its theme icon, else our own.
QIcon ToolIcon(const std::string& button) {
    // A button without a row in the icon table gets an empty icon; BuildToolBars also sets a text,
    // so such a button still has a label.
    const ToolIconDef* d = FindToolIcon(button);
    if (!d) return {};
    // The table's theme name wins over the own file: a row with a theme name does not fall back to
    // its ownIcon.
    if (*d->themeIcon) return QIcon::fromTheme(Q(d->themeIcon));
    return QIcon(Q(kOwnIconPrefix) + Q(d->ownIcon) + ".svg");
}

// One row per area that adds commands to the window.
// clang-format off
const CommandBinder kAreaBinders[] = {
    &scanpanel::BindScanCommands,          // scan menu
    &fields::BindFieldCommands,            // index fields
    &exporting::BindExportCommands,        // export
    &bookmarkpanel::BindBookmarkCommands,  // bookmarks
    &treecmds::BindTreeCommands,           // archive tree
    &pagecmds::BindPageCommands,           // page list
    &pageops::BindPageOpsCommands,         // merge, divide, order, make-book, About box
    &magnifier::BindMagnifierCommands,     // tool modes and the magnifier
    &mail::BindMailCommands,               // e-mail
    &viewer::BindViewerCommands,           // single-page view and page images
};
// clang-format on

}  // namespace

// ---- Creation ------------------------------------------------------------------

TForm1::TForm1(startup::Workspace& workspace) : XMLShuQian(workspace.Paths().appDir), ws_(workspace) {
    // The code below uses the archive connection and the image manager, so their absence ends the
    // construction here, before a widget exists. The destructor does not run after a throw from a
    // constructor.
    if (!ws_.Connection().Connected() || !ws_.ImageManager())
        throw std::runtime_error("数据库未连接，无法创建主窗口。");
    // Registers the icon resource before the first icon is asked for, which is the window icon on
    // the next line.
    InitWorkspaceIcons();
    setWindowIcon(ProgramIcon());
    setObjectName("Form1");
    setWindowTitle("Docketeer");
    resize(1011, 672);
    // The order of these four matters. Pop-ups look up the main actions made by BuildCommands, and
    // tool buttons attach to PopupMenu2 and to the menus made before them. BuildToolBars also
    // creates track_thumb, whose value is read below.
    BuildControls();
    BuildCommands();
    BuildPopups();
    BuildToolBars();

    // FPagePrefix is "P" from its initialiser.
    FHasBarcodeField = FBarcodeFieldNotFirst = FBarcodeFieldRequired = false;

    // BuildToolBars sets the slider before connecting its signal, so track_thumbChange has not run
    // yet and the list gets its icon size here.
    const int thumb = track_thumb->value();
    PageList()->SetIconSize(thumb, thumb);
    ListView1->SetModel(PageList());
    // The manager is looked up at each call rather than captured, so an item asked for while there
    // is none is simply reported as not drawn.
    ListView1->drawItem = [this](int i) { return FImageManager() && FImageManager()->DrawThumbnailItem(i); };
    // The commands of the other areas, each bound by its own file.
    for (CommandBinder bind : kAreaBinders) bind(*this, ws_);
    // Runs after the binders, because ApplyStates disables commands that still lack a handler. It
    // skips the viewer hook and the job rules, which join in with the first ApplicationIdle.
    ApplyStates(ComputeCommandStates(CurrentUiState()));
}

// Hooks come off first, so that no focus change, clipboard change or filtered event reaches the
// window while its parts are being taken down.
TForm1::~TForm1() {
    DetachIdleAndHook();
    // The views let go of their models before the models go.
    ListView1->SetModel(nullptr);
    TreeView1->setModel(nullptr);
    delete treeModel_;
    treeModel_ = nullptr;
}

archive::TImageManager* TForm1::FImageManager() const { return ws_.ImageManager(); }

// Gives null while the status bar is hidden, so whoever shows a node must accept a missing
// progress object. Long jobs do not go through here: they use Bar, which gives the object whatever
// the bar's visibility.
pages::Progress* TForm1::StatusProgress() {
    if (StatusBar1->isHidden()) return nullptr;
    return Bar();
}

// Made on first use and kept for the life of the window. It holds callbacks instead of copies of
// the job flags, so a stop requested in the middle of a job is seen at its next look.
BarProgress* TForm1::Bar() {
    if (!statusProgress_)
        statusProgress_ = std::make_unique<BarProgress>(BarProgress::Binding{
            ProgressBar1, JobText, [this] { return JobRunning(); }, [this] { return JobStopRequested(); }, 0});
    return statusProgress_.get();
}

// ---- Long jobs ---------------------------------------------------------------------

TForm1::Job::Job(TForm1& form) : form_(form) {
    // The depth counter makes nested jobs cheap: the outermost goes from 0 to 1 and sets up the
    // window, while one inside it goes from 1 to 2 and returns. A nested job therefore does not
    // reset a stop that was already requested.
    if (form_.jobDepth_++ > 0) return;  // make-book runs divide and order as one job
    form_.jobStop_ = false;
    // This call also creates the progress object if there is none yet, which is why Job::Progress
    // can return the stored pointer without making one.
    form_.Bar()->Clear();
    form_.JobText->clear();
    form_.JobText->show();
    form_.StopButton->setEnabled(true);
    form_.StopButton->show();
    // The tree and the scan panel are locked for the whole job, so the operator cannot switch to
    // another node or start a scan from the panel under it.
    form_.TreeView1->setEnabled(false);
    if (form_.ws_.Form3() && form_.ws_.Form3()->widget()) form_.ws_.Form3()->widget()->setEnabled(false);
    // The busy cursor is an object held in jobCursor_; resetting it in the destructor restores the
    // previous cursor.
    form_.jobCursor_.emplace(Qt::BusyCursor);
    form_.ApplicationIdle();
}

TForm1::Job::~Job() {
    // Undoes the set-up when the outermost job ends. Being a destructor, it also runs when a job
    // leaves by an exception, so the tree does not stay locked.
    if (--form_.jobDepth_ > 0) return;
    form_.jobCursor_.reset();
    form_.JobText->hide();
    form_.StopButton->hide();
    form_.ProgressBar1->hide();
    form_.TreeView1->setEnabled(true);
    if (form_.ws_.Form3() && form_.ws_.Form3()->widget()) form_.ws_.Form3()->widget()->setEnabled(true);
    form_.jobStop_ = false;
    form_.ApplicationIdle();
    if (form_.closeAfterJob_) {
        form_.closeAfterJob_ = false;
        // The close is queued, not called, because this destructor still runs inside the handler
        // that did the job. Once that handler has returned, closeEvent finds no job and can go on.
        QMetaObject::invokeMethod(
            &form_, [f = &form_] { f->close(); }, Qt::QueuedConnection);
    }
}

pages::Progress* TForm1::Job::Progress() { return form_.statusProgress_.get(); }

// Asks the job to stop but does not end it: the flag is read through the progress object's
// callback, and the work goes on until the job looks. The button is disabled so that one request
// is enough.
void TForm1::StopJob() {
    if (!JobRunning()) return;
    jobStop_ = true;
    StopButton->setEnabled(false);
    Bar()->SayStopping();
}
archive::ArchiveTree& TForm1::Tree() const { return ws_.Tree(); }
pagelist::PageListModel* TForm1::PageList() const { return &ws_.PageList(); }
const startup::Components& TForm1::Components() const { return ws_.Components(); }

// Builds the widget tree: tool strip on top, below it a splitter with the archive tree on the left
// and the pages on the right, then the status bar. The widgets belong to their Qt parents. Signals
// are connected at the end, when both views exist.
void TForm1::BuildControls() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    ControlBar1 = new QWidget(central);
    ControlBar1->setObjectName("ControlBar1");
    ControlBar1->setFixedHeight(kStripRowPx);
    v->addWidget(ControlBar1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    auto* h = new QHBoxLayout(Panel1);
    h->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter1->setObjectName("Splitter1");
    h->addWidget(Splitter1);
    v->addWidget(Panel1, 1);

    Panel4 = new QWidget(Splitter1);
    Panel4->setObjectName("Panel4");
    auto* p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    // The dock site: the tree fills it, the scan panel docks below the tree.
    Panel2 = new QMainWindow(Panel4);
    Panel2->setObjectName("Panel2");
    // A QMainWindow takes window flags even with a parent; resetting them to Qt::Widget embeds it
    // in the panel instead of opening it as a window of its own.
    Panel2->setWindowFlags(Qt::Widget);
    Panel2->setDockOptions(QMainWindow::AnimatedDocks);
    TreeView1 = new QTreeView(Panel2);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model gets no Qt parent, so the window owns it by hand and the destructor deletes it
    // after taking it off the view.
    treeModel_ = new ArchiveTreeModel(Tree());
    TreeView1->setModel(treeModel_);
    Panel2->setCentralWidget(TreeView1);
    p4->addWidget(Panel2);

    Panel3 = new QWidget(Splitter1);
    Panel3->setObjectName("Panel3");
    // The page list and the single-page view share this place one at a time. FormShow adds the
    // second one, since it belongs to the workspace and not to this window.
    auto* stack = new QStackedLayout(Panel3);
    stack->setStackingMode(QStackedLayout::StackOne);
    ListView1 = new PageListWidget(Panel3);
    ListView1->setObjectName("ListView1");
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    stack->addWidget(ListView1);
    Splitter1->addWidget(Panel4);
    Splitter1->addWidget(Panel3);
    // Extra width goes to the page side when the window grows. The starting sizes 215 and 796 add
    // up to 1011, the width given to the window in the constructor.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({215, 796});
    setCentralWidget(central);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName("StatusBar1");
    const int widths[3] = {80, 500, 50};
    // The three panels hold the page count, the details of the selection, and a third text. The
    // middle one has stretch 1 and takes the width the others leave.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i], i == 1 ? 1 : 0);
    }
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setMaximumWidth(200);
    ProgressBar1->hide();
    JobText = new QLabel(StatusBar1);
    JobText->setObjectName("JobText");
    JobText->hide();
    StatusBar1->addPermanentWidget(JobText);
    StatusBar1->addPermanentWidget(ProgressBar1);
    StopButton = new QToolButton(StatusBar1);
    StopButton->setObjectName("StopButton");
    StopButton->setText(Q("停止"));
    StopButton->setToolTip(Q("停止 (Esc)：在当前页完成后停止"));
    StopButton->hide();
    StatusBar1->addPermanentWidget(StopButton);
    connect(StopButton, &QToolButton::clicked, this, [this] { StopJob(); });

    // Selection in the tree drives the page side from here. The node left behind must save its
    // bookmarks first; then the archive tree is told of the new selection, and last the pages are
    // shown.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Putting the previous index back fires this same signal again. The flag ends that
                // inner call at once; without it the bookmarks would be saved again and the move
                // handled as a new selection.
                if (keepingNode_) return;
                // Bookmarks that cannot be saved keep their file selected,
                // with the edits still pending in the panel (a file on its
                // way out of the tree cannot be kept).
                if (previous.isValid() && !treeModel_->Removing() && ws_.frmShuqianGL() &&
                    !ws_.frmShuqianGL()->SaveFileBookmarks()) {
                    keepingNode_ = true;
                    TreeView1->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
                    keepingNode_ = false;
                    // A mouse press selects the clicked node after this
                    // returns: the kept file is highlighted again after it.
                    QTimer::singleShot(0, this, [this, kept = QPersistentModelIndex(previous)] {
                        // The index is persistent because the tree may change before the timer
                        // fires. If the kept file is gone, or something else has become current,
                        // the highlight is left alone.
                        if (!kept.isValid() || TreeView1->currentIndex() != kept) return;
                        TreeView1->selectionModel()->select(
                            kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    });
                    return;
                }
                TreeNode* node = treeModel_->NodeOf(current);
                // The archive tree learns the selection before the node is shown, because
                // CurrentUiState and other parts read the selected node from there and not from
                // the view.
                Tree().SetSelected(node);
                // The view moves on from a node before the node is gone:
                // what it moves to is shown once the node has left the tree,
                // so that nothing of it is shown (or made) again.
                showAfterRemoval_ = treeModel_->Removing();
                if (node && !showAfterRemoval_) TreeView1Change(node);
            });
    connect(treeModel_, &ArchiveTreeModel::NodeRemoved, this, [this] {
        // Removals that did not move the current node end here. Otherwise the postponed display
        // runs once, for the node that is selected by now.
        if (!showAfterRemoval_) return;
        showAfterRemoval_ = false;
        if (TreeNode* node = Tree().Selected()) TreeView1Change(node);
    });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QModelIndex i = TreeView1->indexAt(pos);
        // A right click first makes the node under the mouse current, so the menu acts on that
        // node. On empty space the current node stays.
        if (i.isValid()) TreeView1->setCurrentIndex(i);
        // The states are computed at once, not queued with RequestIdle, because the menu opens on
        // the next line and must show them.
        ApplicationIdle();
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
    });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupPageMenu(ListView1->viewport()->mapToGlobal(pos)); });
    connect(ListView1, &PageListWidget::SelectionChanged, this, [this] { ListView1SelectItem(); });
    connect(ListView1, &PageListWidget::ListChanged, this, [this] {
        // The count text is written only when the number differs from the one last shown.
        // TreeView1Change stores its count there too, so the more detailed text it sets is not
        // replaced by a list change with the same count.
        const int n = PageList() ? PageList()->Count() : 0;
        if (n != shownPageCount_) {
            shownPageCount_ = n;
            StatusPanels[0]->setText(Q(PageCountText(n)));
        }
        RequestIdle();
    });
}

// Makes one action and files it under its own name. The main item and its pop-up twins come from
// the same table row, so they share flags and tip but are separate actions.
QAction* TForm1::MakeAction(const CommandDef& c, const std::string& name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(Q(name));
    a->setCheckable(c.flags & kCheckable);
    a->setChecked(c.flags & kStartsChecked);
    a->setStatusTip(Q(PlainCaption(c.caption)));
    a->setToolTip(Q(PlainCaption(c.caption)));
    actions_[name] = a;
    if (!(c.flags & kSubmenu)) {
        // The command run is the table's name, not the name of this action. A pop-up twin
        // therefore reaches the same handler as the main item, and handlers are bound once.
        const std::string command = c.name;
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    return a;
}

// Walks the command table once, in its order, and makes menus and items as it goes. The handlers
// bound at the end are those that the window implements itself.
void TForm1::BuildCommands() {
    auto* toolModes = new QActionGroup(this);
    auto* despeckle = new QActionGroup(this);
    for (const CommandDef& c : Commands()) {
        if (c.flags & kPopupOnly) continue;
        // A parent must come before its children in the table: at() throws if the menu has not
        // been made yet. An empty parent means a top-level menu.
        QWidget* parentMenu = *c.parent ? static_cast<QWidget*>(menus_.at(c.parent)) : nullptr;
        if (c.flags & kSubmenu) {
            auto* m = new QMenu(Q(c.caption), this);
            m->setObjectName(Q(c.name));
            menus_[c.name] = m;
            QAction* a = m->menuAction();
            a->setObjectName(Q(c.name));
            actions_[c.name] = a;
            if (*c.shortcut) {
                // The key does what the submenu's tool button does when clicked.
                for (const ToolButtonDef& b : ToolButtons())
                    if (std::string(b.dropDown) == c.name && *b.click) {
                        a->setShortcut(QKeySequence(Q(c.shortcut)));
                        const std::string click = b.click;
                        connect(a, &QAction::triggered, this, [this, click] { RunCommand(click); });
                    }
            }
            if (!parentMenu) {
                menuBar()->addMenu(m);
            } else {
                if (c.flags & kSeparatorBefore) static_cast<QMenu*>(parentMenu)->addSeparator();
                static_cast<QMenu*>(parentMenu)->addMenu(m);
            }
            continue;
        }
        QAction* a = MakeAction(c, c.name, Q(c.caption));
        if (*c.shortcut) a->setShortcut(QKeySequence(Q(c.shortcut)));
        if (c.flags & kToolModeGroup) toolModes->addAction(a);
        if (c.flags & kDespeckleGroup) despeckle->addAction(a);
        // A row that is neither a submenu nor pop-up only must name a parent, since the item is
        // added to that menu without a check.
        auto* menu = static_cast<QMenu*>(parentMenu);
        if (c.flags & kSeparatorBefore) menu->addSeparator();
        menu->addAction(a);
    }

    // The commands of the frame itself; the rest belong to the units that
    // own them and stay disabled until those are built in.
    Bind("MN_FILE_CLOSE", [this] { MN_FILE_CLOSEClick(); });
    Bind("MN_VIEW_SCANNER", [this] { MN_VIEW_SCANNERClick(); });
    Bind("MN_VIEW_STATUSBAR", [this] { MN_VIEW_STATUSBARClick(); });
    Bind("MN_IMAGE_BRIGHTCONTRAST", [this] { MN_IMAGE_BRIGHTCONTRASTClick(); });
    Bind("MN_IMAGE_SETTING", [this] { MN_IMAGE_SETTINGClick(); });
    Bind("MN_HELP_CONTENT", [this] { MN_HELP_CONTENTClick(); });
    Bind("N44", [this] { N44Click(); });
}

void TForm1::Bind(const std::string& command, std::function<void()> handler) {
    // Binding a name again replaces the earlier handler. As the area binders run after
    // BuildCommands, an area that binds one of the window's own names takes it over.
    handlers_[command] = std::move(handler);
}

// The one way into a command from menus, pop-ups, shortcuts and tool buttons. A beforeCommand hook
// that returns true has dealt with the command itself: neither the handler nor afterCommand runs
// then.
void TForm1::RunCommand(const std::string& command) {
    if (viewerHooks.beforeCommand && viewerHooks.beforeCommand(command)) {
        RequestIdle();
        return;
    }
    auto it = handlers_.find(command);
    // A command without a handler does nothing here, but afterCommand is still called for it.
    if (it != handlers_.end()) it->second();
    if (viewerHooks.afterCommand) viewerHooks.afterCommand(command);
    RequestIdle();
}

void TForm1::PopupPageMenu(const QPoint& globalPos) {
    ApplicationIdle();
    PopMenuListView->popup(globalPos);
}

// Builds the pop-up menus as twins of main menu items. PopupLayout gives the top level of each
// one, and the contents of submenus are worked out from the main command table.
void TForm1::BuildPopups() {
    QMenu** targets[kPopupCount] = {&PopupMenu1, &PopMenuListView, &PopupMenu2};
    for (int p = 0; p < kPopupCount; ++p) {
        auto* menu = new QMenu(this);
        menu->setObjectName(kPopupNames[p]);
        *targets[p] = menu;
        // A submenu twin takes the twins of its main submenu's items.
        std::function<void(QMenu*, const CommandDef&)> fill = [&](QMenu* into, const CommandDef& parent) {
            // Takes the rows whose parent is this submenu and that have a twin in this pop-up, in
            // table order. It calls itself for deeper submenus, so nesting in the pop-up follows
            // the main menu.
            for (const CommandDef& c : Commands()) {
                if (std::string(c.parent) != parent.name || !*c.twins[p]) continue;
                if (c.flags & kSeparatorBefore) into->addSeparator();
                if (c.flags & kSubmenu) {
                    auto* sub = into->addMenu(Q(c.caption));
                    sub->setObjectName(c.twins[p]);
                    sub->menuAction()->setObjectName(c.twins[p]);
                    actions_[c.twins[p]] = sub->menuAction();
                    menus_[c.twins[p]] = sub;
                    fill(sub, c);
                } else {
                    into->addAction(MakeAction(c, c.twins[p], Q(c.caption)));
                }
            }
        };
        for (const char* item : PopupLayout(static_cast<Popup>(p))) {
            if (std::string(item) == "-") {
                menu->addSeparator();
                continue;
            }
            // A name in the layout must be the twin of a known command, because the row found is
            // used at once without a null check.
            const CommandDef* c = CommandOfTwin(item);
            const QString caption = Q(p == kNewPopup ? PlainCaption(c->caption) : std::string(c->caption));
            if (c->flags & kSubmenu) {
                QMenu* sub = menu->addMenu(caption);
                sub->setObjectName(item);
                sub->menuAction()->setObjectName(item);
                actions_[item] = sub->menuAction();
                menus_[item] = sub;
                fill(sub, *c);
            } else {
                menu->addAction(MakeAction(*c, item, caption));
            }
        }
    }
    // Pop-up twins of checkable items show the main item's check.
    for (auto& [name, a] : actions_) {
        // Main and twin start with the same check, as both take it from the same flags, so
        // following later changes is enough. The main items themselves and actions that cannot be
        // checked are passed over.
        const CommandDef* main = CommandOfTwin(name);
        if (!main || name == main->name || !a->isCheckable()) continue;
        QAction* m = actions_.at(main->name);
        connect(m, &QAction::toggled, a, &QAction::setChecked);
    }
}

void TForm1::BuildToolBars() {
    for (const ToolBarDef& def : ToolBars()) {
        auto* bar = new QToolBar(ControlBar1);
        bar->setObjectName(def.name);
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(kToolIconPx, kToolIconPx));
        bar->setFixedHeight(kButtonHeightPx);
        bar->setVisible(def.shown);
        toolBars_[def.name] = bar;
    }
    for (const ToolButtonDef& b : ToolButtons()) {
        QToolBar* bar = toolBars_.at(b.toolBar);
        // The row of the command gives the button its text and tip, so a button's command must
        // exist in the table.
        const CommandDef* c = FindCommand(b.command);
        if (b.flags & kSeparatorBefore) bar->addSeparator();
        auto* btn = new QToolButton(bar);
        btn->setObjectName(b.name);
        btn->setAutoRaise(true);
        btn->setIcon(ToolIcon(b.name));
        // Without its theme the button still says what it does.
        btn->setText(Q(PlainCaption(c->caption)));
        // The menu item shows the image of its button.
        if (QAction* item = Action(b.command); item && item->icon().isNull()) item->setIcon(btn->icon());
        btn->setIconSize(QSize(kToolIconPx, kToolIconPx));
        btn->setToolTip(Q(PlainCaption(c->caption)));
        btn->setMinimumSize(kButtonWidthPx, kButtonHeightPx);
        btn->setCheckable(b.flags & kCheckable);
        const std::string name = b.name;
        if (*b.dropDown) {
            // PopupMenu2 is named apart because the top-level pop-ups are not entered in menus_;
            // the other drop-downs are found there by name.
            QMenu* drop = std::string(b.dropDown) == "PopupMenu2" ? PopupMenu2 : menus_.at(b.dropDown);
            btn->setMenu(drop);
            // A button with a click of its own (despeckle at the checked
            // size) opens its menu from the arrow only.
            btn->setPopupMode(*b.click ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
        }
        if (b.flags & kCheckable) {
            QAction* main = actions_.at(b.command);
            btn->setChecked(main->isChecked());
            connect(main, &QAction::toggled, btn, &QToolButton::setChecked);
            connect(btn, &QToolButton::clicked, main, [main] {
                if (!main->isChecked()) main->trigger();
            });
        } else if (const std::string click = ClickCommand(b); !click.empty()) {
            connect(btn, &QToolButton::clicked, this, [this, click] { RunCommand(click); });
        }
        bar->addWidget(btn);
        buttons_[name] = btn;
    }
    QToolBar* bar7 = toolBars_.at("ToolBar7");
    auto* label = new QLabel(Q("缩略图尺寸"), bar7);
    label->setObjectName("Label1");
    bar7->addWidget(label);
    track_thumb = new QSlider(Qt::Horizontal, bar7);
    track_thumb->setObjectName("track_thumb");
    track_thumb->setRange(kThumbSizeMinPx, kThumbSizeMaxPx);
    track_thumb->setPageStep(6);
    track_thumb->setTickInterval(3);
    // The signal comes when the slider is released, not at each step of a drag. Each change throws
    // away the thumbnails and arranges them anew, which would be slow to repeat during the move.
    track_thumb->setTracking(false);
    track_thumb->setFixedWidth(180);
    // Every start shows the design size; the size written on each change
    // is for other programs reading the settings.
    track_thumb->setValue(kThumbSizeDefaultPx);
    bar7->addWidget(track_thumb);
    connect(track_thumb, &QSlider::valueChanged, this, [this](int v) { track_thumbChange(v); });
    // Runs last, when the buttons, the label and the slider are in place, so the bars take the
    // size of their full contents.
    for (auto& [n, bar] : toolBars_) bar->adjustSize();
}

// ---- Lookup --------------------------------------------------------------------

QAction* TForm1::Action(const std::string& name) const {
    // An unknown name gives null, as in the two lookups below. Callers that pass a fixed name use
    // the result unchecked, so renaming a command in the table means changing those names too.
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QToolButton* TForm1::ToolButton(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

QToolBar* TForm1::ToolBarByName(const std::string& name) const {
    auto it = toolBars_.find(name);
    return it == toolBars_.end() ? nullptr : it->second;
}

// Tests isHidden rather than isVisible: a panel that has not been hidden still counts as shown
// while the window around it is not on screen.
bool TForm1::ScanPanelShown() const { return ws_.Form3() && !ws_.Form3()->isHidden(); }

// ---- Show ----------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The flag is set before FormShow runs, so a show event that arrives during it, or after the
    // window was hidden and shown again, does not start the set-up twice.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // A window shown maximised gets its size from the window manager just
    // after the show; the tool bars are arranged for that size once.
    if (shown_ && !arrangedMaximized_ && isMaximized()) {
        arrangedMaximized_ = true;
        ArrangeToolBars();
    }
}

// The set-up that needs the window on screen, done once. Settings and panels come first, then the
// bookmark document and the archive tree, then the viewer. The event filter goes in after these,
// and the tool bars and states are brought up to date last.
void TForm1::FormShow() {
    QCoreApplication::setApplicationName(windowTitle());

    const QString zoomHint = Action("MN_VIEW_ZOOM")->toolTip() + "\r\n" + Q(kMagnifierHint);
    Action("MN_VIEW_ZOOM")->setToolTip(zoomHint);
    ToolButton("btn_VIEW_ZOOM")->setToolTip(zoomHint);

    if (ws_.FormImgProcSetting()) {
        ws_.FormImgProcSetting()->ApplyOcrAvailability(Components().ocrDocument != nullptr);
        ws_.FormImgProcSetting()->LoadSettings(ws_.Paths().SettingsPath());
    }

    if (ws_.Form3()) {
        // Measured before docking changes the panel's size; MN_VIEW_SCANNERClick later gives the
        // dock this height.
        FScanPanelHeight = ScanPanelHeight(ws_.Form3()->height(), ws_.Form3()->FunctionPanelPages->height());
        connect(ws_.Form3(), &QDockWidget::visibilityChanged, this, [this](bool visible) {
            // The panel also becomes invisible while the program closes. The check mark and the
            // idle request are of no use then, so the signal is dropped.
            if (closing_) return;
            Action("MN_VIEW_SCANNER")->setChecked(visible);
            if (!visible) FunctionPanelHidden();
        });
        // Docking waits until this handler is done and the sheets exist.
        QMetaObject::invokeMethod(
            this, [this] { WMUSER(); }, Qt::QueuedConnection);

        // The index, search and bookmark panels show in sheets of the scan
        // panel; a sheet left saves its work, a sheet shown refreshes.
        QTabWidget* pages = ws_.Form3()->FunctionPanelPages;
        struct Sheet {
            const char* caption;
            QWidget* panel;
            std::function<void()> shown, hidden;
        };
        // The hooks ask the workspace for the panel each time they run instead of keeping a
        // pointer, so a panel that is gone is skipped. The bookmark sheet has nothing to refresh
        // on showing, hence its empty function.
        const Sheet sheets[] = {
            {"索引", ws_.formFieldInput() ? ws_.formFieldInput()->ContentPanel() : nullptr,
             [this] {
                 if (ws_.formFieldInput()) ws_.formFieldInput()->TabShow();
             },
             [this] {
                 if (ws_.formFieldInput()) ws_.formFieldInput()->SavePendingOnClose();
             }},
            {"查询", ws_.FormSearch() ? ws_.FormSearch()->ContentPanel() : nullptr,
             [this] {
                 if (ws_.FormSearch()) ws_.FormSearch()->TabShow();
             },
             [this] {
                 if (ws_.FormSearch()) ws_.FormSearch()->BeforeClose();
             }},
            {"书签", ws_.frmShuqianGL() ? ws_.frmShuqianGL()->ContentPanel() : nullptr, [] {},
             [this] {
                 if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->SaveFileBookmarks();
             }},
        };
        for (const Sheet& s : sheets) {
            if (!s.panel) continue;
            auto* sheet = new QWidget(pages);
            auto* l = new QVBoxLayout(sheet);
            l->setContentsMargins(0, 0, 0, 0);
            // Adding the panel to this layout moves it out of the form it came from and into the
            // sheet.
            l->addWidget(s.panel);
            s.panel->show();
            pages->addTab(sheet, Q(s.caption));
            sheetHooks_[sheet] = {s.shown, s.hidden};
        }
        // Taken after the sheets are added and before the signal is connected, so building the
        // tabs runs no hooks and the first change knows which sheet is being left.
        lastSheet_ = pages->currentWidget();
        connect(pages, &QTabWidget::currentChanged, this, [this, pages] {
            // The sheet being left saves before the next one refreshes, so the new sheet reads
            // what was just saved. Pages without an entry in the map, such as those the panel
            // already had, are passed over.
            if (auto it = sheetHooks_.find(lastSheet_); it != sheetHooks_.end()) it->second.second();
            lastSheet_ = pages->currentWidget();
            if (auto it = sheetHooks_.find(lastSheet_); it != sheetHooks_.end()) it->second.first();
        });
    }

    // A damaged file is reported and kept; the built-in document is used.
    if (const std::string problem = XMLShuQian.Load(); !problem.empty()) ws_.Ui().Error(problem);
    if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->BuildTemplateMenus();

    const int thumb = track_thumb->value();
    PageList()->SetIconSize(thumb, thumb);

    FImageManager()->LoadTree("0,1,2,3,4,5,6");
    TreeView1->expand(treeModel_->IndexOf(Tree().Root()));
    // Must follow LoadTree, since the starter content goes into the loaded tree. When a file comes
    // back it is selected, which shows its pages through the tree's selection signal.
    if (TreeNode* file = st::CreateStarterContent(*FImageManager())) SelectNode(file);

    // The index test keeps the viewer from being added twice. The page list is then named as the
    // current widget, so the window opens on the list.
    if (ws_.Form5() && Panel3->layout()->indexOf(ws_.Form5()) < 0) {
        static_cast<QStackedLayout*>(Panel3->layout())->addWidget(ws_.Form5());
        static_cast<QStackedLayout*>(Panel3->layout())->setCurrentWidget(ListView1);
        if (ws_.FormBrightContrast() && ws_.Form5()->ToolBar_BrightContrast) {
            // Moves the viewer's brightness bar into the brightness dialog; being given a new
            // parent hides a widget, so it is shown again afterwards.
            ws_.FormBrightContrast()->Panel1->layout()->addWidget(ws_.Form5()->ToolBar_BrightContrast);
            ws_.Form5()->ToolBar_BrightContrast->show();
        }
    }

    AttachIdleAndHook();
    // The background colour is a matter of looks: if setting it throws, the window opens without
    // it.
    try {
        if (ws_.Form5()) ws_.Form5()->SetBackgroundColour(QColor(0xC0, 0xC0, 0xC0));
    } catch (...) {
    }
    ArrangeToolBars();
    ApplicationIdle();
}

void TForm1::AttachIdleAndHook() {
    // The flag makes attach and detach safe to repeat, as a second call of either does nothing.
    // The connections are stored because those lambdas are cut through their handles.
    if (idleAttached_) return;
    idleAttached_ = true;
    idleConnections_.push_back(connect(qApp, &QApplication::focusChanged, this, [this] { RequestIdle(); }));
    idleConnections_.push_back(
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { RequestIdle(); }));
    // Mouse presses on the list arrive at its viewport, so the filter sits there. The one on the
    // application sees the events of other windows too, which is why eventFilter checks the window
    // before it takes a key.
    ListView1->viewport()->installEventFilter(this);
    qApp->installEventFilter(this);
}

void TForm1::DetachIdleAndHook() {
    if (!idleAttached_) return;
    idleAttached_ = false;
    for (const QMetaObject::Connection& c : idleConnections_) disconnect(c);
    idleConnections_.clear();
    ListView1->viewport()->removeEventFilter(this);
    qApp->removeEventFilter(this);
}

// Opens the parents so the node can be seen, then makes it current, which shows its pages through
// currentChanged. If the bookmarks of the previous file cannot be saved, that handler keeps the
// old file, so the node may not be selected on return.
void TForm1::SelectNode(TreeNode* node) {
    QModelIndex i = treeModel_->IndexOf(node);
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) TreeView1->expand(p);
    TreeView1->setCurrentIndex(i);
    TreeView1->scrollTo(i);
}

// ---- Docking ---------------------------------------------------------------------

void TForm1::WMUSER() { MN_VIEW_SCANNERClick(); }

// Switches the scan panel: shown becomes hidden and hidden becomes docked and shown. WMUSER calls
// it once after the first show to dock the panel.
void TForm1::MN_VIEW_SCANNERClick() {
    if (!ws_.Form3()) return;
    // The check mark follows the panel, not the click.
    struct SyncCheck {
        TForm1* f;
        // Runs on both ways out below. Clicking a checkable action flips its mark by itself, and
        // this sets it to what really happened.
        ~SyncCheck() { f->Action("MN_VIEW_SCANNER")->setChecked(f->ScanPanelShown()); }
    } sync{this};
    if (ScanPanelShown()) {
        ws_.Form3()->hide();
        return;
    }
    // The panel is added to the dock site the first time only; later it keeps the area it has and
    // is just shown.
    if (Panel2->dockWidgetArea(ws_.Form3()) == Qt::NoDockWidgetArea)
        Panel2->addDockWidget(Qt::BottomDockWidgetArea, ws_.Form3());
    ws_.Form3()->setFloating(false);
    ws_.Form3()->show();
    // The pane takes the width the docked panel really has (its minimum
    // may exceed its hint). The splitter keeps that width once the panel
    // is hidden again, so the tree is not narrowed to its own hint.
    QWidget* body = ws_.Form3()->widget();
    const int panelWidth = std::max({ws_.Form3()->sizeHint().width(), ws_.Form3()->minimumSizeHint().width(),
                                     body->minimumWidth(), body->sizeHint().width()});
    const QList<int> sizes = Splitter1->sizes();
    // The sum of both panes stays the same. With 215 and 796 and a panel 300 wide, the total is
    // 1011 and the new sizes are 300 and 711. The lower bound of 0 covers a panel wider than the
    // total.
    const int total = sizes.value(0) + sizes.value(1);
    Splitter1->setSizes({panelWidth, std::max(0, total - panelWidth)});
    Panel2->resizeDocks({ws_.Form3()}, {FScanPanelHeight}, Qt::Vertical);
}

void TForm1::FunctionPanelHidden() { RequestIdle(); }

// ---- Idle rules ------------------------------------------------------------------

bool TForm1::ClipboardHasFiles() const {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    // Only local files count. A web address copied from a browser also arrives as a URL but does
    // not make the clipboard hold files.
    if (!m || !m->hasUrls()) return false;
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) return true;
    return false;
}

// Collects what the command rules need and changes nothing itself. The viewer hook and the
// bookmark panel add their own parts, the panel last, so what it fills in stands over the values
// set before.
commands::UiState TForm1::CurrentUiState() const {
    UiState s;
    QWidget* f = QApplication::focusWidget();
    if (f && (f == TreeView1 || TreeView1->isAncestorOf(f)))
        s.focus = Focus::Tree;
    else if (f && (f == ListView1 || ListView1->isAncestorOf(f)))
        s.focus = Focus::PageList;
    TreeNode* node = Tree().Selected();
    // The level is -1 when no node is selected, so the rules can tell that from a node at level 0.
    s.nodeLevel = node ? node->Level() : -1;
    if (PageList()) {
        s.selectedPages = static_cast<int>(PageList()->SelectedIndices().size());
        s.pageCount = PageList()->Count();
    }
    s.viewerShown = Action("MN_VIEW_SINGLE")->isChecked();
    if (viewerHooks.readState) viewerHooks.readState(s);
    s.clipboardHasFiles = ClipboardHasFiles();
    s.ocrAvailable = Components().ocrDocument != nullptr;
    s.scanRunning = scanRunning_;
    s.jobRunning = JobRunning();
    if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->FillUiState(s);
    return s;
}

void TForm1::ApplyStates(const commands::CommandStates& states) {
    // A command is offered when its rule allows it and its unit is built.
    auto runnable = [this](const std::string& name) {
        // The name may be a main command, a pop-up twin or a button's own click. A twin is judged
        // by the handler of its main command, since that is what it runs.
        const CommandDef* c = FindCommand(name);
        if (!c) c = CommandOfTwin(name);
        if (!c) return HasHandler(name);  // a tool button's own click
        return c->owner == Owner::Menu || HasHandler(c->name);
    };
    for (auto& [name, a] : actions_) {
        // Enabling needs both the rule and a handler, while visibility follows the rule alone: a
        // command without a handler stays in the menu, greyed.
        a->setEnabled(states.Enabled(name) && runnable(name));
        a->setVisible(states.Visible(name));
    }
    for (const ToolButtonDef& b : ToolButtons()) {
        // A button that only opens its menu is usable by its state alone.
        const std::string click = ClickCommand(b);
        buttons_.at(b.name)->setEnabled(states.Enabled(b.name) && (click.empty() || runnable(click)));
    }
    QAction* del = Action("MN_FILE_DELETE");
    // While the action owns Delete, the key runs the delete command. Taking the shortcut away
    // leaves the key to the control that has the focus.
    del->setShortcut(states.deleteHasShortcut ? QKeySequence(Qt::Key_Delete) : QKeySequence());
    if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->ApplyStates(states);
    if (ws_.Form5()) ws_.Form5()->ApplyStates(states);
    // The scan panel's buttons (and its device choice) follow the scan menu.
    if (ws_.Form3()) {
        // Read from the actions, so this must stay after the loop that sets them. The panel then
        // follows the same rule and handler test as the menu.
        ws_.Form3()->btn_scan_append->setEnabled(Action("MN_SCANNER_APPENDSCAN")->isEnabled());
        ws_.Form3()->btn_scan_insert->setEnabled(Action("MN_SCANNER_INSERTSCAN")->isEnabled());
        ws_.Form3()->btn_scan_replace->setEnabled(Action("MN_SCANNER_REPLACESCAN")->isEnabled());
        ws_.Form3()->btn_selectscaner->setEnabled(Action("MN_SCANNER_SELECTSCANNER")->isEnabled());
    }
}

void TForm1::CancelTreeRename() {
    // An open rename editor holds the focus inside the tree; Esc closes it
    // without committing the typed name.
    QWidget* editor = QApplication::focusWidget();
    // Focus on the tree itself means no editor is open. Then no Esc is sent, as it would go to the
    // tree instead.
    if (!editor || editor == TreeView1 || !TreeView1->isAncestorOf(editor)) return;
    // An event on the stack will do, because sendEvent delivers it before returning and does not
    // take ownership.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &esc);
}

// Called at the start and the end of a scan. At the end it also carries out a close that was
// waiting for the scan.
void TForm1::SetScanRunning(bool running) {
    scanRunning_ = running;
    if (!running) {
        // The permission to close over a running scan belonged to the scan that just ended, so the
        // next one makes closeEvent ask again.
        scanLeft_ = false;
        if (closeAfterScan_) {
            // Clearing the flag also disarms the timer started in closeEvent, which does nothing
            // when it finds it false.
            closeAfterScan_ = false;
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        }
    }
    // A replace or insert scan changed the pages under the selection
    // without changing the selection: the status bar describes them again.
    if (!running && FImageManager())
        ListView1SelectItem();
    else
        ApplicationIdle();
}

// Returns an index into the given list, or -1 when the list is empty or the dialog is cancelled.
int TForm1::ChooseSource(const std::vector<capture::SourceInfo>& sources, int current) {
    QStringList items;
    for (const capture::SourceInfo& s : sources) items << Q(s.product + " (" + s.name + ")");
    if (items.isEmpty()) {
        ws_.Ui().Error("没有找到扫描仪。");
        return -1;
    }
    bool ok = false;
    // The current source is preselected if its index is in range, else the first one. The choice
    // comes back as text and is turned into an index by looking it up, so product and name
    // together must tell the sources apart.
    const QString chosen = QInputDialog::getItem(this, Q("选择扫描仪"), Q("扫描仪"), items,
                                                 current >= 0 && current < items.size() ? current : 0, false, &ok);
    return ok ? static_cast<int>(items.indexOf(chosen)) : -1;
}

int TForm1::FocusedPageItem() const { return ListView1->FocusedItem(); }

void TForm1::SetFocusedPageItem(int index) { ListView1->SetFocusedItem(index); }

void TForm1::ApplicationIdle() {
    // Cleared first, so a call still waiting from RequestIdle finds nothing to do, and a request
    // made while the states are applied queues a new pass.
    idlePending_ = false;
    const UiState ui = CurrentUiState();
    CommandStates states = ComputeCommandStates(ui);
    if (viewerHooks.applyStates) viewerHooks.applyStates(ui, states);
    // Applied after the viewer's hook, so what a running job forbids cannot be changed back by the
    // hook.
    JobRules(ui, states);
    ApplyStates(states);
}

void TForm1::RequestIdle() {
    // Many requests become one pass: if a command, a focus change and a list change each ask
    // before control returns to the event loop, the first is queued and the other two return here.
    // Once the window is closing no pass is queued.
    if (idlePending_ || closing_) return;
    idlePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (idlePending_) ApplicationIdle();
        },
        Qt::QueuedConnection);
}

// ---- Tree and page selection ---------------------------------------------------------

void TForm1::TreeView1Change(TreeNode* node) {
    if (!node || !FImageManager()) return;
    // Field values typed for the previous node are saved before ShowNode replaces the page list,
    // while the form still belongs to the old node.
    if (ws_.formFieldInput()) ws_.formFieldInput()->SavePending();
    if (viewerHooks.beforeNodeChange) viewerHooks.beforeNodeChange();
    FImageManager()->ShowNode(node, StatusProgress());
    // The list now shows other pages, none selected: the details of the
    // page selected before go.
    StatusPanels[1]->clear();
    StatusPanels[2]->clear();
    ApplicationIdle();
    const int level = node->Level();
    // There may be no count text for a node's level; the first panel then keeps what it shows.
    if (auto text = NodeCountText(level, node->Count(), PageList()->Count())) StatusPanels[0]->setText(Q(*text));
    // Tells the ListChanged handler that this count is already on display, so it does not write
    // its plain page count over the text just set.
    shownPageCount_ = PageList()->Count();
    if (ws_.formFieldInput()) ws_.formFieldInput()->RefreshFieldInput(node);
    if (ws_.FormSearch()) ws_.FormSearch()->RefreshSearchFields(node);
    if (ws_.frmShuqianGL()) {
        ws_.frmShuqianGL()->BuildCommonBookmarkMenus();
        // Loading comes before the pages are labelled, since the labels are for the bookmarks of
        // the file now shown.
        ws_.frmShuqianGL()->LoadFileBookmarks(node);
        ws_.frmShuqianGL()->LabelBookmarkPages();
    }
    if (viewerHooks.afterNodeChange) viewerHooks.afterNodeChange();
}

// Describes the selection in the status bar: nothing for none, name, path and size for one page, a
// count for several. SetScanRunning also calls it when a scan ends with the selection unchanged.
void TForm1::ListView1SelectItem() {
    const std::vector<int> selected = PageList()->SelectedIndices();
    const int n = static_cast<int>(selected.size());
    if (n == 0) {
        StatusPanels[1]->clear();
        StatusPanels[2]->clear();
    } else if (n == 1) {
        const std::string path = FImageManager()->PagePath(selected[0]);
        std::error_code ec;
        std::optional<uint64_t> size;
        // The call with an error code does not throw. If the file is missing or cannot be read,
        // size stays empty and the details are built without it.
        uint64_t bytes = std::filesystem::file_size(path, ec);
        if (!ec) size = bytes;
        StatusPanels[1]->setText(Q(PageDetailsText(PageList()->Item(selected[0]).Caption, path, size)));
    } else {
        StatusPanels[1]->setText(Q(SelectedPagesText(n)));
    }
    if (viewerHooks.selectionChanged) viewerHooks.selectionChanged();
    ApplicationIdle();
}

// ---- Keys and the list's mouse hook ---------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    // The press goes to the magnifier when its mode is on or Alt is held, and only if a handler is
    // set. As the list then does not see the press, it is given the focus by hand.
    if (e->type() == QEvent::MouseButtonPress && watched == ListView1->viewport()) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && ListView1MouseMove &&
            (Action("MN_VIEW_ZOOM")->isChecked() || (me->modifiers() & Qt::AltModifier))) {
            // The magnifier takes the click; the list does not select.
            ListView1->setFocus();
            ListView1MouseMove(me->modifiers(), me->position().toPoint());
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Esc during a job stops the job and goes no further, so it does not also cancel a cut.
        // Keys pressed in dialogs have another window and pass through.
        if (w && w->window() == this && JobRunning() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            StopJob();
            return true;
        }
        if (w && w->window() == this && HandleFormKey(static_cast<QKeyEvent*>(e))) return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// Returns true when the key must not reach the control. Keys other than Esc and D leave before the
// clipboard is read, so ordinary typing costs nothing here.
bool TForm1::HandleFormKey(QKeyEvent* e) {
    Key key = e->key() == Qt::Key_Escape ? Key::Escape : e->key() == Qt::Key_D ? Key::D : Key::Other;
    if (key == Key::Other) return false;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // The hook, when set, decides whether the clipboard contents are this program's; otherwise Qt
    // is asked.
    const bool ours = ClipboardIsOurs ? ClipboardIsOurs() : QGuiApplication::clipboard()->ownsClipboard();
    switch (RouteKey(key, ctrl, cutMarks_, ours, ClipboardHasFiles())) {
        case KeyAction::CancelCut: {
            // Escape drops the cut marks and tells whether the clipboard should go with them, so
            // contents that came from elsewhere can be left in place.
            if (cutMarks_.Escape(ours, ClipboardHasFiles())) QGuiApplication::clipboard()->clear();
            if (CutMarksChanged) CutMarksChanged();
            return false;  // the control still sees Esc
        }
        case KeyAction::Despeckle:
            // The despeckle submenu's shortcut runs it while it is enabled;
            // otherwise the key is still the form's and goes nowhere.
            return true;
        default:
            return false;
    }
}

// ---- Tool bars and thumbnail size -------------------------------------------------------

void TForm1::ArrangeToolBars() {
    std::vector<ToolBarSlot> bars;
    for (const char* name : {"ToolBar2", "ToolBar1", "ToolBar4", "ToolBar5", "ToolBar6"}) {
        QToolBar* bar = toolBars_.at(name);
        // A bar counts as present unless it was hidden, and its width is the hint and not the
        // actual width, because the bars may not have been laid out yet.
        bars.push_back({name, bar->sizeHint().width(), !bar->isHidden()});
    }
    const int width = ControlBar1->width();
    int bottom = kButtonHeightPx;
    const std::vector<ToolBarPlace> places = mainwindow::ArrangeToolBars(bars, width);
    for (const ToolBarPlace& p : places) {
        QToolBar* bar = toolBars_.at(p.name);
        bar->setGeometry(p.x, p.y + 2, bar->sizeHint().width(), kButtonHeightPx);
        bottom = std::max(bottom, p.y + kButtonHeightPx);
    }
    // The thumbnail-size bar sits after the others, on a row of its own when
    // the last row has no room for it.
    QToolBar* bar7 = toolBars_.at("ToolBar7");
    const int w7 = bar7->sizeHint().width();
    int x7 = 0, y7 = 0;
    // After the loop x7 is the right edge of the last bar placed and y7 its row. Without any bar
    // both stay 0 and the slider's bar starts the first row.
    for (const ToolBarPlace& p : places) {
        y7 = p.y;
        x7 = p.x + toolBars_.at(p.name)->sizeHint().width();
    }
    // For example, at a strip width of 1000 a last bar ending at 850 leaves no room for 300 more,
    // so the bar moves to the left edge one row down. The test for x7 above 0 keeps a bar that is
    // alone from moving down for nothing.
    if (x7 > 0 && x7 + w7 > width) {
        x7 = 0;
        y7 += kToolBarRowStepPx;
    }
    bar7->setGeometry(x7, y7 + 2, w7, kButtonHeightPx);
    bottom = std::max(bottom, y7 + kButtonHeightPx);
    ControlBar1->setFixedHeight(bottom + 4);
}

// Changes the thumbnail size. Inside one update block the images are dropped, the items reset, the
// new size set and the thumbnails arranged, so the list is refreshed for the finished state.
void TForm1::track_thumbChange(int position) {
    PageList()->BeginUpdate();
    PageList()->ClearImages();
    // The items refer to images by index, and those images have just been cleared, so each index
    // is reset before new thumbnails are made.
    for (int i = 0; i < PageList()->Count(); ++i)
        PageList()->Change(i, [](pagelist::PageItem& it) { it.ImageIndex = pagelist::kImageNone; });
    PageList()->SetIconSize(position, position);
    FImageManager()->ArrangeThumbnails(0);
    PageList()->EndUpdate();
    ListView1->viewport()->update();
    WriteThumbSize(ws_.Paths().SettingsPath(), position);
}

// ---- Frame commands ----------------------------------------------------------------------

void TForm1::MN_FILE_CLOSEClick() { close(); }

void TForm1::MN_VIEW_STATUSBARClick() {
    // Switches the bar to the opposite state and then takes the check mark from the bar. While it
    // is hidden, StatusProgress returns null and showing a node reports no progress.
    StatusBar1->setVisible(StatusBar1->isHidden());
    Action("MN_VIEW_STATUSBAR")->setChecked(!StatusBar1->isHidden());
}

void TForm1::MN_IMAGE_BRIGHTCONTRASTClick() {
    if (ws_.FormBrightContrast()) ws_.FormBrightContrast()->show();
}

void TForm1::MN_IMAGE_SETTINGClick() {
    // Runs as a modal dialog and returns when it is closed, unlike the brightness dialog above,
    // which is only shown.
    if (ws_.FormImgProcSetting()) ws_.FormImgProcSetting()->exec();
}

void TForm1::MN_HELP_CONTENTClick() { OpenHelpDocument(ws_.Paths().appDir, kHelpFile, ws_.Opener(), ws_.Ui()); }

void TForm1::N44Click() { OpenHelpDocument(ws_.Paths().appDir, kReleaseNotesFile, ws_.Opener(), ws_.Ui()); }

// ---- Close and destroy ------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* e) {
    // A close passes several gates in turn: running job, running scan, unsaved bookmarks. The
    // first two refuse the event and close again later by themselves once the operator agrees.
    if (JobRunning()) {
        // The job's loop runs inside this window's handlers: it ends first,
        // at a page boundary, and the window closes after it.
        e->ignore();
        // The question is skipped when a stop is already under way, so closing again while the job
        // winds down does not ask twice.
        if (!jobStop_ && ws_.Ui().Ask(kMsgStopJobToClose)) {
            closeAfterJob_ = true;
            StopJob();
        }
        return;
    }
    // scanLeft_ is true once the wait for the device has run out, and lets the close through
    // although the scan still counts as running.
    if (scanRunning_ && !scanLeft_) {
        // The batch's sheets come in through this window: the scan stops as
        // the operator's stop does, every sheet the device delivered whole is
        // placed, and the window closes after it. A device that does not
        // answer its cancel is left after the bound the end of the program
        // gives it.
        e->ignore();
        // While an agreed close is waiting for the scan, further attempts are refused without
        // asking.
        if (!closeAfterScan_ && ws_.Form3() && ws_.Ui().Ask(kMsgStopScanToClose)) {
            closeAfterScan_ = true;
            ws_.Form3()->Rules().StopToClose();
            QTimer::singleShot(capture::kDeviceEndWait, this, [this] {
                // A scan that ended in time has cleared the flag in SetScanRunning and queued its
                // own close. If the flag is still set, the scan is given up and the window closes
                // over it.
                if (!closeAfterScan_) return;
                closeAfterScan_ = false;
                scanLeft_ = true;
                close();
            });
        }
        return;
    }
    // The bookmarks are saved before anything is taken down, because a failed save can still keep
    // the window open at this point.
    if (!closing_ && ws_.frmShuqianGL() && !ws_.frmShuqianGL()->SaveFileBookmarks()) {
        if (!ws_.Ui().Ask(kMsgDropBookmarksToClose)) {
            e->ignore();
            return;
        }
        // The edits are dropped now, so that a later save, such as the one in SavePanels, does not
        // try the refused changes again.
        ws_.frmShuqianGL()->DiscardChanges();
    }
    if (!closing_) {
        // Set before RunFormClose, so the idle requests and panel signals that closing causes are
        // ignored, and a second close event does not run the steps again.
        closing_ = true;
        st::RunFormClose(*this);
    }
    e->accept();
    // Ends the event loop explicitly, so the program does not live on because some other window is
    // still open.
    QCoreApplication::quit();
}

void TForm1::ClearPageList() {
    if (PageList()) PageList()->Clear();
}

void TForm1::CloseViewer() {
    if (viewerHooks.close) viewerHooks.close();
}

// Writes out what the three panels still hold. The result of the bookmark save is not used here,
// since closeEvent has asked about a failed save before closing begins.
void TForm1::SavePanels() {
    if (ws_.FormSearch()) ws_.FormSearch()->BeforeClose();
    if (ws_.formFieldInput()) ws_.formFieldInput()->SavePendingOnClose();
    if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->SaveFileBookmarks();
}

void TForm1::DetachBookmarkSelection() {
    if (ws_.frmShuqianGL()) ws_.frmShuqianGL()->DetachSelectionHandler();
}

}  // namespace docketeer::workspace::mainwindow
