/*
 * Shows a scanner's options as a form and writes the operator's choices back into the caller's
 * `setup_`, which is held by reference and must outlive the dialog. The constructor lays out the
 * frame and calls Build, which asks `setup_` what to show and has MakeEditor create one widget per
 * option, recorded in `editors_` by option name. An edit goes through Changed to `setup_`, and
 * when that reports changed options, Build replaces the whole body. OK runs Accept, which passes
 * each editor's value on once more before the dialog closes.
 */
#include "docketeer/workspace/scanpanel/scan_setup_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace docketeer::workspace::scanpanel {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Each suffix brings its own leading space, as the spin box puts it straight after the number. The
// micro sign is not ASCII, so the result has to be read as UTF-8. A unit not listed shows nothing.
const char* UnitText(capture::OptionDesc::Unit u) {
    using U = capture::OptionDesc::Unit;
    switch (u) {
        case U::kMm:
            return " mm";
        case U::kDpi:
            return " dpi";
        case U::kPercent:
            return " %";
        case U::kPixel:
            return " px";
        case U::kBit:
            return " bit";
        case U::kMicrosecond:
            return " µs";
        default:
            return "";
    }
}
// Beside the caption the title bar holds the icon and its buttons.
constexpr int kTitleBarButtonsPx = 120;
}  // namespace

TFormScanSetup::TFormScanSetup(capture::ScanSetup& setup, const std::string& product, QWidget* parent)
    : QDialog(parent), setup_(setup) {
    setObjectName("FormScanSetup");
    // The device's name whole; one too long for the screen loses its
    // middle, so that maker and model stay readable.
    const QFontMetrics metrics(font());
    // Two thirds of the usable screen width: 1920 gives 1280, and without a screen 1024 gives 682.
    const int roomPx = (screen() ? screen()->availableGeometry().width() : 1024) * 2 / 3;
    const QString prefix = QString::fromUtf8("扫描设置 - ");
    // The name gets what the prefix and the title bar's 120 pixels leave over: with 1280 of room
    // and a prefix of 100, that is 1060.
    setWindowTitle(prefix + metrics.elidedText(Q(product), Qt::ElideMiddle,
                                               roomPx - kTitleBarButtonsPx - metrics.horizontalAdvance(prefix)));
    // A form narrower than its caption would cut the title, so the caption sets the minimum,
    // capped at the room computed above.
    setMinimumWidth(std::min(roomPx, metrics.horizontalAdvance(windowTitle()) + kTitleBarButtonsPx));
    // Must exist before Build, which inserts the body into it; the button row is added afterwards
    // and so stays below.
    layout_ = new QVBoxLayout(this);
    Build();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("扫描"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
    layout_->addWidget(buttons);
    // OK goes to Accept, not straight to QDialog::accept, so that the editors are read before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFormScanSetup::Build() {
    if (body_) {
        // The editor whose signal asked for this may still be on the stack.
        body_->hide();
        body_->deleteLater();
    }
    // These still point into the old body, which is about to be deleted. Cleared, they cannot hand
    // a dying widget to OptionWidget or Accept, and they stay null when the device has no such
    // options.
    editors_.clear();
    ComboBox_PAPER = nullptr;
    ButtonAdvanced = nullptr;
    GroupAdvanced = nullptr;
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* basic = new QFormLayout;
    layout->addLayout(basic);
    const std::vector<std::string> papers = setup_.PaperNames();
    if (!papers.empty()) {
        ComboBox_PAPER = new QComboBox(body_);
        ComboBox_PAPER->setObjectName("ComboBox_PAPER");
        for (const std::string& p : papers) ComboBox_PAPER->addItem(Q(p));
        ComboBox_PAPER->addItem(QString::fromUtf8(capture::kPaperCustom));
        ComboBox_PAPER->setCurrentText(Q(setup_.Paper()));
        // Kept in the rules at once, so that the options drawn anew show it.
        connect(ComboBox_PAPER, &QComboBox::textActivated, this,
                [this](const QString& text) { setup_.ChoosePaper(text.toStdString()); });
        basic->addRow(QString::fromUtf8("纸张大小"), ComboBox_PAPER);
    }
    for (const std::string& n : setup_.BasicNames()) {
        const capture::OptionDesc* o = setup_.Find(n);
        basic->addRow(Q(o->ShownTitle()), MakeEditor(*o, body_));
    }
    const std::vector<std::string> advanced = setup_.AdvancedNames();
    if (!advanced.empty()) {
        // Folded away until the operator opens it; folded, nothing of it shows but "高级".
        ButtonAdvanced = new QToolButton(body_);
        ButtonAdvanced->setObjectName("ButtonAdvanced");
        ButtonAdvanced->setText(QString::fromUtf8("高级"));
        ButtonAdvanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        ButtonAdvanced->setAutoRaise(true);
        ButtonAdvanced->setCheckable(true);
        // `advancedOpen_` belongs to the dialog, not the body, so a redraw keeps the group open or
        // folded. Set before the signal is connected, it does not run the handler while
        // GroupAdvanced is still null.
        ButtonAdvanced->setChecked(advancedOpen_);
        ButtonAdvanced->setArrowType(advancedOpen_ ? Qt::DownArrow : Qt::RightArrow);
        GroupAdvanced = new QGroupBox(body_);
        GroupAdvanced->setObjectName("GroupAdvanced");
        auto* form = new QFormLayout(GroupAdvanced);
        for (const std::string& n : advanced) {
            const capture::OptionDesc* o = setup_.Find(n);
            form->addRow(Q(o->ShownTitle()), MakeEditor(*o, GroupAdvanced));
        }
        GroupAdvanced->setVisible(advancedOpen_);
        connect(ButtonAdvanced, &QToolButton::toggled, this, [this](bool on) {
            advancedOpen_ = on;
            ButtonAdvanced->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            GroupAdvanced->setVisible(on);
            FitRows();
        });
        layout->addWidget(ButtonAdvanced);
        layout->addWidget(GroupAdvanced);
    }
    // Position 0 keeps a rebuilt body above the buttons.
    layout_->insertWidget(0, body_);
    // A child made after the dialog showed stays hidden until told, and the
    // size would then be taken without it, cutting its rows.
    body_->show();
    FitRows();
}

// The layout is brought up to date first, so that adjustSize measures the rows as they are now.
void TFormScanSetup::FitRows() {
    layout_->activate();
    adjustSize();
}

QWidget* TFormScanSetup::OptionWidget(const std::string& name) const {
    auto it = editors_.find(name);
    return it == editors_.end() ? nullptr : it->second;
}

// The first matching form wins: check box, list of allowed values, number with a range, then free
// text. An option with both a list and a range therefore gets the list. Each branch fills its
// widget before connecting the signal, so setting the first value does not count as an edit and
// cannot start another Build.
QWidget* TFormScanSetup::MakeEditor(const capture::OptionDesc& o, QWidget* parent) {
    using T = capture::OptionDesc::Type;
    const auto& values = setup_.Values();
    const auto v = values.find(o.name);
    const QString current = v == values.end() ? QString() : Q(v->second);
    // The handlers outlive this call, so they capture a copy of the name and not the reference
    // `o`.
    const std::string name = o.name;
    QWidget* w = nullptr;
    if (o.type == T::kBool) {
        auto* box = new QCheckBox(parent);
        box->setChecked(current == "1");
        connect(box, &QCheckBox::toggled, this, [this, name] { Changed(name); });
        w = box;
    } else if (!o.strings.empty() || !o.numbers.empty()) {
        // Each item carries the device's own value, which is what goes back.
        auto* combo = new QComboBox(parent);
        for (size_t i = 0; i < o.strings.size(); ++i) combo->addItem(Q(o.ShownString(i)), Q(o.strings[i]));
        for (double d : o.numbers) combo->addItem(QString::number(d), QString::number(d));
        // Matched on the item's data, not its caption; a current value found in no item leaves the
        // list without a selection.
        combo->setCurrentIndex(combo->findData(current));
        connect(combo, &QComboBox::activated, this, [this, name] { Changed(name); });
        w = combo;
    } else if (o.range && o.type != T::kString) {
        auto* spin = new QDoubleSpinBox(parent);
        // Whole numbers for an integer option, otherwise one decimal: 12.34 becomes 12.3.
        spin->setDecimals(o.type == T::kInt ? 0 : 1);
        // The range comes before the value because setValue clamps to it: with 50 to 1200, a
        // missing value reads as 0 and shows as 50.
        spin->setRange(o.range->min, o.range->max);
        if (o.range->quant > 0) spin->setSingleStep(o.range->quant);
        spin->setSuffix(QString::fromUtf8(UnitText(o.unit)));
        spin->setValue(current.toDouble());
        // Fires on Enter or when the focus leaves, so a half-typed number is not sent on.
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this, name] { Changed(name); });
        w = spin;
    } else {
        auto* edit = new QLineEdit(current, parent);
        connect(edit, &QLineEdit::editingFinished, this, [this, name] { Changed(name); });
        w = edit;
    }
    w->setObjectName(Q(o.name));
    QString tip = Q(o.ShownDescription().empty() ? o.name : o.ShownDescription());
    if (const char* control = capture::ScanSetup::DecidedBy(o.name))
        tip += QString::fromUtf8("\n（由功能面板的“%1”决定）").arg(QString::fromUtf8(control));
    w->setToolTip(tip);
    // A disabled editor is still recorded below, so Accept passes its value on as well.
    w->setEnabled(setup_.Editable(o.name));
    editors_[o.name] = w;
    return w;
}

// Reads back what MakeEditor put in: a list gives the item's data and not its caption, a spin box
// its number without the unit, so "210.5 mm" returns "210.5". A null widget gives an empty string.
std::string TFormScanSetup::EditorValue(QWidget* w) const {
    QString text;
    if (auto* box = qobject_cast<QCheckBox*>(w))
        text = box->isChecked() ? "1" : "0";
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        text = combo->currentData().toString();
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(w))
        text = QString::number(spin->value());
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        text = edit->text();
    return text.toStdString();
}

void TFormScanSetup::Changed(const std::string& name) {
    QWidget* w = OptionWidget(name);
    // After Build the widget `w` is hidden and due for deletion, so nothing may use it past this
    // point.
    if (w && setup_.Change(name, EditorValue(w))) Build();
}

// Walks the editors in name order, not in the order shown. It calls Set directly, because Changed
// could run Build and clear the map during the loop.
void TFormScanSetup::Accept() {
    for (const auto& [name, w] : editors_) setup_.Set(name, EditorValue(w));
    // The named size last: it sets the area whatever the area's boxes said.
    if (ComboBox_PAPER) setup_.ChoosePaper(ComboBox_PAPER->currentText().toStdString());
    accept();
}

}  // namespace docketeer::workspace::scanpanel
