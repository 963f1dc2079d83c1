/*
 * Builds the dockable scan panel and keeps its widgets in step with a separate control model owned
 * by the rules object. User edits go from a widget's signal into the model, sometimes followed by
 * a call on the rules; changes made by the rules come back through one refresh that rewrites the
 * widgets. The syncing_ flag keeps that refresh from being taken for user input. The constructor
 * first wires scanner, work folder, page placer and workspace into the rules object, then builds
 * the sheet from its model. Callbacks from the scanner and the source probe are queued onto the
 * panel's thread.
 */
#include "docketeer/workspace/scanpanel/tform3.h"

#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/scanpanel/scan_setup_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace docketeer::workspace::scanpanel {

namespace {
// Both overloads read the bytes as UTF-8, which the Chinese captions in this file need.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Asks for room for the whole sheet (a plain scroll area asks for a
// fixed share of the screen), so the docked panel shows it unscrolled
// wherever the window leaves room.
// A read-only name that reads from its start: one longer than the field
// ends in "…" (a plain line edit shows its end), the whole in its tooltip.
class NameField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // The full name stays in name_, because text() may hold only the shortened form and could not
    // be used to elide again at another width.
    void SetName(const QString& name) {
        name_ = name;
        setToolTip(name);
        Elide();
    }

protected:
    // Elides again from the full name, so a wider field gets back characters that a narrow one had
    // dropped.
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        Elide();
    }

private:
    void Elide() {
        // The style's frame is taken off both sides: a 120 pixel contents rectangle with a frame
        // of 2 leaves 116 for text. In a very narrow field the result can go below zero, hence the
        // clamp on the next line.
        const int room = contentsRect().width() - 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        setText(fontMetrics().elidedText(name_, Qt::ElideRight, std::max(room, 0)));
        // setText leaves the cursor at the end, and a line edit scrolls to its cursor; position 0
        // brings the start of the name into view.
        setCursorPosition(0);
    }
    QString name_;
};

class SheetScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        // The bar's width is added even while no bar shows, so one that appears later takes no
        // room from the sheet. With a sheet hint of 240 x 500, a frame of 1 and a bar of 16, the
        // result is 258 x 502. Before a widget is set, Qt's own hint is used.
        return widget() ? widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame)
                        : QScrollArea::sizeHint();
    }
};
}  // namespace

// The order of construction matters: the placer needs the work folder, the rules need scanner,
// workspace, work folder and placer, and BuildSheet needs the rules. services.archive and
// services.ui are dereferenced unchecked, so both must be set, and what they point to must outlive
// the panel.
TForm3::TForm3(TForm3Services services) : services_(std::move(services)) {
    setObjectName("Form3");
    setWindowTitle(Q("功能面板"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::BottomDockWidgetArea);

    // Frames come from the scanner's worker thread; each is handled here in turn.
    capture::UiPost post = [this](std::function<void()> f) {
        // The queued call runs in the panel's thread once its event loop gets to it, so work
        // posted by a worker never touches widgets from that thread. Qt drops calls still pending
        // when the panel is destroyed.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    };
    scanner_ = services_.makeScanner ? services_.makeScanner(post) : std::make_unique<capture::SaneScanner>(post);
    work_ = std::make_unique<capture::WorkFolder>(services_.workDir);
    placer_ = std::make_unique<capture::PagePlacer>(*services_.archive, *work_, *services_.ui, services_.barcodeFields,
                                                    services_.selectNode);
    // A copy, so services_ keeps the caller's hooks; the entries set below replace the caller's,
    // and the others pass through as given.
    WindowHooks hooks = services_.hooks;
    hooks.busyCursor = mainwindow::WaitCursorSwitch();
    hooks.scanSetup = [this](capture::ScanSetup& setup, const std::string& product) {
        // window() is asked when the dialog opens, so the dialog's parent is the main window while
        // the panel is docked and the panel itself while it floats.
        TFormScanSetup dialog(setup, product, window());
        return dialog.exec() == QDialog::Accepted;
    };
    // A loop of its own, so that it also ends when the program quits.
    hooks.runUntil = [](const std::function<bool()>& done) {
        // Returns at once when there is nothing to wait for; otherwise the condition is tested
        // every 20 ms while events, including queued frames and stop clicks, go on being handled.
        // Since quitting the program also ends the loop, a caller can't take the return as proof
        // that done() holds.
        if (done()) return;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start();
        loop.exec();
    };
    workspace_ = std::make_unique<ArchiveScanWorkspace>(*services_.archive, std::move(hooks));
    // The values are matched by position, so their order must follow the fields of ScanPanelDeps.
    ScanPanelDeps deps{
        *scanner_, *services_.ui, *workspace_,
        [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
        services_.scanXmlPath, services_.reader, imaging_, *work_, *placer_, [this] { return CurrentSettings(); },
        services_.barcodeFields, nullptr,
        // The product name shows once the background probe has answered.
        [this] {
            // Queued delivery also covers an answer that comes while the rules object is still
            // being constructed: rules_ is assigned by the time the inner lambda runs. The widgets
            // are refreshed only if TakeSources reports true.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (rules_->TakeSources()) SyncFromModel();
                },
                Qt::QueuedConnection);
        },
        [this] { SyncFromModel(); }, [this] { ShowProgress(); }, services_.settingsPath};
    deps.scannerOwner = scanner_;
    rules_ = std::make_unique<ScanPanel>(std::move(deps));

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    FunctionPanelPages = new QTabWidget(body);
    FunctionPanelPages->setObjectName("FunctionPanelPages");
    layout->addWidget(FunctionPanelPages);
    // Must follow the creation of rules_ and of the page control, since the sheet reads its
    // captions and ranges from the model and is added as a tab.
    BuildSheet();
    body->setMinimumWidth(250);
    setWidget(body);
    // Docked, the panel is as tall as the whole sheet: the main window
    // takes the page control's height and half the frame around it.
    const int sheetHeight = FunctionPanelPages->sizeHint().height();
    resize(260, sheetHeight + 40);
    FunctionPanelPages->resize(250, sheetHeight);

    // Esc stops a running batch from anywhere in the program's windows.
    stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // An application-wide shortcut takes Esc from every window of the program while enabled,
    // dialogs included. It therefore starts disabled, and ShowProgress turns it on only for a
    // running batch.
    stopKey_->setContext(Qt::ApplicationShortcut);
    stopKey_->setEnabled(false);
    connect(stopKey_, &QShortcut::activated, this, [this] { rules_->StopScan(); });

    // Runs after BuildSheet because the refresh and progress callbacks handed to the rules work on
    // widgets that must exist by then.
    rules_->FormCreate();
    SyncFromModel();
    hide();
}

TForm3::~TForm3() = default;

// Each widget that mirrors a model control is entered in widgets_ under that control's name, which
// is how SyncFromModel finds it. A new control needs that entry, plus a handler that writes user
// edits back.
void TForm3::BuildSheet() {
    auto* scroll = new SheetScroll(FunctionPanelPages);
    scroll->setObjectName("TabSheetScan");
    scroll->setWidgetResizable(true);
    auto* sheet = new QWidget(scroll);
    auto* grid = new QGridLayout(sheet);
    grid->setVerticalSpacing(3);
    int row = 0;
    PanelControls& model = rules_->Controls();

    // The label is kept in labels_ so that SyncFromModel can hide it together with its control.
    // Both cells use the same row; the increment in the second call moves on to the next.
    auto addLabelled = [&](const std::string& name, QWidget* w) {
        auto* label = new QLabel(Q(model[name].caption), sheet);
        labels_[name] = label;
        grid->addWidget(label, row, 0);
        grid->addWidget(w, row++, 1);
    };

    // Scanner name and the source choice.
    auto* name = new NameField(sheet);
    name->setReadOnly(true);
    widgets_[kEdtScanerName] = name;
    btn_selectscaner = new QPushButton(Q("选择"), sheet);
    btn_selectscaner->setObjectName("btn_selectscaner");
    grid->addWidget(new QLabel(Q("扫描仪"), sheet), row, 0);
    {
        auto* box = new QWidget(sheet);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(name, 1);
        h->addWidget(btn_selectscaner);
        grid->addWidget(box, row++, 1);
    }
    connect(btn_selectscaner, &QPushButton::clicked, this, [this] {
        // The rules change only the model, so the handlers that call them refresh the widgets
        // afterwards.
        rules_->btn_selectscanerClick();
        SyncFromModel();
    });

    // Templates.
    auto* type = new QComboBox(sheet);
    type->setEditable(true);
    widgets_[kTypeName] = type;
    // Speed buttons: as small as their captions, beside the combo.
    auto* save = new QToolButton(sheet);
    save->setText(Q("保存"));
    save->setObjectName("SpeedButton2");
    auto* del = new QToolButton(sheet);
    del->setText(Q("删除"));
    del->setObjectName("SpeedButton3");
    grid->addWidget(new QLabel(Q("模板"), sheet), row, 0);
    {
        auto* box = new QWidget(sheet);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(type, 1);
        h->addWidget(save);
        h->addWidget(del);
        grid->addWidget(box, row++, 1);
    }
    // Fires for each keystroke, but also when SyncFromModel rewrites the list or the text; the
    // flag keeps those out of the model.
    connect(type, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!syncing_) rules_->Controls()[kTypeName].text = t.toStdString();
    });
    // activated is sent only for a choice made by the user, so no syncing_ check is needed. The
    // text is stored first, so that the model already holds the chosen name when the change
    // handler runs.
    connect(type, qOverload<int>(&QComboBox::activated), this, [this, type](int) {
        rules_->Controls()[kTypeName].text = type->currentText().toStdString();
        rules_->ComboBox_TYPENAMEChange(true);
        SyncFromModel();
    });
    connect(save, &QToolButton::clicked, this, [this] {
        rules_->SpeedButton2Click(true);
        SyncFromModel();
    });
    connect(del, &QToolButton::clicked, this, [this] {
        rules_->SpeedButton3Click();
        SyncFromModel();
    });

    // The other controls: labelled lists, the page counts beside what they
    // count for, and the check boxes two to a row, so that the sheet keeps
    // to the width of its dock.
    const auto makeCheck = [&](const std::string& n) {
        auto* box = new QCheckBox(Q(model[n].caption), sheet);
        widgets_[n] = box;
        // The name is captured by value: n may refer to a temporary string made from a literal,
        // gone long before the first click.
        connect(box, &QCheckBox::toggled, this, [this, n](bool on) {
            if (!syncing_) rules_->Controls()[n].checked = on;
        });
        return box;
    };
    const auto makeCombo = [&](const std::string& n) {
        auto* combo = new QComboBox(sheet);
        // Keeps long entries from widening the combo, and with it the sheet.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        widgets_[n] = combo;
        // Unlike activated, this signal also fires on changes made in code, such as the -1 sent
        // when a list is cleared, so the flag must be checked.
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, n](int i) {
            if (syncing_) return;
            rules_->Controls()[n].index = i;
            // The cut mode's handler may change other controls in the model, so the whole sheet is
            // refreshed after it.
            if (n == kCutMode) {
                rules_->ComboBox_CUTMODEChange();
                SyncFromModel();
            }
        });
        return combo;
    };
    // A spin box with its unit ("页", "秒") after it.
    const auto makeSpin = [&](const std::string& n, QHBoxLayout* h) {
        const Control& c = model[n];
        auto* spin = new QSpinBox(sheet);
        // Set before the signal is connected: with a minimum of 1, a new box jumps from 0 to 1
        // here, and the model must not take that for an edit. The range also clamps values that
        // SyncFromModel sets later.
        spin->setRange(c.min, c.max);
        widgets_[n] = spin;
        auto* unit = new QLabel(Q(c.caption), sheet);
        labels_[n] = unit;
        h->addWidget(spin);
        h->addWidget(unit);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, n](int v) {
            if (!syncing_) rules_->Controls()[n].SetValue(v);
        });
    };
    const auto rowBox = [&] {
        auto* box = new QWidget(sheet);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        return std::make_pair(box, h);
    };
    // The order of this list is the order of the rows. The resolution gets a fixed unit beside it,
    // and the cut mode shares its row with its page count.
    for (const char* n : {kImage, kDpi, kRotate, kCutMode, kPaperSource}) {
        QComboBox* combo = makeCombo(n);
        if (n == kDpi || n == kCutMode) {
            auto [box, h] = rowBox();
            h->addWidget(combo, 1);
            if (n == kDpi)
                h->addWidget(new QLabel(Q("dpi"), box));
            else
                makeSpin(kCutPages, h);
            addLabelled(n, box);
        } else {
            addLabelled(n, combo);
        }
    }
    const std::pair<const char*, const char*> pairs[] = {
        {kDeskew, kCropBlackBox}, {kAutoCrop, kAutoDivide}, {kDelBlank, kBeijing}, {kDuplex, kZhedie}};
    // Only the second call advances the row, so each pair stands side by side: kDeskew in column 0
    // and kCropBlackBox in column 1 of the same row.
    for (const auto& [left, right] : pairs) {
        grid->addWidget(makeCheck(left), row, 0);
        grid->addWidget(makeCheck(right), row++, 1);
    }
    for (const auto& [check, spin] : {std::pair{kScanPages, kScanPagesSpin}, std::pair{kContinuous, kContinuousSpin}}) {
        auto [box, h] = rowBox();
        makeSpin(spin, h);
        h->addStretch(1);
        grid->addWidget(makeCheck(check), row, 0);
        grid->addWidget(box, row++, 1);
    }
    grid->addWidget(makeCheck(kShowScanSetup), row++, 0, 1, 2);
    // Names all mirrored widgets in one pass, so a widget entered in widgets_ after this point
    // would get no object name.
    for (auto& [n, w] : widgets_) w->setObjectName(Q(n));

    // The scan buttons stay disabled until the main window enables them.
    auto* buttons = new QWidget(sheet);
    auto* h = new QHBoxLayout(buttons);
    h->setContentsMargins(0, 0, 0, 0);
    btn_scan_replace = new QPushButton(Q("重扫"), buttons);
    btn_scan_insert = new QPushButton(Q("插入扫描"), buttons);
    btn_scan_append = new QPushButton(Q("添加扫描"), buttons);
    btn_scan_replace->setObjectName("btn_scan_replace");
    btn_scan_insert->setObjectName("btn_scan_insert");
    btn_scan_append->setObjectName("btn_scan_append");
    for (QPushButton* b : {btn_scan_replace, btn_scan_insert, btn_scan_append}) {
        b->setEnabled(false);
        h->addWidget(b);
    }
    // The row is not advanced, because the feedback box goes into the same cell; ShowProgress
    // shows one of the two at a time.
    grid->addWidget(buttons, row, 0, 1, 2);
    // While pages come in, the buttons give way to the count and the stop.
    ScanFeedback = new QWidget(sheet);
    auto* feedback = new QHBoxLayout(ScanFeedback);
    feedback->setContentsMargins(0, 0, 0, 0);
    ScanProgress = new QLabel(ScanFeedback);
    ScanProgress->setObjectName("ScanProgress");
    btn_scan_stop = new QPushButton(Q("停止扫描"), ScanFeedback);
    btn_scan_stop->setObjectName("btn_scan_stop");
    btn_scan_stop->setToolTip(Q("停止扫描 (Esc)：已放入的页面保留"));
    feedback->addWidget(ScanProgress, 1);
    feedback->addWidget(btn_scan_stop);
    ScanFeedback->hide();
    grid->addWidget(ScanFeedback, row++, 0, 1, 2);
    connect(btn_scan_stop, &QPushButton::clicked, this, [this] { rules_->StopScan(); });
    scanButtons_ = buttons;
    // The empty row below the last one takes up spare height, so the rows above stay packed at the
    // top.
    grid->setRowStretch(row, 1);
    // With a command runner set, a click takes the route of the named command; otherwise the
    // matching ScanPanel method is called directly.
    const auto scanButton = [this](QPushButton* button, const char* command, void (ScanPanel::*click)()) {
        connect(button, &QPushButton::clicked, this, [this, command, click] {
            if (services_.runCommand)
                services_.runCommand(command);
            else
                (rules_.get()->*click)();
        });
    };
    scanButton(btn_scan_append, "MN_SCANNER_APPENDSCAN", &ScanPanel::btn_scan_appendClick);
    scanButton(btn_scan_insert, "MN_SCANNER_INSERTSCAN", &ScanPanel::btn_scan_insertClick);
    scanButton(btn_scan_replace, "MN_SCANNER_REPLACESCAN", &ScanPanel::btn_scan_replaceClick);

    scroll->setWidget(sheet);
    // The sheet keeps to the dock's width: it never scrolls sideways, also
    // not when a button it holds takes the focus.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With sideways scrolling off, anything narrower would cut off the right edge. A sheet minimum
    // of 230, a bar of 16 and a frame of 1 give 248.
    scroll->setMinimumWidth(sheet->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() +
                            2 * scroll->frameWidth());
    FunctionPanelPages->addTab(scroll, Q("扫描设置"));
}

// Switches between the scan buttons and the progress row according to the rules' current state, so
// it can be called repeatedly at any stage of a batch.
void TForm3::ShowProgress() {
    const bool active = rules_->SourceActive();
    // isVisible is also false while another tab covers this page or the panel is hidden, so during
    // a batch every such call brings the scan page to the front.
    if (active && !ScanFeedback->isVisible()) FunctionPanelPages->setCurrentIndex(0);
    scanButtons_->setVisible(!active);
    ScanFeedback->setVisible(active);
    ScanProgress->setText(Q(rules_->ProgressText()));
    // Once a stop is requested, both the button and Esc go dead, so it is not asked for again
    // while the batch winds down.
    btn_scan_stop->setEnabled(active && !rules_->StopRequested());
    stopKey_->setEnabled(active && !rules_->StopRequested());
}

// Returns null for a name without a widget; SyncFromModel relies on this to pass over model
// controls that the sheet doesn't show.
QWidget* TForm3::ControlWidget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

// Copies model to widgets, never back. The setters below emit the same signals as user edits, and
// syncing_ makes the handlers ignore them. The flag is a plain bool, so a nested call would clear
// it too early.
void TForm3::SyncFromModel() {
    syncing_ = true;
    for (const Control& c : rules_->Controls().All()) {
        QWidget* w = ControlWidget(c.name);
        if (!w) continue;
        // The casts trust that BuildSheet made the widget type that fits the control's kind; a
        // mismatch would be undefined behaviour, not an error message.
        switch (c.kind) {
            case ControlKind::kCheck:
                static_cast<QCheckBox*>(w)->setChecked(c.checked);
                break;
            case ControlKind::kCombo: {
                auto* combo = static_cast<QComboBox*>(w);
                QStringList items;
                for (const std::string& i : c.items) items << Q(i);
                QStringList current;
                for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
                // The list is rebuilt only when it differs, since clearing it also drops the
                // selection and any typed text.
                if (current != items) {
                    combo->clear();
                    combo->addItems(items);
                }
                // An editable combo is set by text, because a typed name need not match any entry
                // and so may have no index.
                if (c.editable)
                    combo->setEditText(Q(c.text));
                else
                    combo->setCurrentIndex(c.index);
                break;
            }
            case ControlKind::kSpin:
                static_cast<QSpinBox*>(w)->setValue(c.value);
                break;
            case ControlKind::kEdit:
                if (auto* field = dynamic_cast<NameField*>(w))
                    field->SetName(Q(c.text));
                else
                    static_cast<QLineEdit*>(w)->setText(Q(c.text));
                break;
        }
        w->setVisible(c.visible);
        w->setEnabled(c.enabled);
        if (auto it = labels_.find(c.name); it != labels_.end()) it->second->setVisible(c.visible);
    }
    syncing_ = false;
}

// Returns a cached copy, reloading on the first call or when the file's time differs in either
// direction, so restoring an older file counts as a change too. If the time can't be read later
// on, the cached settings stay in use.
imageops::ImageProcessSettings TForm3::CurrentSettings() {
    // The settings file as the settings dialog last saved it; read again only when it changed.
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(services_.settingsPath, ec);
    if (!settingsRead_ || (!ec && stamp != settingsStamp_)) {
        imageops::ImageProcessSettings fresh;
        // Loading into a fresh object keeps a failed read from damaging the settings in use. The
        // stamp is stored either way, so a file that failed to load is tried again only when its
        // time changes.
        if (fresh.LoadSettings(services_.settingsPath)) settings_ = fresh;
        settingsStamp_ = stamp;
        settingsRead_ = true;
    }
    return settings_;
}

}  // namespace docketeer::workspace::scanpanel
