/*
 * Puts Qt widgets on top of the export options, which hold the value, enabling and visibility of
 * each control under its name. Build creates the widgets once, Push copies all options to them,
 * and each user change goes through Changed, which reads one widget back, applies its rule and
 * pushes everything again. A caller sets the services, calls Prepare and then runs the dialog. The
 * export runs inside the click on the export button while the dialog stays open, and a stop
 * request reaches it through a flag it asks for. The options are loaded at construction and saved
 * at destruction.
 */
#include "docketeer/workspace/exporting/export_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "docketeer/workspace/mainwindow/bar_progress.h"

#include "docketeer/workspace/mainwindow/wait_cursor.h"

namespace docketeer::indexing::exporter {

namespace {

// Reads the bytes as UTF-8, which the Chinese captions need.
QString Q(const std::string& s) { return QString::fromStdString(s); }

/// A radio group: a titled box of radio buttons in `columns` columns.
QGroupBox* RadioGroup(const ControlState& c, const char* title, int columns, QWidget* parent) {
    // The box carries the control's own name, so enabling or hiding it acts on the whole group.
    auto* box = new QGroupBox(Q(title), parent);
    box->setObjectName(Q(c.name));
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(Q(c.name + "Buttons"));
    for (size_t i = 0; i < c.items.size(); ++i) {
        auto* b = new QRadioButton(Q(c.items[i]), box);
        // The button's id is its index in the items, which lets Push and Pull use itemIndex as the
        // id. With 3 columns, item 4 lands in row 1, column 1.
        group->addButton(b, static_cast<int>(i));
        grid->addWidget(b, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    return box;
}

}  // namespace

TFormExport::TFormExport(std::string iniPath, QWidget* parent) : QDialog(parent), iniPath_(std::move(iniPath)) {
    setObjectName("FormExport");
    setWindowTitle(Q(kCaptionExport));
    // An unreadable file leaves the defaults; it is only written again when
    // the program ends normally.
    options_.LoadExportSettings(iniPath_);
    // Build takes ranges and list items from the options and Push then shows the loaded values, so
    // both come after loading.
    Build();
    Push();
}

// Saves the options as they stand, whether or not an export was run.
TFormExport::~TFormExport() { options_.SaveExportSettings(iniPath_); }

// Null for a name without a widget; Push relies on that to skip options that are not shown. The
// widgets belong to their Qt parents, the map only points at them.
QWidget* TFormExport::Control(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

// Called once, from the constructor. Everything the user can set goes into panelMain_, so that a
// running export can lock it with one call; the progress row stays outside. The names given here
// must match those in the options, because Push, Pull and Changed find controls by them.
void TFormExport::Build() {
    auto* outer = new QVBoxLayout(this);
    panelMain_ = new QWidget(this);
    panelMain_->setObjectName("PanelMain");
    outer->addWidget(panelMain_);
    auto* grid = new QGridLayout(panelMain_);
    // Next free grid row; the last widget placed in a row advances it.
    int row = 0;

    auto lineEdit = [&](const std::string& name, bool readOnly) {
        auto* e = new QLineEdit(panelMain_);
        e->setObjectName(Q(name));
        e->setReadOnly(readOnly);
        widgets_[name] = e;
        // textEdited reports typing only, not the setText done by Push. Read-only fields are
        // filled from the options and never read back.
        if (!readOnly) connect(e, &QLineEdit::textEdited, this, [this, name] { Changed(name); });
        return e;
    };
    auto check = [&](const std::string& name, const char* caption, QWidget* parent) {
        auto* b = new QCheckBox(Q(caption), parent);
        b->setObjectName(Q(name));
        widgets_[name] = b;
        // clicked comes from the user only; setChecked does not send it.
        connect(b, &QCheckBox::clicked, this, [this, name] { Changed(name); });
        return b;
    };
    auto radio = [&](const std::string& name, const char* caption, QWidget* parent) {
        auto* b = new QRadioButton(Q(caption), parent);
        b->setObjectName(Q(name));
        widgets_[name] = b;
        connect(b, &QRadioButton::clicked, this, [this, name] { Changed(name); });
        return b;
    };
    auto spin = [&](const std::string& name, QWidget* parent) {
        const ControlState& c = options_.C(name);
        auto* s = new QSpinBox(parent);
        s->setObjectName(Q(name));
        // Set before the signal is connected, so a value moved by the new range does not call
        // Changed during construction.
        s->setRange(c.minimum, c.maximum);
        widgets_[name] = s;
        // Unlike the signals of the other controls, valueChanged is also sent when code sets the
        // value; Push blocks it for that reason.
        connect(s, &QSpinBox::valueChanged, this, [this, name] { Changed(name); });
        return s;
    };
    auto combo = [&](const std::string& name, QWidget* parent) {
        const ControlState& c = options_.C(name);
        auto* b = new QComboBox(parent);
        b->setObjectName(Q(name));
        for (const std::string& item : c.items) b->addItem(Q(item));
        widgets_[name] = b;
        // activated is sent for a choice by the user, not for an index set by Push.
        connect(b, &QComboBox::activated, this, [this, name] { Changed(name); });
        return b;
    };
    auto group = [&](const std::string& name, const char* title, QWidget* parent) {
        QGroupBox* box = RadioGroup(options_.C(name), title, 3, parent);
        widgets_[name] = box;
        // The map keeps the box, and its button group is looked up as a child here and again in
        // Push and Pull.
        auto* buttons = box->findChild<QButtonGroup*>();
        connect(buttons, &QButtonGroup::idClicked, this, [this, name] { Changed(name); });
        return box;
    };

    lblExporttype_ = new QLabel(panelMain_);
    lblExporttype_->setObjectName("lblExporttype");
    grid->addWidget(lblExporttype_, row, 0);
    grid->addWidget(lineEdit("edtSourceFiles", true), row++, 1, 1, 2);
    grid->addWidget(new QLabel(Q("导出目录"), panelMain_), row, 0);
    grid->addWidget(lineEdit("edtExportPath", true), row, 1);
    auto* browse = new QPushButton(Q("选择..."), panelMain_);
    browse->setObjectName("SpeedButton1");
    connect(browse, &QPushButton::clicked, this, &TFormExport::SpeedButton1Click);
    grid->addWidget(browse, row++, 2);
    grid->addWidget(check("chkExportDir", "导出Docketeer内的目录结构", panelMain_), row++, 0, 1, 3);
    grid->addWidget(group("RGExportType", "导出类型", panelMain_), row++, 0, 1, 3);

    // Both naming radio buttons have this widget as parent, which is what makes Qt treat them as
    // exclusive. Moving one to another parent would let both be checked.
    auto* naming = new QWidget(panelMain_);
    auto* nl = new QGridLayout(naming);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(check("chkCreateFilePath", "创建文件目录", naming), 0, 0);
    nl->addWidget(radio("RBWJM", "文件名", naming), 0, 1);
    nl->addWidget(radio("RBZDY", "自定义", naming), 0, 2);
    nl->addWidget(new QLabel(Q("前缀"), naming), 0, 3);
    nl->addWidget(lineEdit("edtFileName", false), 0, 4);
    nl->addWidget(new QLabel(Q("序号位数"), naming), 1, 0);
    nl->addWidget(spin("spinedtWS", naming), 1, 1);
    nl->addWidget(new QLabel(Q("序号初始值"), naming), 1, 2);
    nl->addWidget(spin("spinBegin", naming), 1, 3);
    grid->addWidget(naming, row++, 0, 1, 3);

    auto* types = new QGroupBox(Q("文件类型"), panelMain_);
    auto* tl = new QGridLayout(types);
    auto* compress = new QGroupBox(Q("压缩算法"), panelMain_);
    auto* cl = new QGridLayout(compress);
    const char* depthCaptions[] = {"黑白二值图像", "256灰度图像", "彩色图像"};
    const char* typeNames[] = {"CBFileType2", "CBFileType8", "CBFileType24"};
    const char* compressNames[] = {"CBCompressType2", "CBCompressType8", "CBCompressType24"};
    // The three arrays run in parallel, one grid row per colour depth: d = 1 pairs the grey
    // caption with CBFileType8 and CBCompressType8.
    for (int d = 0; d < 3; ++d) {
        tl->addWidget(new QLabel(Q(depthCaptions[d]), types), d, 0);
        tl->addWidget(combo(typeNames[d], types), d, 1);
        cl->addWidget(new QLabel(Q(depthCaptions[d]), compress), d, 0);
        cl->addWidget(combo(compressNames[d], compress), d, 1);
    }
    // Both boxes share a grid row, so only the second one advances it.
    grid->addWidget(types, row, 0, 1, 2);
    grid->addWidget(compress, row++, 2);

    auto* pdf = new QGroupBox(Q("PDF设置"), panelMain_);
    auto* pl = new QVBoxLayout(pdf);
    pl->addWidget(check("chkShuqian", "导出PDF书签", pdf));
    pl->addWidget(check("chkTextPdf", "导出PDF文件时保存为双层PDF", pdf));
    grid->addWidget(pdf, row++, 0, 1, 3);
    grid->addWidget(group("RGIndex", "文件索引", panelMain_), row++, 0, 1, 3);

    auto* limit = new QWidget(panelMain_);
    limit->setObjectName("PanelMaxFileSize");
    auto* ll = new QHBoxLayout(limit);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(check("chkMaxFileSize", "多页文件大小限制为", limit));
    ll->addWidget(spin("SpinMaxFileSize", limit));
    ll->addWidget(new QLabel("MB", limit));
    ll->addStretch();
    grid->addWidget(limit, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(Q("导出"), panelMain_);
    ok->setObjectName("btn_Ok");
    // Kept because Push enables this button from the options.
    btnOk_ = ok;
    auto* cancel = new QPushButton(Q("关闭"), panelMain_);
    cancel->setObjectName("btn_Cancel");
    connect(ok, &QPushButton::clicked, this, &TFormExport::btn_OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row++, 0, 1, 3);

    // These widgets are children of the dialog, not of panelMain_, so the stop button still works
    // while the panel is disabled. They stay hidden until an export runs.
    auto* running = new QHBoxLayout;
    jobText_ = new QLabel(this);
    jobText_->setObjectName("JobText");
    jobText_->hide();
    running->addWidget(jobText_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("ProgressBar1");
    progressBar_->hide();
    running->addWidget(progressBar_, 1);
    auto* stop = new QPushButton(Q("停止"), this);
    stop->setObjectName("btn_Stop");
    stop->setToolTip(Q("停止 (Esc)：当前文件不导出，已写完的文件保留"));
    stop->hide();
    stopButton_ = stop;
    connect(stop, &QPushButton::clicked, this, &TFormExport::StopExport);
    running->addWidget(stop);
    outer->addLayout(running);
}

// Writes all controls, not just the changed one, since a rule may have altered the value, enabling
// or visibility of others.
void TFormExport::Push() {
    for (const ControlState& c : options_.Controls()) {
        QWidget* w = Control(c.name);
        if (w == nullptr) continue;
        // Without this, setting a spin box would send valueChanged, and Changed would call Push
        // again from within Push.
        const QSignalBlocker block(w);
        w->setEnabled(c.enabled);
        w->setVisible(c.visible);
        switch (c.kind) {
            case ControlKind::kText:
                static_cast<QLineEdit*>(w)->setText(Q(c.text));
                break;
            case ControlKind::kCheck:
                static_cast<QCheckBox*>(w)->setChecked(c.checked);
                break;
            case ControlKind::kRadioButton:
                static_cast<QRadioButton*>(w)->setChecked(c.checked);
                // Qt ignores unchecking the checked button of an exclusive pair; the switch
                // happens when the other one is set to true.
                break;
            case ControlKind::kSpin:
                static_cast<QSpinBox*>(w)->setValue(c.value);
                break;
            case ControlKind::kRadioGroup: {
                auto* buttons = w->findChild<QButtonGroup*>();
                // The blocker covers the box, not the button group, but setChecked sends no
                // idClicked, so Changed is not called. An index without a button leaves the choice
                // as it is.
                if (QAbstractButton* b = buttons->button(c.itemIndex)) b->setChecked(true);
                break;
            }
            case ControlKind::kCombo: {
                auto* box = static_cast<QComboBox*>(w);
                // A text of its own needs an editable box, and setEditText works only once the box
                // is editable, so this comes first. With no such text the box is a plain list
                // again and shows the item by index.
                box->setEditable(!c.editText.empty());
                if (c.editText.empty())
                    box->setCurrentIndex(c.itemIndex);
                else
                    box->setEditText(Q(c.editText));
                break;
            }
        }
    }
    // The label text and the export button's state are kept outside the list of controls.
    lblExporttype_->setText(Q(options_.lblExporttype));
    btnOk_->setEnabled(options_.btnOkEnabled);
}

// Reads a single widget into the options. The name must be one Build registered, as the widget is
// used without a null check.
void TFormExport::Pull(const std::string& name) {
    ControlState& c = options_.C(name);
    QWidget* w = Control(name);
    switch (c.kind) {
        case ControlKind::kText:
            c.text = static_cast<QLineEdit*>(w)->text().toStdString();
            break;
        case ControlKind::kCheck:
            c.checked = static_cast<QCheckBox*>(w)->isChecked();
            break;
        // Clicking one button unchecks the other without a click signal from it, so both are read:
        // a click on RBWJM stores true there and false in RBZDY.
        case ControlKind::kRadioButton:
            // The two naming buttons are one choice.
            options_.C("RBZDY").checked = static_cast<QRadioButton*>(Control("RBZDY"))->isChecked();
            options_.C("RBWJM").checked = static_cast<QRadioButton*>(Control("RBWJM"))->isChecked();
            break;
        case ControlKind::kSpin:
            c.value = static_cast<QSpinBox*>(w)->value();
            break;
        case ControlKind::kRadioGroup:
            // -1 when no button is checked.
            c.itemIndex = w->findChild<QButtonGroup*>()->checkedId();
            break;
        case ControlKind::kCombo:
            c.itemIndex = static_cast<QComboBox*>(w)->currentIndex();
            break;
    }
}

// The order matters: the rules work on the options, so the new value has to be pulled first, and
// Push then shows what the rule changed. Names without a rule, such as the spin boxes for the
// numbering, are just stored and shown.
void TFormExport::Changed(const std::string& name) {
    Pull(name);
    if (name == "RGExportType" || name == "chkExportDir") options_.RGExportTypeClick();
    if (name == "chkCreateFilePath") options_.chkCreateFilePathClick();
    if (name == "RBZDY" || name == "RBWJM") options_.RBZDYClick();
    if (name == "chkMaxFileSize") options_.chkMaxFileSizeClick();
    // The type boxes share one rule, told apart by depth.
    if (name == "CBFileType2") options_.CBFileTypeChange(kDepth1);
    if (name == "CBFileType8") options_.CBFileTypeChange(kDepth8);
    if (name == "CBFileType24") options_.CBFileTypeChange(kDepth24);
    Push();
}

// To be called before each showing of the dialog: it drops the file list of the previous export
// and fits the options to the current context.
void TFormExport::Prepare(const ShowContext& context) {
    exported_.clear();
    options_.FormShow(context);
    Push();
}

void TFormExport::SpeedButton1Click() {
    if (!services_.pickFolder) return;
    const std::string folder = services_.pickFolder(kPickFolderTitle);
    // An empty folder means nothing was picked; the old path stays.
    if (folder.empty()) return;
    options_.FolderChosen(folder);
    Push();
}

// Runs the whole export before returning. The archive, PDF and message services are required; a
// missing language service gives -1 as the language.
void TFormExport::btn_OkClick() {
    if (!services_.archive || !services_.pdf || !services_.ui) return;
    const ExportChoices choices = options_.Choices(services_.ocrLanguage ? services_.ocrLanguage() : -1);
    // Cleared for each run, or a stop of the previous export would end this one at once.
    stopRequested_ = false;
    // The bar along the bottom says which file and page the export is at;
    // the export keeps the dialog alive through it and learns of a stop.
    workspace::mainwindow::BarProgress progress(
        {progressBar_, jobText_, nullptr, [this] { return stopRequested_; }, 1});
    jobText_->clear();
    jobText_->show();
    // Points at a local object, so it is valid only during this call; StopExport checks running_
    // before using it.
    progress_ = &progress;
    // Keeps the user from changing options or starting a second export while this one handles
    // events.
    panelMain_->setEnabled(false);
    stopButton_->setEnabled(true);
    stopButton_->show();
    // From here on, closing the dialog asks for a stop instead.
    running_ = true;
    ExportOutcome outcome;
    {
        // The block ends the busy cursor with the run, before any message below is shown.
        const workspace::mainwindow::WaitCursor busy(Qt::BusyCursor);
        ExportRun run(*services_.archive, *services_.pdf, *services_.ui, &progress);
        outcome = run.Run(choices, options_.PrefixValid());
    }
    running_ = false;
    // The controls come back however the run ended, also when it did not start.
    panelMain_->setEnabled(true);
    jobText_->hide();
    progressBar_->hide();
    stopButton_->hide();
    if (!outcome.started) return;  // the message was shown; the dialog stays open
    // Shows the prefix the export was run with.
    options_.C("edtFileName").text = choices.prefix;
    Push();
    exported_ = choices.maxFileSize > 0 ? outcome.overLimit : outcome.exportedFiles;
    // Hides the dialog before the messages, but exec returns only after this handler has ended, so
    // the services are still set for the calls below.
    accept();
    const std::string failure = ExportRun::FailureMessage(outcome);
    if (!failure.empty()) services_.ui->Error(failure);
    if (outcome.stopped) services_.ui->Info(ExportRun::StoppedMessage(outcome));
    if (!outcome.overLimit.empty()) {
        // Uses the dialog's parent, as the dialog itself is already hidden.
        TfrmExportWarn warn(outcome.overLimit, parentWidget());
        warn.exec();
    }
}

// Only raises the flag; the export sees it the next time it asks through the progress object. The
// button is disabled so that one request is enough.
void TFormExport::StopExport() {
    if (!running_) return;
    stopRequested_ = true;
    stopButton_->setEnabled(false);
    if (progress_) progress_->SayStopping();
}

void TFormExport::reject() {
    // Esc and the window's close button stop a running export first; the
    // dialog closes itself once the export has ended.
    if (running_) {
        // Once a stop is requested, further attempts to close ask nothing more. Either way the
        // dialog stays open for now.
        if (!stopRequested_ && services_.ui && services_.ui->Ask(kMsgStopExport)) StopExport();
        return;
    }
    QDialog::reject();
}

// Lists the files over the size limit. The paths are copied into the text box, so the vector need
// not outlive the constructor.
TfrmExportWarn::TfrmExportWarn(const std::vector<std::string>& files, QWidget* parent) : QDialog(parent) {
    setObjectName("frmExportWarn");
    setWindowTitle(Q(kCaptionExport));
    auto* layout = new QVBoxLayout(this);
    char text[128];
    // The count is cast because a size_t does not match an int in a printf argument list. A text
    // too long for the buffer is cut, not written past its end.
    std::snprintf(text, sizeof text, kMsgOverLimit, static_cast<int>(files.size()));
    Label1 = new QLabel(Q(text), this);
    Label1->setObjectName("Label1");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    std::string lines;
    // One path per line.
    for (const std::string& f : files) lines += f + "\n";
    Memo1->setPlainText(Q(lines));
    auto* ok = new QPushButton(Q("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(Label1);
    layout->addWidget(Memo1);
    layout->addWidget(ok);
}

}  // namespace docketeer::indexing::exporter
