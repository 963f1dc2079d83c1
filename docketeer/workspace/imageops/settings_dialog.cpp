/*
 * Builds the dialog, largely from a table of keys, and moves values between its controls and the
 * settings model it owns. Loading, cancelling and setting OCR support go through ToControls;
 * saving and OK begin with FromControls, so edits stay in the controls until a save is tried.
 * Signals from the sliders and the radio pair keep the labels and the enabled states in step. The
 * path given to LoadSettings is the one OK writes and Cancel reads again.
 */
#include "docketeer/workspace/imageops/settings_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace docketeer::imageops {

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Where each stored value is edited: group caption, label, control name.
struct ControlDef {
    // Must be a key of the model's table, for the constructor takes the kind and the range from
    // what Find returns.
    const char* key;
    const char* group;
    const char* label;
    // Becomes the widget's objectName, case included.
    const char* name;
};

// The order here is the order of the boxes in a column and of the controls in a box. Settings
// edited by slider, radio button or list are not in the table; ToControls and FromControls handle
// those by name.
const ControlDef kControls[] = {
    {"Noise_Small", "去污渍", "小", "spinedt_Noise_S"},
    {"Noise_MEDIUM", "去污渍", "中", "spinedt_Noise_M"},
    {"Noise_Large", "去污渍", "大", "spinedt_Noise_L"},
    {"BlankPage_Threshold", "搜索空白页", "灰度阈值", "spinedt_BlankPage_Threshold"},
    {"BlankPage_MaxBlack", "搜索空白页", "黑点最大万分比", "spinedt_BlankPage_MaxBlack"},
    {"AutoCrop_EdgeWidth", "智能裁减", "保留边缘宽度（像素）", "spinedt_AutoCrop_EdgeWidth"},
    {"RemoveBlackBorder_Threshold", "去黑边", "灰度阈值", "spinedt_RemoveBlackBorder_Threshold"},
    {"AutoBinary_MaxColor", "自动色彩判断", "彩色点最大万分比", "spinedt_AutoBinary_MaxColor"},
    {"RemoveHole_MinSize", "去装订孔", "孔最小尺寸", "spinedt_minSize"},
    {"RemoveHole_MaxSize", "去装订孔", "孔最大尺寸", "spinedt_maxSize"},
    {"RemoveHole_MinCount", "去装订孔", "最少孔数", "spinedt_minCount"},
    {"RemoveHole_MaxCount", "去装订孔", "最多孔数", "Spinedt_maxcount"},
    {"RemoveHole_Threshold", "去装订孔", "黑点百分比", "spinedt_removehole_threshold"},
    {"RemoveHole_Margin", "去装订孔", "页边距", "spinedt_margin"},
    {"RemoveHole_TopEdge", "孔位置", "上边", "chkTop"},
    {"RemoveHole_BottomEdge", "孔位置", "下边", "chkBottom"},
    {"RemoveHole_LeftEdge", "孔位置", "左边", "chkLeft"},
    {"RemoveHole_RightEdge", "孔位置", "右边", "chkRight"},
};

// The range is set before the constructor connects valueChanged, so it cannot call UpdateLabels
// while labels are still missing.
QSlider* Track(const char* name, int min, int max, QWidget* parent) {
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setObjectName(name);
    t->setRange(min, max);
    return t;
}

}  // namespace

// The widgets have Qt parents that delete them; the pointers in the members and maps own nothing.
TFormImgProcSetting::TFormImgProcSetting(common::MessageSink* ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName("FormImgProcSetting");
    setWindowTitle(Q("图像处理设置"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    columns->addLayout(left);
    columns->addLayout(right);
    outer->addLayout(columns);

    std::map<std::string, QGridLayout*> groups;
    // Returns the grid for a caption and makes its box at the first call, so entries with the same
    // caption share a box and the first one decides the column.
    auto groupLayout = [&](const char* caption, QVBoxLayout* column) {
        auto it = groups.find(caption);
        if (it != groups.end()) return it->second;
        auto* box = new QGroupBox(Q(caption), this);
        auto* grid = new QGridLayout(box);
        column->addWidget(box);
        return groups[caption] = grid;
    };
    for (const ControlDef& c : kControls) {
        const SettingDef* d = ImageProcessSettings::Find(c.key);
        // A search back from position 0 can match only at the start, which makes this a prefix
        // test.
        const bool holes = std::string(c.key).rfind("RemoveHole_", 0) == 0;
        QGridLayout* grid = groupLayout(c.group, holes ? right : left);
        // rowCount grows as rows are filled, so each spin box gets a row of its own.
        const int row = grid->rowCount();
        if (d->kind == SettingDef::Kind::Boolean) {
            auto* chk = new QCheckBox(Q(c.label), this);
            chk->setObjectName(c.name);
            // The number of items already in the grid picks the cell, two to a row: 0 gives (0,0),
            // 1 gives (0,1), 2 gives (1,0), 3 gives (1,1). This needs a group that holds check
            // boxes only, as labels would be counted too.
            grid->addWidget(chk, (grid->count()) / 2, grid->count() % 2);
            checks_[c.key] = chk;
        } else {
            auto* spin = new QSpinBox(this);
            spin->setObjectName(c.name);
            spin->setRange(d->min, d->max);
            grid->addWidget(new QLabel(Q(c.label), this), row, 0);
            grid->addWidget(spin, row, 1);
            spins_[c.key] = spin;
        }
    }

    // Red letterheads: a track bar from "视为红" to "视为黑", its label the
    // distance above the lowest position.
    {
        auto* box = new QGroupBox(Q("红头文件优化"), this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(Q("模糊色"), box), 0, 0);
        grid->addWidget(new QLabel(Q("视为红"), box), 0, 1);
        track_redhead = Track("track_redhead", kRedHeadMin, 75, box);
        grid->addWidget(track_redhead, 0, 2);
        grid->addWidget(new QLabel(Q("视为黑"), box), 0, 3);
        lb_redhead = new QLabel(box);
        lb_redhead->setObjectName("lb_redhead");
        grid->addWidget(lb_redhead, 0, 4);
        right->addWidget(box);
    }
    // Background smoothing: automatic or fixed threshold.
    {
        auto* box = new QGroupBox(Q("背景平滑"), this);
        auto* grid = new QGridLayout(box);
        rb_AutoBeijing = new QRadioButton(Q("自动阈值"), box);
        rb_AutoBeijing->setObjectName("rb_AutoBeijing");
        rb_Beijing = new QRadioButton(Q("固定阈值"), box);
        rb_Beijing->setObjectName("rb_Beijing");
        auto* group = new QButtonGroup(box);
        group->addButton(rb_AutoBeijing);
        group->addButton(rb_Beijing);
        track_AutoBeijing = Track("track_AutoBeijing", -50, 50, box);
        track_beijing = Track("track_beijing", 0, 255, box);
        lb_autobeijing = new QLabel(box);
        lb_autobeijing->setObjectName("lb_autobeijing");
        lb_beijing = new QLabel(box);
        lb_beijing->setObjectName("lb_beijing");
        grid->addWidget(rb_AutoBeijing, 0, 0);
        grid->addWidget(new QLabel(Q("视为背景"), box), 0, 1);
        grid->addWidget(track_AutoBeijing, 0, 2);
        grid->addWidget(new QLabel(Q("视为前景"), box), 0, 3);
        grid->addWidget(lb_autobeijing, 0, 4);
        grid->addWidget(rb_Beijing, 1, 0);
        grid->addWidget(new QLabel(Q("阈值"), box), 1, 1);
        grid->addWidget(track_beijing, 1, 2);
        grid->addWidget(lb_beijing, 1, 4);
        right->addWidget(box);
        // The button group makes the pair exclusive, so a switch either way toggles this button
        // and one connection covers both.
        connect(rb_AutoBeijing, &QRadioButton::toggled, this, [this] { rb_AutoBeijingClick(); });
    }
    // Connected once the sliders and labels all exist, since UpdateLabels touches all of them
    // whichever slider moved.
    for (QSlider* t : {track_redhead, track_AutoBeijing, track_beijing})
        connect(t, &QSlider::valueChanged, this, [this] { UpdateLabels(); });

    grbOCR = new QGroupBox(Q("识别(用于双层PDF输出及自动旋转)"), this);
    grbOCR->setObjectName("grbOCR");
    {
        auto* h = new QHBoxLayout(grbOCR);
        h->addWidget(new QLabel(Q("识别语言"), grbOCR));
        cmbOCRLanguage = new QComboBox(grbOCR);
        cmbOCRLanguage->setObjectName("cmbOCRLanguage");
        h->addWidget(cmbOCRLanguage, 1);
    }
    left->addWidget(grbOCR);
    // Barcode bookmarks are not read at scan time: the group stays hidden.
    gbBarcodeBookmark = new QGroupBox(Q("识别条码书签"), this);
    gbBarcodeBookmark->setObjectName("gbBarcodeBookmark");
    {
        auto* h = new QHBoxLayout(gbBarcodeBookmark);
        chkDeleteBarcodeBookMark = new QCheckBox(Q("扫描时删除条码书签页"), gbBarcodeBookmark);
        chkDeleteBarcodeBookMark->setObjectName("chkDeleteBarcodeBookMark");
        h->addWidget(chkDeleteBarcodeBookMark);
    }
    left->addWidget(gbBarcodeBookmark);
    // Though hidden, its check box still carries the stored value from ToControls to FromControls,
    // so a save keeps the setting.
    gbBarcodeBookmark->hide();
    left->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnOK = new QPushButton(Q("确定"), this);
    btnOK->setObjectName("btn_Ok");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Q("取消"), this);
    btnCancel->setObjectName("btn_Cancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btn_OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    // Shows the model's initial values and sets the labels and enabled states before any file is
    // loaded.
    ToControls();
}

// Null for a key without a spin box; ToControls and FromControls rely on this to pick the field
// that fits each table entry.
QSpinBox* TFormImgProcSetting::Spin(const std::string& key) const {
    auto it = spins_.find(key);
    return it == spins_.end() ? nullptr : it->second;
}

QCheckBox* TFormImgProcSetting::Check(const std::string& key) const {
    auto it = checks_.find(key);
    return it == checks_.end() ? nullptr : it->second;
}

// The language list is set before ToControls, which fills the combo box from it. ToControls also
// overwrites the other controls, so edits not yet taken into the model are lost.
void TFormImgProcSetting::ApplyOcrAvailability(bool ocrAvailable) {
    if (ocrAvailable) {
        settings_.SetOcrLanguages({kOcrChinese, kOcrEnglish});
        ToControls();
        return;
    }
    settings_.SetOcrLanguages({});
    ToControls();
    grbOCR->hide();
    // isHidden asks about the group itself, so the test also works before the dialog is shown,
    // when isVisible would be false for everything in it.
    if (gbBarcodeBookmark->isHidden()) {
        adjustSize();  // the layout gives the hidden group's height back
    }
}

void TFormImgProcSetting::LoadSettings(const std::string& path) {
    // Kept even when the file cannot be read, so OK still has a place to write.
    settingsPath_ = path;
    settings_.LoadSettings(path);  // a file that cannot be read keeps the values
    ToControls();
}

bool TFormImgProcSetting::SaveSettings(const std::string& path) {
    // The model takes the controls' values even if the write then fails. settingsPath_ is left
    // alone, so OK and Cancel go on using the loaded file.
    FromControls();
    return settings_.SaveSettings(path);
}

void TFormImgProcSetting::btn_OkClick() {
    // Spin boxes only ever hold values in range; the model clamps again.
    FromControls();
    settings_.Clamp();
    if (!settings_.SaveSettings(settingsPath_)) {
        if (ui_) ui_->Error(QString::asprintf(kMsgSettingsNotSaved, settingsPath_.c_str()).toStdString());
        return;  // the dialog stays open with its values
    }
    accept();
}

void TFormImgProcSetting::btn_CancelClick() {
    // A failed OK has already copied the edits into the model; reading the file again takes them
    // back.
    if (!settingsPath_.empty()) settings_.LoadSettings(settingsPath_);
    // The dialog outlives its closing, so the controls must be put back for the next time it
    // opens.
    ToControls();
    reject();
}

void TFormImgProcSetting::ToControls() {
    for (const SettingDef& d : ImageProcessSettings::Table()) {
        // The constructor filled the two maps by kind, so intField is followed only for spin boxes
        // and boolField only for check boxes.
        if (QSpinBox* s = Spin(d.key)) s->setValue(settings_.*d.intField);
        if (QCheckBox* c = Check(d.key)) c->setChecked(settings_.*d.boolField);
    }
    chkDeleteBarcodeBookMark->setChecked(settings_.DeleteBarcodeBookmark);
    track_redhead->setValue(settings_.ReadHead_Distance);
    track_AutoBeijing->setValue(settings_.AutoBeijingThreshold);
    track_beijing->setValue(settings_.BeijingThreshold);
    // Refilled each time because the languages depend on OCR support; the index can be set only
    // once the entries are in.
    cmbOCRLanguage->clear();
    for (const std::string& l : settings_.OcrLanguages()) cmbOCRLanguage->addItem(QString::fromStdString(l));
    cmbOCRLanguage->setCurrentIndex(settings_.OcrLanguageIndex());
    (settings_.AutoBeijing ? rb_AutoBeijing : rb_Beijing)->setChecked(true);
    // toggled fires only on a change. While both buttons are still unchecked, a stored fixed
    // threshold checks rb_Beijing without toggling rb_AutoBeijing, and both sliders would stay
    // enabled without this call.
    rb_AutoBeijingClick();
    // valueChanged is likewise silent when a slider already stands at the value, which could leave
    // a label blank.
    UpdateLabels();
}

void TFormImgProcSetting::FromControls() {
    for (const SettingDef& d : ImageProcessSettings::Table()) {
        if (QSpinBox* s = Spin(d.key)) {
            s->interpretText();  // a value typed but not yet confirmed counts
            settings_.*d.intField = s->value();
        }
        if (QCheckBox* c = Check(d.key)) settings_.*d.boolField = c->isChecked();
    }
    settings_.DeleteBarcodeBookmark = chkDeleteBarcodeBookMark->isChecked();
    settings_.ReadHead_Distance = track_redhead->value();
    settings_.AutoBeijingThreshold = track_AutoBeijing->value();
    settings_.BeijingThreshold = track_beijing->value();
    // One button of the exclusive pair is enough: unchecked means the fixed threshold.
    settings_.AutoBeijing = rb_AutoBeijing->isChecked();
    settings_.SetOcrLanguageIndex(cmbOCRLanguage->currentIndex());
}

void TFormImgProcSetting::UpdateLabels() {
    // With kRedHeadMin at 30, a slider at 40 reads 10 and the upper end, 75, reads 45.
    lb_redhead->setText(QString::number(track_redhead->value() - kRedHeadMin));
    lb_autobeijing->setText(QString::number(track_AutoBeijing->value()));
    lb_beijing->setText(QString::number(track_beijing->value()));
}

// Enables just the slider of the chosen mode; the other keeps its value, and FromControls still
// stores it.
void TFormImgProcSetting::rb_AutoBeijingClick() {
    const bool automatic = rb_AutoBeijing->isChecked();
    track_AutoBeijing->setEnabled(automatic);
    track_beijing->setEnabled(!automatic);
}

}  // namespace docketeer::imageops
