/*
 * Builds the viewer's toolbars, zoom box, page view and brightness bars, and turns what the user
 * does there into calls on a PageState. That state exists from Attach on; before that, the page
 * actions do nothing. After a change, Refresh updates the zoom box and has the command states
 * worked out, which return to the buttons through ApplyStates. Moving to another page or file,
 * closing and running commands are left to the owner through callbacks, which may be unset.
 */
#include "docketeer/workspace/viewer/tform5.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include "docketeer/store/pagelist/page_list_model.h"

namespace docketeer::workspace::viewer {

namespace {

// The captions in this source are UTF-8.
QString Q(const char* s) { return QString::fromUtf8(s); }

// One entry of a toolbar. The names "-" and "ComboBox2" stand for a separator and the zoom box;
// they get no button and therefore have no command.
struct ButtonDef {
    const char* bar;
    const char* name;
    const char* caption;
    const char* command;  // the menu item whose state it follows; "" for its own
};

// Entries appear in their bar in this order. The bar name must be one that the constructor makes,
// as its lookup throws on an unknown one.
const ButtonDef kButtons[] = {
    {"ToolBar3", "btn_ZOOM_BESTFIT", "自定义(&C)...", "MN_ZOOM_BESTFIT"},
    {"ToolBar3", "btn_ZOOM_FITWIDTH", "适合宽度", "MN_ZOOM_FITWIDTH"},
    {"ToolBar3", "btn_ZOOM_FITHEIGHT", "适合高度", "MN_ZOOM_FITHEIGHT"},
    {"ToolBar3", "btn_ZOOM_ACTUALSIZE", "实际大小", "MN_ZOOM_ACTUALSIZE"},
    {"ToolBar3", "ComboBox2", "", ""},
    {"ToolBar3", "btn_ZoomIn", "放大", "MN_ZOOM_IN"},
    {"ToolBar3", "btn_ZoomOut", "缩小", "MN_ZOOM_OUT"},
    {"ToolBar1", "btn_FirstFile", "首文件", "MN_NAVIGATION_FIRSTFILE"},
    {"ToolBar1", "btn_PreviousFile", "前一文件", "MN_NAVIGATION_PREVIOUSFILE"},
    {"ToolBar1", "btn_NextFile", "下一文件", "MN_NAVIGATION_NEXTFILE"},
    {"ToolBar1", "btn_LastFile", "尾文件", "MN_NAVIGATION_LASTFILE"},
    {"ToolBar1", "-", "", ""},
    {"ToolBar1", "btn_FirstPage", "第一页", "MN_NAVIGATION_FIRSTPAGE"},
    {"ToolBar1", "btn_PreviousPage", "上一页", "MN_NAVIGATION_PREVIOUSPAGE"},
    {"ToolBar1", "btn_NextPage", "下一页", "MN_NAVIGATION_NEXTPAGE"},
    {"ToolBar1", "btn_LastPage", "最后一页", "MN_NAVIGATION_LASTPAGE"},
    {"ToolBar2", "btnBrightContrast", "调节亮度与对比度", "btnBrightContrast"},
    {"ToolBar2", "btnUndo", "撤销(&U)", "MN_EDIT_UNDO"},
    {"ToolBar2", "btnReload", "撤销所有修改", "MN_EDIT_RELOAD"},
};

// Just the ready choices; other values can be typed into the box.
constexpr const char* kZoomItems[] = {"25%", "50%", "75%", "100%", "200%", "400%"};

}  // namespace

TForm5::TForm5() {
    setObjectName("Form5");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* controlBar = new QWidget(this);
    controlBar->setObjectName("ControlBar1");
    controlBar->setFixedHeight(36);
    auto* bars = new QHBoxLayout(controlBar);
    bars->setContentsMargins(0, 0, 0, 0);
    std::map<std::string, QToolBar*> toolBars;
    // The order here is the order of the bars from left to right.
    for (const char* name : {"ToolBar3", "ToolBar1", "ToolBar2"}) {
        auto* bar = new QToolBar(controlBar);
        bar->setObjectName(name);
        bars->addWidget(bar);
        toolBars[name] = bar;
    }
    bars->addStretch();
    layout->addWidget(controlBar);

    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setEditable(true);
    ComboBox2->setFixedWidth(87);
    for (const char* z : kZoomItems) ComboBox2->addItem(z);
    ComboBox2->setEditText("100%");
    // Typed values are applied but not added to the list of choices.
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    // Digits, one decimal point and a "%": other keys never reach the box.
    ComboBox2->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(R"(\s*\d{0,5}([.]\d{0,2})?\s*%?\s*)"), ComboBox2));
    for (const ButtonDef& b : kButtons) {
        QToolBar* bar = toolBars.at(b.bar);
        if (std::string(b.name) == "-") {
            bar->addSeparator();
            continue;
        }
        if (std::string(b.name) == "ComboBox2") {
            bar->addWidget(ComboBox2);
            continue;
        }
        auto* btn = new QToolButton(bar);
        btn->setObjectName(b.name);
        // Takes the menu shortcuts out of the captions: "自定义(&C)..." becomes "自定义...".
        btn->setText(Q(b.caption).remove("(&U)").remove("(&C)"));
        btn->setToolTip(btn->text());
        // Stays off until ApplyStates brings the state of its command.
        btn->setEnabled(false);
        bar->addWidget(btn);
        buttons_[b.name] = btn;
    }
    buttons_.at("btnUndo")->setToolTip(Q("撤销"));

    ImgViewPicture = new ImageView(this);
    ImgViewPicture->setObjectName("ImgViewPicture");
    // The select tool is on from the start.
    ImgViewPicture->SetSelectionRect(true);
    layout->addWidget(ImgViewPicture, 1);

    // Not added to the layout and hidden below, since the bar is shown inside the brightness
    // dialog. The sliders stay members here, so the viewer reads them wherever the bar sits.
    ToolBar_BrightContrast = new QToolBar(this);
    ToolBar_BrightContrast->setObjectName("ToolBar_BrightContrast");
    track_bright = new QSlider(Qt::Horizontal);
    track_bright->setObjectName("track_bright");
    // Neutral lies in the middle: with a neutral value of 255 the bar runs from 0 to 510.
    track_bright->setRange(0, 2 * kNeutralBrightness);
    track_bright->setValue(kNeutralBrightness);
    track_bright->setToolTip(Q("亮度"));
    track_Contrast = new QSlider(Qt::Horizontal);
    track_Contrast->setObjectName("track_Contrast");
    track_Contrast->setRange(0, 2 * kNeutralContrast);
    track_Contrast->setValue(kNeutralContrast);
    track_Contrast->setToolTip(Q("对比度"));
    ToolBar_BrightContrast->addWidget(new QLabel(Q("亮度")));
    ToolBar_BrightContrast->addWidget(track_bright);
    ToolBar_BrightContrast->addWidget(new QLabel(Q("对比度")));
    ToolBar_BrightContrast->addWidget(track_Contrast);
    ToolBar_BrightContrast->hide();

    connect(buttons_.at("btn_ZoomIn"), &QToolButton::clicked, this, [this] { btn_ZoomClick(true); });
    connect(buttons_.at("btn_ZoomOut"), &QToolButton::clicked, this, [this] { btn_ZoomClick(false); });
    connect(buttons_.at("btn_ZOOM_BESTFIT"), &QToolButton::clicked, this, [this] { btn_ZOOM_BESTFITClick(); });
    connect(buttons_.at("btn_ZOOM_FITWIDTH"), &QToolButton::clicked, this, [this] { btn_ZOOM_FITWIDTHClick(); });
    connect(buttons_.at("btn_ZOOM_FITHEIGHT"), &QToolButton::clicked, this, [this] { btn_ZOOM_FITHEIGHTClick(); });
    connect(buttons_.at("btn_ZOOM_ACTUALSIZE"), &QToolButton::clicked, this, [this] { btn_ZOOM_ACTUALSIZEClick(); });
    // The position in both lists is the number handed on: 0 first, 1 previous, 2 next, 3 last.
    // PageButton and navigateFile count on this order.
    const char* pages[] = {"btn_FirstPage", "btn_PreviousPage", "btn_NextPage", "btn_LastPage"};
    const char* files[] = {"btn_FirstFile", "btn_PreviousFile", "btn_NextFile", "btn_LastFile"};
    for (int i = 0; i < 4; ++i) {
        connect(buttons_.at(pages[i]), &QToolButton::clicked, this, [this, i] { PageButton(i); });
        connect(buttons_.at(files[i]), &QToolButton::clicked, this, [this, i] {
            if (fileNode_ >= 0 && navigateFile) navigateFile(i);
        });
    }
    connect(buttons_.at("btnUndo"), &QToolButton::clicked, this, [this] { btnUndoClick(); });
    connect(buttons_.at("btnReload"), &QToolButton::clicked, this, [this] { btnReloadClick(); });
    connect(buttons_.at("btnBrightContrast"), &QToolButton::clicked, this, [this] {
        if (brightContrast_) brightContrast_->show();
    });
    // A choice from the list arrives by this signal, typed text by the next one, on Enter or when
    // the box loses the focus.
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Click(); });
    connect(ComboBox2->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox2Click(); });
    connect(track_bright, &QSlider::valueChanged, this, [this] { track_ContrastChange(); });
    connect(track_Contrast, &QSlider::valueChanged, this, [this] { track_ContrastChange(); });
    connect(ImgViewPicture, &ImageView::SelectionDrawn, this, [this](int l, int t, int r, int b) {
        if (!state_) return;
        state_->SelectionDrawn(l, t, r, b);
        Refresh();
    });
    connect(ImgViewPicture, &ImageView::KeyDown, this, [this](QKeyEvent* e) { KeyDown(e); });
    connect(ImgViewPicture, &ImageView::DoubleClicked, this, [this] {
        if (closeViewer) closeViewer();
    });
    // Lets the page state replace the copy made for display with one that shows the pending
    // adjustment. The old copy is freed here because the view keeps just the handle left in
    // display; a null preview leaves the copy as it is.
    ImgViewPicture->onDisplayDibChanged = [this](DibHandle& display) {
        if (!state_) return;
        if (DibHandle preview = state_->PreviewOf(display)) {
            GlobalFree(display);
            display = preview;
        }
    };
    hide();
}

TForm5::~TForm5() {
    // The page state lets go of its images while the view still exists.
    state_.reset();
    // The bar may have been moved into the dialog. If the dialog went first and took the bar
    // along, the pointer is already null and nothing is deleted.
    delete ToolBar_BrightContrast.data();
}

// List, paths and message sink are borrowed and must outlive the page state. Attaching again
// replaces the state.
void TForm5::Attach(pagelist::PageListModel& list, const PagePaths& paths, common::MessageSink& ui) {
    list_ = &list;
    state_ = std::make_unique<PageState>(*ImgViewPicture, list, paths, ui);
    // Hiding does not emit rejected, so this does not lead back into EndBrightContrast.
    state_->closeBrightContrast = [this] {
        if (brightContrast_ && brightContrast_->isVisible()) brightContrast_->hide();
    };
}

void TForm5::Attach(pagelist::PageListModel& list, std::unique_ptr<PagePaths> paths, common::MessageSink& ui) {
    // The old state was given a reference to the paths replaced next, so it has to go first.
    state_.reset();
    ownedPaths_ = std::move(paths);
    Attach(list, *ownedPaths_, ui);
}

// The dialog stays the caller's, and null leaves the button without effect. Pass a dialog once: a
// second call would connect it again and end each adjustment twice.
void TForm5::AttachBrightContrast(QDialog* dialog) {
    brightContrast_ = dialog;
    if (!dialog) return;
    // Esc and the window's close drop the positions like Cancel.
    connect(dialog, &QDialog::accepted, this, [this] { EndBrightContrast(true); });
    connect(dialog, &QDialog::rejected, this, [this] { EndBrightContrast(false); });
}

// Without a page state the preview is dropped, not kept for a later Attach.
void TForm5::SetRotationPreview(const RotationPreview* preview) {
    if (state_) state_->SetRotationPreview(preview);
}

// Setting the same handle again makes the view rebuild its display copy, which passes through
// onDisplayDibChanged and so picks up the current preview.
void TForm5::RedrawPage() {
    if (!ImgViewPicture->hDIB()) return;
    ImgViewPicture->setHDIB(ImgViewPicture->hDIB());
    ImgViewPicture->viewport()->update();
}

// Null for an unknown name, and also for the zoom box and the separator, which are not in the map.
QToolButton* TForm5::Button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void TForm5::SetBackgroundColour(const QColor& c) {
    // The viewport paints its background role (Base for a scroll area), not Window.
    QPalette p = ImgViewPicture->viewport()->palette();
    p.setColor(ImgViewPicture->viewport()->backgroundRole(), c);
    ImgViewPicture->viewport()->setPalette(p);
}

// Returns false when the page shown before could not be left; -1 shows no page. Bars and states
// are brought in line in either case.
bool TForm5::ShowPage(int index) {
    if (!state_) return false;
    const bool left = state_->ShowPage(index);
    {
        // Without the blockers, setting the first bar would report the new brightness together
        // with the old contrast as a user's change.
        const QSignalBlocker b1(track_bright), b2(track_Contrast);
        track_bright->setValue(state_->Brightness());
        track_Contrast->setValue(state_->Contrast());
    }
    Refresh();
    return left;
}

// A negative node means no file and switches both directions off, whatever the caller passes.
void TForm5::SetCurrentFile(int fileNode, bool hasPrevious, bool hasNext) {
    fileNode_ = fileNode;
    hasPreviousFile_ = fileNode >= 0 && hasPrevious;
    hasNextFile_ = fileNode >= 0 && hasNext;
    Refresh();
}

// False means the page could not be left; the file then stays current and the caller must keep the
// viewer open.
bool TForm5::FormClose() {
    if (state_ && !ShowPage(-1)) return false;
    SetCurrentFile(-1, false, false);
    return true;
}

// The state and the view each keep the rectangle, so both are cleared; the empty rectangle 0, 0,
// 0, 0 does it for the state.
void TForm5::ClearSelection() {
    if (!state_) return;
    state_->SelectionDrawn(0, 0, 0, 0);
    ImgViewPicture->ClearSelection();
    Refresh();
}

imageio::TImageRec TForm5::GetCurrentImage() const { return state_ ? state_->GetCurrentImage() : imageio::TImageRec{}; }

bool TForm5::SetCurrentImage(DibHandle dib, bool redLetterhead) {
    const bool taken = state_ && state_->SetCurrentImage(dib, redLetterhead);
    Refresh();
    return taken;
}

// Reached from both ends of the dialog. The final positions go to the state before it applies or
// drops them, and the bars then return to neutral with signals blocked, so that the reset is not
// taken for a new adjustment.
void TForm5::EndBrightContrast(bool apply) {
    if (!state_) return;
    state_->SetBrightContrast(track_bright->value(), track_Contrast->value());
    state_->EndBrightContrast(apply);
    const QSignalBlocker b1(track_bright), b2(track_Contrast);
    track_bright->setValue(kNeutralBrightness);
    track_Contrast->setValue(kNeutralContrast);
    Refresh();
}

// The page state knows about the page; the facts about neighbouring files are kept here and filled
// in on top.
ViewerStatus TForm5::Status(bool shown) const {
    ViewerStatus s = state_ ? state_->Status(shown) : ViewerStatus{};
    s.shown = shown;
    s.fileNode = fileNode_;
    s.hasPreviousFile = hasPreviousFile_;
    s.hasNextFile = hasNextFile_;
    return s;
}

void TForm5::ApplyStates(const commands::CommandStates& states) {
    // Entries without a command have no button, and at() would throw for them.
    for (const ButtonDef& b : kButtons)
        if (*b.command) buttons_.at(b.name)->setEnabled(states.Enabled(b.command));
}

void TForm5::Refresh() {
    // With no page shown the box keeps its last text.
    if (state_ && state_->FPageIndex() >= 0) ComboBox2->setEditText(QString::fromStdString(state_->ZoomBoxText()));
    // With an owner listening, it works out the states and sends them back by ApplyStates. Alone,
    // the viewer computes them from its own status, taking itself as shown.
    if (statesChanged) {
        statesChanged();
        return;
    }
    commands::CommandStates st;
    ApplyViewerStates(Status(true), st);
    ApplyStates(st);
}

void TForm5::btn_ZoomClick(bool in) {
    if (!state_) return;
    state_->ZoomBy(in);
    Refresh();
}

void TForm5::Fit(int mode) {
    if (!state_) return;
    state_->Fit(mode);
    Refresh();
}

void TForm5::btn_ZOOM_ACTUALSIZEClick() {
    if (!state_) return;
    const QScreen* screen = this->screen();
    // The screen's dots per inch rounded to a whole number, or 96 when there is no screen.
    state_->ActualSize(screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96);
    Refresh();
}

void TForm5::ComboBox2Click() {
    if (!state_) return;
    // May run twice for one entry, since leaving the box also finishes editing; the second run
    // applies the same zoom again.
    if (!state_->ApplyZoomText(ComboBox2->currentText().toStdString())) {
        // Refused: the box shows the zoom that stays.
        ComboBox2->setEditText(QString::fromStdString(state_->ZoomBoxText()));
        return;
    }
    Refresh();
}

// Takes the same way as typed text, so a refused value is replaced by the current zoom.
void TForm5::SetZoomText(const std::string& text) {
    ComboBox2->setEditText(QString::fromStdString(text));
    ComboBox2Click();
}

void TForm5::PageButton(int which) {
    if (!state_ || state_->FPageIndex() < 0) return;
    const PageTargets t = state_->Pages();
    const int target = which == 0 ? t.first : which == 1 ? t.previous : which == 2 ? t.next : t.last;
    // A negative target means there is no such page. The viewer does not change the page itself:
    // the owner selects it and comes back through ShowPage.
    if (target >= 0 && selectPage) selectPage(target);
}

void TForm5::btnUndoClick() {
    // Checked here as well because this can be called without the button, whose disabled state
    // would otherwise prevent it.
    if (!state_ || !state_->UndoEnabled()) return;
    state_->Undo();
    Refresh();
}

void TForm5::btnReloadClick() {
    if (!state_) return;
    // The state hears the bars' present positions before reloading; afterwards the bars take over
    // what the state has settled on, with signals blocked.
    state_->SetBrightContrast(track_bright->value(), track_Contrast->value());
    state_->Reload();
    const QSignalBlocker b1(track_bright), b2(track_Contrast);
    track_bright->setValue(state_->Brightness());
    track_Contrast->setValue(state_->Contrast());
    Refresh();
}

// The positions are passed on in any case, but the page is redrawn just while the dialog is open.
void TForm5::track_ContrastChange() {
    if (!state_) return;
    state_->SetBrightContrast(track_bright->value(), track_Contrast->value());
    // The display copy is rebuilt with the preview.
    if (brightContrast_ && brightContrast_->isVisible()) RedrawPage();
}

Selection TForm5::CurrentSelection() const { return state_ ? state_->FSelection() : Selection{}; }

// Goes to the view directly; Refresh then brings the zoom box up to the new scale.
void TForm5::FitWhole() {
    ImgViewPicture->fitTo(0);
    Refresh();
}

// Each hold needs a matching release, or the view stays frozen.
void TForm5::HoldDrawing(bool hold) { ImgViewPicture->viewport()->setUpdatesEnabled(!hold); }

void TForm5::KeyDown(QKeyEvent* e) {
    if (!state_) return;
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        // Space needs a page and a selection. It runs the menu command rather than clearing here,
        // so key and menu take the same path.
        if (state_->FPageIndex() >= 0 && !state_->FSelection().Empty() && runCommand) {
            runCommand("MN_IMAGE_CLEAROUTSIDE");
            e->accept();
        }
        return;
    }
    // Tests for Ctrl among the modifiers, so Ctrl+Shift+Z undoes as well.
    if (e->key() == Qt::Key_Z && (e->modifiers() & Qt::ControlModifier) && state_->UndoEnabled()) {
        btnUndoClick();
        e->accept();
    }
}

}  // namespace docketeer::workspace::viewer
