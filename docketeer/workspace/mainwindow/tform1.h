// TForm1, the main window: the frame built from the command table, the
// archive tree, the page list, the docked scan panel and viewer, the status
// bar and the tool-bar strip. The rules it applies live in the Qt-free
// classes beside it; this class binds them to widgets.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QSplitter>
#include <QStackedLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/capture/scanner.h"
#include "docketeer/workspace/commands/command_states.h"
#include "docketeer/workspace/commands/command_table.h"
#include "docketeer/workspace/mainwindow/cut_marks.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/startup/components.h"
#include "docketeer/workspace/startup/program_main.h"

namespace docketeer::pagelist {
class PageListModel;
}
namespace docketeer::pages {
class Progress;
}
namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::mainwindow {

class ArchiveTreeModel;
class BarProgress;
class PageListWidget;

class TForm1 : public QMainWindow, private startup::FrameTeardown {
    Q_OBJECT
public:
    /// FormCreate: touches only itself and what the workspace already holds
    /// (paths, connection, components, archive model). The other start-up
    /// forms do not exist yet; they are reached through the workspace.
    explicit TForm1(startup::Workspace& workspace);
    /// FormDestroy. The workspace frees the model, the components and the
    /// connection right after the main window.
    ~TForm1() override;

    // ---- Controls other units reach ------------------------------------------------
    QWidget* ControlBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel4 = nullptr;
    QMainWindow* Panel2 = nullptr;  // dock site of the scan panel, holding the tree
    QTreeView* TreeView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel3 = nullptr;
    PageListWidget* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};
    QProgressBar* ProgressBar1 = nullptr;
    QSlider* track_thumb = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopMenuListView = nullptr;
    QMenu* PopupMenu2 = nullptr;
    bookmarks::CommonBookmarks XMLShuQian;  // "Bookmarks.xml", loaded when the window is first shown

    /// A menu item, pop-up twin, or tool button by its name; null when none.
    QAction* Action(const std::string& name) const;
    QToolButton* ToolButton(const std::string& name) const;
    QToolBar* ToolBarByName(const std::string& name) const;
    /// Sets what a command runs: its menu item, pop-up twin and tool button.
    void Bind(const std::string& command, std::function<void()> handler);
    /// Runs a command as its menu item does (the viewer's hooks around it).
    void RunCommand(const std::string& command);
    /// Names of the commands that have a handler in this build.
    bool HasHandler(const std::string& command) const { return handlers_.count(command) != 0; }

    startup::Workspace& Workspace() const { return ws_; }
    archive::TImageManager* FImageManager() const;
    archive::ArchiveTree& Tree() const;
    ArchiveTreeModel* TreeModel() const { return treeModel_; }
    pagelist::PageListModel* PageList() const;
    const startup::Components& Components() const;
    /// The status bar's progress bar for long operations; null while the
    /// status bar is hidden.
    pages::Progress* StatusProgress();

    /// A long job run from a command (import, merge, divide, page order,
    /// make-book, automatic rotation). While one lives the window stays
    /// alive through its Progress, which is the status bar's bar with the
    /// text of where the job is and a stop button beside it; Esc stops it
    /// too. Commands that would change the archive's files, the tree, the
    /// docked panels and page drags are off; closing the window asks
    /// whether to stop the job first.
    class Job {
    public:
        explicit Job(TForm1& form);
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        /// Never null: without a status bar the job is still kept alive and stoppable.
        pages::Progress* Progress();

    private:
        TForm1& form_;
    };
    bool JobRunning() const { return jobDepth_ > 0; }
    bool JobStopRequested() const { return jobStop_; }
    /// Asks the running job to stop at its next page boundary.
    void StopJob();
    QToolButton* StopButton = nullptr;  // beside the bar while a job runs
    QLabel* JobText = nullptr;          // where the job is, and the time left
    bool ScanPanelShown() const;
    int FScanPanelHeight = 0;
    std::string FPagePrefix = "P";
    bool FHasBarcodeField = false, FBarcodeFieldNotFirst = false, FBarcodeFieldRequired = false;

    // ---- What the scan panel asks of the window ------------------------------------------
    /// Ends an in-place rename in the tree, dropping the typed text.
    void CancelTreeRename();
    /// While a scan command runs, commands that could remove its target are off.
    void SetScanRunning(bool running);
    bool ScanRunning() const { return scanRunning_; }
    /// The source-selection dialog: the chosen index, -1 when cancelled.
    int ChooseSource(const std::vector<capture::SourceInfo>& sources, int current);
    int FocusedPageItem() const;
    void SetFocusedPageItem(int index);

    // ---- What the page-list commands share with the frame --------------------------------
    /// The cut-pending flag and marks, which Esc also reads.
    CutMarks& FCutMarks() { return cutMarks_; }
    /// Whether the clipboard still holds what this run put there; set by
    /// the clipboard's owner. Unset: Qt's own answer.
    std::function<bool()> ClipboardIsOurs;
    /// The cut marks changed (Esc cancelled the cut): the page list's
    /// dimmed pages are worked out again; set by the clipboard's owner.
    std::function<void()> CutMarksChanged;

    // ---- Handlers of the frame ---------------------------------------------------------
    void MN_FILE_CLOSEClick();
    void MN_VIEW_SCANNERClick();
    void MN_VIEW_STATUSBARClick();
    void MN_IMAGE_BRIGHTCONTRASTClick();
    void MN_IMAGE_SETTINGClick();
    void MN_HELP_CONTENTClick();
    void N44Click();
    /// Posted once by the show handler: docks and shows the scan panel.
    void WMUSER();
    /// The scan panel was hidden: the tree fills its panel again.
    void FunctionPanelHidden();
    /// Recomputes every command state now.
    void ApplicationIdle();
    /// The page list's pop-up at a screen point, its items in the states of
    /// the moment; the list and the viewer's page open it.
    void PopupPageMenu(const QPoint& globalPos);
    /// What the enabling rules read, as it is now.
    commands::UiState CurrentUiState() const;
    /// Recomputes the states once control returns to the event loop.
    void RequestIdle();
    void ArrangeToolBars();
    void track_thumbChange(int position);
    /// The tree selection changed (or a node was selected in code).
    void TreeView1Change(archive::TreeNode* node);
    /// The page selection changed.
    void ListView1SelectItem();
    /// Starts the magnifier at a point of the page list (viewport
    /// coordinates) with the click's modifiers; set by the magnifier. While
    /// it is unset, clicks on the list select as in any tool mode.
    std::function<void(Qt::KeyboardModifiers, QPoint)> ListView1MouseMove;
    void SelectNode(archive::TreeNode* node);

    /// What the single-page view adds to the frame's handlers; set by the
    /// viewer's binder, each may stay empty.
    struct ViewerHooks {
        /// Before a command runs; true when the viewer took it over. After it ran.
        std::function<bool(const std::string& command)> beforeCommand;
        std::function<void(const std::string& command)> afterCommand;
        /// Before the tree selection refills the page list, and after.
        std::function<void()> beforeNodeChange, afterNodeChange;
        /// The page selection changed (ListView1SelectItem).
        std::function<void()> selectionChanged;
        /// The viewer's part of what the enabling rules read, and of their result.
        std::function<void(commands::UiState&)> readState;
        std::function<void(const commands::UiState&, commands::CommandStates&)> applyStates;
        /// The program closes: the viewer leaves its page.
        std::function<void()> close;
    } viewerHooks;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormShow();
    void BuildControls();
    void BuildCommands();
    void BuildToolBars();
    void BuildPopups();
    QAction* MakeAction(const commands::CommandDef& c, const std::string& name, const QString& caption);
    void ApplyStates(const commands::CommandStates& st);
    bool ClipboardHasFiles() const;
    void AttachIdleAndHook();
    /// The keys the form sees before its controls; true when consumed.
    bool HandleFormKey(QKeyEvent* e);

    // FrameTeardown
    void DetachIdleAndHook() override;
    void ClearPageList() override;
    void CloseViewer() override;
    void SavePanels() override;
    void DetachBookmarkSelection() override;

    startup::Workspace& ws_;
    ArchiveTreeModel* treeModel_ = nullptr;
    CutMarks cutMarks_;
    /// The status bar's progress, made at first use.
    BarProgress* Bar();
    std::unique_ptr<BarProgress> statusProgress_;

    std::map<std::string, QAction*> actions_;  // main items and twins
    std::map<std::string, QMenu*> menus_;      // submenus by item name (main and pop-up)
    std::map<std::string, QToolButton*> buttons_;
    std::map<std::string, QToolBar*> toolBars_;
    std::map<std::string, std::function<void()>> handlers_;
    std::vector<QMetaObject::Connection> idleConnections_;
    // Scan-panel sheets of the other panels: shown and hidden hooks.
    std::map<QWidget*, std::pair<std::function<void()>, std::function<void()>>> sheetHooks_;
    QWidget* lastSheet_ = nullptr;
    int shownPageCount_ = -1;
    bool shown_ = false;
    bool arrangedMaximized_ = false;
    bool idleAttached_ = false;
    bool idlePending_ = false;
    // The tree view moved its current node while a node was leaving the tree.
    bool showAfterRemoval_ = false;
    bool closing_ = false;
    bool keepingNode_ = false;  ///< a refused node change is being undone
    bool scanRunning_ = false;
    int jobDepth_ = 0;
    std::optional<WaitCursor> jobCursor_;  // while the outermost job runs
    bool jobStop_ = false;
    bool closeAfterJob_ = false;
    bool closeAfterScan_ = false;  ///< the window closes once the stopped scan command ends
    bool scanLeft_ = false;        ///< ...or without it: the device did not answer in time
};

}  // namespace docketeer::workspace::mainwindow
