/*
 * Builds the dialogs of the tree commands in code, without a designer file. The properties sheet
 * only displays prepared texts and hands back what was typed; its caller reads the boxes after OK
 * and does the work. The two pickers share a base that shows the main window's tree model in a
 * second view and enables OK through PickerOkEnabled whenever the current node changes. Callers
 * then ask for the absolute index of the chosen node and, for a merge, the placement.
 */
#include "docketeer/workspace/treecmds/tree_forms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/treecmds/tree_rename.h"

namespace docketeer::treecmds {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// ---- TFormFieldDefine -------------------------------------------------------------

TFormFieldDefine::TFormFieldDefine(database::FolderPicker& folders, QWidget* parent)
    : QDialog(parent), folders_(folders) {
    setObjectName("FormFieldDefine");
    setWindowTitle(Q("文件类型属性"));
    auto* grid = new QGridLayout(this);
    // Makes one label and box pair in grid row r. The pointers are taken by reference, so the call
    // also fills in the members that Fill uses later.
    auto row = [&](int r, QLabel*& label, const char* labelName, const char* caption, QLineEdit*& box,
                   const char* boxName) {
        label = new QLabel(Q(caption), this);
        label->setObjectName(labelName);
        box = new QLineEdit(this);
        box->setObjectName(boxName);
        grid->addWidget(label, r, 0);
        grid->addWidget(box, r, 1);
    };
    row(0, lblname, "lblname", "名称", edtName, "edtName");
    row(1, lblLoaction, "lblLoaction", "位置", edtLocation, "edtLocation");
    row(2, LblfolderN, "LblfolderN", "文件夹", edtfolderN, "edtfolderN");
    row(3, lblFileN, "lblFileN", "文件", edtFileN, "edtFileN");
    row(4, lblPictureN, "lblPictureN", "页面", edtPicturen, "edtPicturen");
    row(5, lblSpace, "lblSpace", "占用空间", edtSpace, "edtSpace");
    row(6, lblSpaceLeave, "lblSpaceLeave", "剩余磁盘空间", edtSpaceLeave, "edtSpaceLeave");
    // Only the name stays editable here; Fill locks it as well when the node is the root.
    for (QLineEdit* e : {edtLocation, edtfolderN, edtFileN, edtPicturen, edtSpace, edtSpaceLeave}) e->setReadOnly(true);
    SpeedButton10 = new QPushButton(Q("选择..."), this);
    SpeedButton10->setObjectName("SpeedButton10");
    // Stays hidden unless Fill is given the root, the one node whose location can be changed.
    SpeedButton10->hide();
    grid->addWidget(SpeedButton10, 1, 2);
    auto* buttons = new QHBoxLayout;
    SpeedButton6 = new QPushButton(Q("确认"), this);
    SpeedButton6->setObjectName("SpeedButton6");
    SpeedButton6->setDefault(true);
    SpeedButton7 = new QPushButton(Q("取消"), this);
    SpeedButton7->setObjectName("SpeedButton7");
    buttons->addStretch();
    buttons->addWidget(SpeedButton6);
    buttons->addWidget(SpeedButton7);
    // Row 7 lies below the seven pairs in rows 0 to 6 and spans the columns of labels, boxes and
    // the browse button.
    grid->addLayout(buttons, 7, 0, 1, 3);
    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButton7, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton10, &QPushButton::clicked, this, [this] { SpeedButton10Click(); });
    // The sheet cannot be resized: it takes the height its layout asks for and a width of at least
    // 420 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

// Meant to be called once before the sheet is shown. It only ever turns the root's state on, so a
// sheet filled for the root would keep its locked name and browse button if filled again for
// another node.
void TFormFieldDefine::Fill(const PropertiesTexts& t, const std::string& usedSpace, const std::string& freeSpace) {
    setWindowTitle(Q(t.caption));
    edtName->setText(Q(t.name));
    edtLocation->setText(Q(t.location));
    if (t.isRoot) {
        edtName->setReadOnly(true);
        edtName->setFrame(false);
        edtName->setBackgroundRole(QPalette::Button);
        SpeedButton10->show();
    }
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {LblfolderN, edtfolderN}, {lblFileN, edtFileN}, {lblPictureN, edtPicturen}};
    const std::pair<std::string, std::string> texts[] = {
        {t.folderLabel, t.folderBox}, {t.fileLabel, t.fileBox}, {t.pageLabel, t.pageBox}};
    // The two tables run in parallel. An empty label shows nothing by itself, but an empty box
    // would still be drawn, so the box is hidden explicitly. For a file node the folder and file
    // boxes go and the page box remains.
    for (int i = 0; i < 3; ++i) {
        rows[i].first->setText(Q(texts[i].first));
        rows[i].second->setText(Q(texts[i].second));
        rows[i].second->setVisible(!texts[i].first.empty());
    }
    edtSpace->setText(Q(usedSpace));
    edtSpaceLeave->setText(Q(freeSpace));
}

void TFormFieldDefine::SpeedButton10Click() {
    std::string folder = edtLocation->text().toStdString();
    // Only the text box changes, and only when a folder was chosen; nothing is written until the
    // caller acts on OK, so cancelling the sheet drops the choice.
    if (database::BrowseForFolder(folders_, "选择目录", "", folder)) edtLocation->setText(Q(folder));
}

// ---- Tree pickers ------------------------------------------------------------------

TreePicker::TreePicker(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int mode,
                       int sourceIndex, QWidget* parent)
    : QDialog(parent), model_(model), tree_(tree), mode_(mode), sourceIndex_(sourceIndex) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    body_ = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    body_->addWidget(Label1);
    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    // The model is shared with the main window, where an in-place edit renames the node, so
    // editing has to be off in this view.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model must be set before the selection signal is connected below, because setModel gives
    // the view a new selection model. Expanding the root needs the model too.
    TreeView1->setModel(&model_);
    TreeView1->expand(model_.IndexOf(tree_.Root()));
    body_->addWidget(TreeView1, 1);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(Q("确定"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(Q("取消"), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    body_->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeView1Change(); });
    // No node has been picked yet; TreeView1Change enables the button once a suitable one becomes
    // current.
    btnOk->setEnabled(false);
    resize(360, 420);
}

// The index counts nodes over the whole tree, not rows under a parent, so it can be compared with
// sourceIndex_ and passed to NodeAt.
int TreePicker::SelectedIndex() const {
    archive::TreeNode* n = model_.NodeOf(TreeView1->currentIndex());
    return n ? tree_.AbsoluteIndex(n) : -1;
}

// Changing the current index emits currentChanged, so OK is updated just as after a click.
void TreePicker::SelectIndex(int absoluteIndex) {
    TreeView1->setCurrentIndex(model_.IndexOf(tree_.NodeAt(absoluteIndex)));
}

// Runs on every change of the current node, so moving from a suitable node to an unsuitable one
// disables OK again.
void TreePicker::TreeView1Change() {
    archive::TreeNode* n = model_.NodeOf(TreeView1->currentIndex());
    btnOk->setEnabled(n && PickerOkEnabled(mode_, n->Level(), tree_.AbsoluteIndex(n), sourceIndex_));
}

// The source index is -1 because modes 0 and 1 do not look at it.
TForm2::TForm2(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int mode, QWidget* parent)
    : TreePicker(model, tree, mode, -1, parent) {
    setObjectName("Form2");
    setWindowTitle(Q("浏览目录结构"));
    Label1->setText(Q("将选定的项目复制到..."));
}

// Mode 2 accepts files only and leaves out the source itself.
TForm6::TForm6(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int sourceIndex,
               QWidget* parent)
    : TreePicker(model, tree, 2, sourceIndex, parent) {
    setObjectName("Form6");
    setWindowTitle(Q("文件合并"));
    Label1->setText(Q("将选定文件合并到..."));
    auto* box = new QGroupBox(Q("合并方式"), this);
    box->setObjectName("RadioGroup1");
    auto* grid = new QGridLayout(box);
    RadioGroup1 = new QButtonGroup(this);
    const char* items[] = {"所有页面前", "所有页面后", "交错置前（选定文件为奇数页）", "交错置后（选定文件为偶数页）"};
    // The button ids 0 to 3 are the placement values, so the order of the captions matters. They
    // fill a grid two wide: id 3 lands in row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(Q(items[i]), box);
        RadioGroup1->addButton(r, i);
        grid->addWidget(r, i / 2, i % 2);
    }
    // One button is checked from the start, so Placement does not answer -1, which checkedId gives
    // when none is checked.
    RadioGroup1->button(0)->setChecked(true);
    // The base has put the label at 0, the tree at 1 and the buttons at 2, so inserting at 2
    // places the box between the tree and the buttons.
    body_->insertWidget(2, box);
    // The file being merged is brought into view, not selected.
    if (archive::TreeNode* source = tree.NodeAt(sourceIndex)) TreeView1->scrollTo(model.IndexOf(source));
}

int TForm6::Placement() const { return RadioGroup1->checkedId(); }

void TForm6::SetPlacement(int index) {
    // An index without a button yields null and leaves the present choice as it is.
    if (QAbstractButton* b = RadioGroup1->button(index)) b->setChecked(true);
}

}  // namespace docketeer::treecmds
