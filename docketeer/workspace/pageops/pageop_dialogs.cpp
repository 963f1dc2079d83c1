/*
 * Builds the option dialogs from radio groups whose button ids are the item indexes. Those ids are
 * the values stored in the settings and cast to the option enums, so the order of the texts in
 * each list is part of the contract. PageOpDialog loads its choice whenever it is shown and saves
 * it on OK, while TFormOrder stores nothing.
 */
#include "docketeer/workspace/pageops/pageop_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace docketeer::pageops {

namespace {

// Returns the box for the layout and hands the button group back through `group`; the group is a
// child of the box and lives as long as it. `items` must not be empty, because button 0 is checked
// without a test.
QGroupBox* RadioGroup(const QString& title, const QStringList& items, int columns, QButtonGroup*& group,
                      QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        group->addButton(r, i);
        grid->addWidget(r, i / columns, i % columns);
    }
    // The group is exclusive by default, so once one button is checked checkedId() has a valid id
    // to return.
    group->button(0)->setChecked(true);
    return box;
}

// The OK and Cancel buttons of the option dialogs, one style for all.
QDialogButtonBox* OkCancelBox(QDialog* dialog, const char* okName, const char* cancelName) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton("确定", QDialogButtonBox::AcceptRole);
    ok->setObjectName(okName);
    ok->setDefault(true);
    box->addButton("取消", QDialogButtonBox::RejectRole)->setObjectName(cancelName);
    return box;
}

}  // namespace

// The kind selects only texts and object names here. Both groups stand at id 0 until showEvent
// brings in the saved choice.
PageOpDialog::PageOpDialog(PageOpSettings::Kind kind, std::string settingsPath, QWidget* parent)
    : QDialog(parent), kind_(kind), settingsPath_(std::move(settingsPath)) {
    const bool merge = kind == PageOpSettings::Kind::Merge;
    setObjectName(merge ? "FormMerge" : "FormDivide");
    setWindowTitle(merge ? "合页" : "拆页");
    auto* layout = new QVBoxLayout(this);
    const QStringList types = merge ? QStringList{"左右合并", "上下合并", "长边合并", "短边合并"}
                                    : QStringList{"左右拆分", "上下拆分", "长边拆分", "短边拆分"};
    layout->addWidget(RadioGroup(merge ? "合并类型" : "拆分类型", types, 2, types_, this));
    types_->setObjectName(merge ? "rgMergeType" : "rgDivideType");
    layout->addWidget(RadioGroup(
        "图像设置", {"删除原始图像", "保留原始图像，新生成图像插入原图前", "保留原始图像，新生成图像置于文件末尾"}, 1,
        options_, this));
    options_->setObjectName("rgFileOption");
    QDialogButtonBox* box = OkCancelBox(this, "btn_Ok", "btn_Cancel");
    layout->addWidget(box);
    // OK goes through Ok() rather than straight to accept(), so the choice is saved before the
    // dialog closes.
    connect(box, &QDialogButtonBox::accepted, this, &PageOpDialog::Ok);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Load returns only numbers that have a button here (0..3 and 0..2), so the lookups need no null
// check. Showing the dialog again discards a choice that was not saved.
void PageOpDialog::showEvent(QShowEvent* e) {
    const PageOpSettings s = PageOpSettings::Load(settingsPath_, kind_);
    types_->button(s.type)->setChecked(true);
    options_->button(s.fileOption)->setChecked(true);
    QDialog::showEvent(e);
}

PageOpSettings PageOpDialog::Settings() const {
    PageOpSettings s;
    s.type = types_->checkedId();
    s.fileOption = options_->checkedId();
    return s;
}

// The dialog is accepted even when saving fails: the operation can still run with the choice, and
// Saved() tells the failure.
void PageOpDialog::Ok() {
    saved_ = Settings().Save(settingsPath_, kind_);
    accept();
}

TFormOrder::TFormOrder(QWidget* parent) : QDialog(parent) {
    setObjectName("FormOrder");
    setWindowTitle("页面排序设置");
    auto* layout = new QVBoxLayout(this);
    // These texts must follow OrderMode 0..3, since Mode() casts the checked id. Booklet has no
    // button; it belongs to make-book.
    layout->addWidget(
        RadioGroup("排序方式",
                   {"前后颠倒（将第1页变为最后1页，第二页变为倒数第2页...依此类推）",
                    "两两交换（将第1、2页交换位置，第3、4页交换位置...依此类推）",
                    "奇偶排序（将后一半页面作为偶数页交错插入至前一半页面。可用于模拟双面扫描仪时）",
                    "撤销奇偶排序（将所有偶数页提出置于所有奇数页之后。可用于奇偶排序后恢复到奇偶排序前）"},
                   1, orders_, this));
    orders_->setObjectName("rgOrderType");
    QDialogButtonBox* box = OkCancelBox(this, "OKBtn", "CancelBtn");
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

}  // namespace docketeer::pageops
