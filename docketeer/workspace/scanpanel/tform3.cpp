#include "docketeer/workspace/scanpanel/tform3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace docketeer::workspace::scanpanel {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TForm3::TForm3(TForm3Services services) : services_(std::move(services)) {
    setObjectName("Form3");
    setWindowTitle(Q("功能面板"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::BottomDockWidgetArea);

    // Frames come from the scanner's worker thread; each is handled here in turn.
    scanner_ = std::make_unique<capture::SaneScanner>(
        [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); });
    work_ = std::make_unique<capture::WorkFolder>(services_.workDir);
    placer_ = std::make_unique<capture::PagePlacer>(*services_.archive, *work_, *services_.ui, services_.barcodeFields,
                                                    services_.selectNode);
    WindowHooks hooks = services_.hooks;
    hooks.busyCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    hooks.runUntil = [](const std::function<bool()>& done) {
        while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    workspace_ = std::make_unique<ArchiveScanWorkspace>(*services_.archive, std::move(hooks));
    rules_ = std::make_unique<ScanPanel>(ScanPanelDeps{
        *scanner_, *services_.ui, *workspace_,
        [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
        services_.scanXmlPath, services_.reader, imaging_, *work_, *placer_, [this] { return CurrentSettings(); },
        services_.barcodeFields, nullptr,
        // The product name shows once the background probe has answered.
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (rules_->TakeSources()) SyncFromModel();
                },
                Qt::QueuedConnection);
        },
        [this] { SyncFromModel(); }});

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    FunctionPanelPages = new QTabWidget(body);
    FunctionPanelPages->setObjectName("FunctionPanelPages");
    layout->addWidget(FunctionPanelPages);
    BuildSheet();
    body->setMinimumWidth(250);
    setWidget(body);
    resize(260, 300);
    FunctionPanelPages->resize(250, 260);

    rules_->FormCreate();
    SyncFromModel();
    hide();
}

TForm3::~TForm3() = default;

void TForm3::BuildSheet() {
    auto* scroll = new QScrollArea(FunctionPanelPages);
    scroll->setObjectName("TabSheetScan");
    scroll->setWidgetResizable(true);
    auto* sheet = new QWidget(scroll);
    auto* grid = new QGridLayout(sheet);
    int row = 0;
    PanelControls& model = rules_->Controls();

    auto addLabelled = [&](const std::string& name, QWidget* w, const char* suffix = nullptr) {
        auto* label = new QLabel(Q(model[name].caption), sheet);
        labels_[name] = label;
        grid->addWidget(label, row, 0);
        if (suffix) {
            auto* box = new QWidget(sheet);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(w);
            h->addWidget(new QLabel(Q(suffix), box));
            grid->addWidget(box, row++, 1);
        } else {
            grid->addWidget(w, row++, 1);
        }
    };

    // Scanner name and the source choice.
    auto* name = new QLineEdit(sheet);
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
        rules_->btn_selectscanerClick();
        SyncFromModel();
    });

    // Templates.
    auto* type = new QComboBox(sheet);
    type->setEditable(true);
    widgets_[kTypeName] = type;
    auto* save = new QPushButton(Q("保存"), sheet);
    save->setObjectName("SpeedButton2");
    auto* del = new QPushButton(Q("删除"), sheet);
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
    connect(type, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!syncing_) rules_->Controls()[kTypeName].text = t.toStdString();
    });
    connect(type, qOverload<int>(&QComboBox::activated), this, [this, type](int) {
        rules_->Controls()[kTypeName].text = type->currentText().toStdString();
        rules_->ComboBox_TYPENAMEChange(true);
        SyncFromModel();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        rules_->SpeedButton2Click(true);
        SyncFromModel();
    });
    connect(del, &QPushButton::clicked, this, [this] {
        rules_->SpeedButton3Click();
        SyncFromModel();
    });

    // Every other control of the table, in its order.
    for (Control& c : model.All()) {
        if (c.name == kTypeName || c.name == kEdtScanerName) continue;
        const std::string n = c.name;
        switch (c.kind) {
            case ControlKind::kCheck: {
                auto* box = new QCheckBox(Q(c.caption), sheet);
                widgets_[n] = box;
                grid->addWidget(box, row++, 0, 1, 2);
                connect(box, &QCheckBox::toggled, this, [this, n](bool on) {
                    if (!syncing_) rules_->Controls()[n].checked = on;
                });
                break;
            }
            case ControlKind::kCombo: {
                auto* combo = new QComboBox(sheet);
                widgets_[n] = combo;
                addLabelled(n, combo, n == kDpi ? "dpi" : nullptr);
                connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, n](int i) {
                    if (syncing_) return;
                    rules_->Controls()[n].index = i;
                    if (n == kCutMode) {
                        rules_->ComboBox_CUTMODEChange();
                        SyncFromModel();
                    }
                });
                break;
            }
            case ControlKind::kSpin: {
                auto* spin = new QSpinBox(sheet);
                spin->setRange(c.min, c.max);
                widgets_[n] = spin;
                addLabelled(n, spin);
                connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, n](int v) {
                    if (!syncing_) rules_->Controls()[n].SetValue(v);
                });
                break;
            }
            case ControlKind::kEdit:
                break;
        }
    }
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
    grid->addWidget(buttons, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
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
    FunctionPanelPages->addTab(scroll, Q("扫描设置"));
}

QWidget* TForm3::ControlWidget(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

void TForm3::SyncFromModel() {
    syncing_ = true;
    for (const Control& c : rules_->Controls().All()) {
        QWidget* w = ControlWidget(c.name);
        if (!w) continue;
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
                if (current != items) {
                    combo->clear();
                    combo->addItems(items);
                }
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
                static_cast<QLineEdit*>(w)->setText(Q(c.text));
                break;
        }
        w->setVisible(c.visible);
        w->setEnabled(c.enabled);
        if (auto it = labels_.find(c.name); it != labels_.end()) it->second->setVisible(c.visible);
    }
    syncing_ = false;
}

imageops::ImageProcessSettings TForm3::CurrentSettings() {
    // The settings file as the settings dialog last saved it; read again only when it changed.
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(services_.settingsPath, ec);
    if (!settingsRead_ || (!ec && stamp != settingsStamp_)) {
        imageops::ImageProcessSettings fresh;
        if (fresh.LoadSettings(services_.settingsPath)) settings_ = fresh;
        settingsStamp_ = stamp;
        settingsRead_ = true;
    }
    return settings_;
}

}  // namespace docketeer::workspace::scanpanel
