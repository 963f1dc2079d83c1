// TForm5, the page viewer docked over the page list: its three tool bars
// (zoom with the zoom box, navigation, brightness/contrast with undo and
// reload), the image view and the brightness and contrast strip that the
// main window moves into its dialog. The page state lives in PageState;
// this form binds it to the widgets and tells the frame what changed.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "docketeer/workspace/viewer/image_commands.h"
#include "docketeer/workspace/viewer/image_view.h"
#include "docketeer/workspace/viewer/page_state.h"

class QDialog;

namespace docketeer::workspace::viewer {

class TForm5 : public QWidget, public SinglePageView {
    Q_OBJECT
public:
    TForm5();
    ~TForm5() override;

    /// Binds the viewer to the page list; until then it shows nothing.
    void Attach(pagelist::PageListModel& list, const PagePaths& paths, common::MessageSink& ui);
    /// The same, the viewer keeping `paths`.
    void Attach(pagelist::PageListModel& list, std::unique_ptr<PagePaths> paths, common::MessageSink& ui);
    /// The brightness and contrast dialog: accepting applies, rejecting drops.
    void AttachBrightContrast(QDialog* dialog);
    /// The angle dialog's preview drawn over the page while it is active;
    /// null: none.
    void SetRotationPreview(const RotationPreview* preview);
    /// Builds the display copy again (the previews follow their dialogs).
    void RedrawPage();

    // ---- Hooks the main window fills ------------------------------------------------
    /// Clear the page-list selection and select this item (which shows it).
    std::function<void(int item)> selectPage;
    /// A file button: 0 first, 1 previous, 2 next, 3 last.
    std::function<void(int which)> navigateFile;
    /// A page-image command from the view's keys (Space).
    std::function<void(const std::string& command)> runCommand;
    /// A double click on the page: back to the thumbnails.
    std::function<void()> closeViewer;
    /// Command states may have changed: the frame works them out once and
    /// hands them to ApplyStates. Unset, the viewer sets its buttons itself.
    std::function<void()> statesChanged;

    // ---- Controls other units reach ------------------------------------------------
    ImageView* ImgViewPicture = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPointer<QToolBar> ToolBar_BrightContrast;
    QSlider* track_bright = nullptr;
    QSlider* track_Contrast = nullptr;
    QToolButton* Button(const std::string& name) const;
    void SetBackgroundColour(const QColor& c);

    // ---- Interfaces ------------------------------------------------------------------
    /// False when a changed page could not be written (it stays shown).
    bool ShowPage(int index);
    void SetCurrentFile(int fileNode, bool hasPrevious, bool hasNext);
    /// FormClose: leaves the page (writing it back when changed) and the
    /// file; false, with the changed page still shown, when the write failed.
    bool FormClose();
    /// Drops a drawn selection (a tool other than select was chosen).
    void ClearSelection();
    int FFileNode() const { return fileNode_; }
    imageio::TImageRec GetCurrentImage() const;
    bool SetCurrentImage(DibHandle dib, bool redLetterhead = false);
    void EndBrightContrast(bool apply);
    PageState* State() const { return state_.get(); }
    /// The viewer's command states; `shown`: single-page view.
    ViewerStatus Status(bool shown) const;
    /// Each button takes the state of the menu item it follows.
    void ApplyStates(const commands::CommandStates& states);

    // ---- Handlers ------------------------------------------------------------------
    void btn_ZoomClick(bool in);
    void btn_ZOOM_BESTFITClick() { Fit(0); }
    void btn_ZOOM_FITWIDTHClick() { Fit(1); }
    void btn_ZOOM_FITHEIGHTClick() { Fit(2); }
    void btn_ZOOM_ACTUALSIZEClick();
    /// The zoom box's text applied; a refused text shows the zoom again.
    void ComboBox2Click();
    /// A fixed zoom from the menu ("25" .. "400").
    void SetZoomText(const std::string& text);
    void PageButton(int which);  // 0 first, 1 previous, 2 next, 3 last
    void btnUndoClick();
    void btnReloadClick();
    void track_ContrastChange();

    // ---- SinglePageView ---------------------------------------------------------
    /// Single-page view: the viewer is the page panel's current form.
    bool Shown() const override { return !isHidden(); }
    imageio::TImageRec CurrentImage() const override { return GetCurrentImage(); }
    bool TakeImage(DibHandle dib, bool red) override { return SetCurrentImage(dib, red); }
    Selection CurrentSelection() const override;
    void FitWhole() override;
    void HoldDrawing(bool hold) override;

private:
    void Fit(int mode);
    void Refresh();
    void KeyDown(QKeyEvent* e);

    std::unique_ptr<PagePaths> ownedPaths_;
    std::unique_ptr<PageState> state_;
    pagelist::PageListModel* list_ = nullptr;
    std::map<std::string, QToolButton*> buttons_;
    QPointer<QDialog> brightContrast_;
    int fileNode_ = -1;
    bool hasPreviousFile_ = false, hasNextFile_ = false;
};

}  // namespace docketeer::workspace::viewer
