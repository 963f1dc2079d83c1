#include "docketeer/workspace/bookmarkpanel/bookmark_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace docketeer::bookmarks {

namespace {

QDialogButtonBox* OkCancel(QDialog* d) {
    auto* box = new QDialogButtonBox(d);
    box->addButton("确定", QDialogButtonBox::AcceptRole)->setObjectName("btn_Ok");
    box->addButton("取消", QDialogButtonBox::RejectRole)->setObjectName("btn_Cancel");
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

}  // namespace

TfrmEditBookMarks::TfrmEditBookMarks(CommonBookmarks& bookmarks, common::MessageSink& ui, QWidget* parent)
    : QDialog(parent), model_(bookmarks), ui_(ui) {
    setObjectName("frmEditBookMarks");
    setWindowTitle("设置常用书签");
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    layout->addWidget(Memo1);
    layout->addWidget(OkCancel(this));
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_) return;
        std::vector<std::string> lines;
        for (const QString& l : Memo1->toPlainText().split('\n')) lines.push_back(l.toStdString());
        model_.SetLines(std::move(lines));
    });
}

void TfrmEditBookMarks::showEvent(QShowEvent* e) {
    model_.Show();
    loading_ = true;
    QStringList lines;
    for (const std::string& l : model_.Lines()) lines << QString::fromStdString(l);
    Memo1->setPlainText(lines.join('\n'));
    loading_ = false;
    QDialog::showEvent(e);
}

void TfrmEditBookMarks::done(int r) {
    if (r == QDialog::Accepted) {
        if (std::string problem = model_.Ok(); !problem.empty()) {
            ui_.Error(problem);
            return;  // stays open with its list
        }
        if (!model_.Notice().empty()) ui_.Info(model_.Notice());
    } else {
        model_.Cancel();
    }
    QDialog::done(r);
}

TfrmBookmarkTemplate::TfrmBookmarkTemplate(CommonBookmarks& bookmarks, common::MessageSink& ui, XmlFilePicker& picker,
                                           QWidget* parent)
    : QDialog(parent), model_(bookmarks, ui), ui_(ui), picker_(picker) {
    setObjectName("frmBookmarkTemplate");
    setWindowTitle("编辑书签模板");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    auto* panes = new QHBoxLayout;
    TreeView1 = new QListWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setFixedWidth(225);
    TreeViewBookmark = new QTreeView(this);
    TreeViewBookmark->setObjectName("TreeViewBookmark");
    TreeViewBookmark->setHeaderHidden(true);
    TreeViewBookmark->setModel(&treeModel_);
    TreeViewBookmark->setEditTriggers(QAbstractItemView::EditKeyPressed);
    panes->addWidget(TreeView1);
    panes->addWidget(TreeViewBookmark);
    layout->addLayout(panes);
    layout->addWidget(OkCancel(this));
    treeModel_.SetTree(&model_.Bookmarks());
    treeModel_.OnRename = [this](BookmarkNode* n, const std::string& t) { return model_.RenameBookmark(n, t); };

    auto action = [&](const char* name, const char* text, auto fn) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    action("btn_NewTemplate", "新建书签模板", [this] {
        int i = model_.NewTemplate();
        FillTemplates(i);
        TreeView1->editItem(TreeView1->item(i));
    });
    bar->addSeparator();
    add_ = action("btn_AddBookmark", "添加书签", [this] { Edit(model_.AddBookmark(SelectedBookmark())); });
    addChild_ =
        action("btn_AddChildBookmark", "添加子书签", [this] { Edit(model_.AddChildBookmark(SelectedBookmark())); });
    bar->addSeparator();
    action("btn_Rename", "重命名", [this] {
        if (TreeViewBookmark->hasFocus() && SelectedBookmark())
            TreeViewBookmark->edit(TreeViewBookmark->currentIndex());
        else if (TreeView1->currentItem())
            TreeView1->editItem(TreeView1->currentItem());
    });
    action("btn_Delete", "删除", [this] {
        if (TreeViewBookmark->hasFocus() && SelectedBookmark()) {
            model_.DeleteBookmark(SelectedBookmark());
            treeModel_.Reset();
            TreeViewBookmark->expandAll();
        } else if (model_.DeleteTemplate(TreeView1->currentRow())) {
            FillTemplates(-1);
        }
    });
    bar->addSeparator();
    action("btn_Import", "导入", [this] {
        std::string path = picker_.OpenXml(this);
        if (path.empty()) return;
        try {
            model_.Import(path);
        } catch (const std::exception& e) {
            ui_.Error(e.what());
        }
        FillTemplates(-1);
    });
    action("btn_Export", "导出", [this] {
        std::string path = picker_.SaveXml(this, "书签模板");
        if (path.empty()) return;
        try {
            model_.Export(path);
        } catch (const std::exception& e) {
            ui_.Error(e.what());
        }
    });
    UpdateActions();
    connect(TreeView1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_) return;
        model_.Select(row);
        ShowSelected();
    });
    connect(TreeView1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        const int row = TreeView1->row(item);
        model_.RenameTemplate(row, item->text().toStdString());
        FillTemplates(row);
    });
}

void TfrmBookmarkTemplate::showEvent(QShowEvent* e) {
    model_.Show();
    FillTemplates(-1);
    QDialog::showEvent(e);
}

void TfrmBookmarkTemplate::FillTemplates(int select) {
    filling_ = true;
    TreeView1->clear();
    for (const std::string& name : model_.Templates()) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), TreeView1);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    TreeView1->setCurrentRow(select);
    filling_ = false;
    if (select != model_.Selected()) model_.Select(select);
    ShowSelected();
}

void TfrmBookmarkTemplate::ShowSelected() {
    treeModel_.Reset();
    TreeViewBookmark->expandAll();
    UpdateActions();
}

void TfrmBookmarkTemplate::UpdateActions() {
    add_->setEnabled(model_.AddEnabled());
    addChild_->setEnabled(model_.AddEnabled());
}

BookmarkNode* TfrmBookmarkTemplate::SelectedBookmark() const {
    return treeModel_.Node(TreeViewBookmark->currentIndex());
}

void TfrmBookmarkTemplate::Edit(BookmarkNode* node) {
    if (!node) return;
    ShowSelected();
    const QModelIndex index = treeModel_.IndexOf(node);
    TreeViewBookmark->setCurrentIndex(index);
    TreeViewBookmark->setFocus();
    TreeViewBookmark->edit(index);
}

void TfrmBookmarkTemplate::done(int r) {
    if (r == QDialog::Accepted) {
        if (std::string problem = model_.Ok(); !problem.empty()) {
            ui_.Error(problem);
            return;
        }
    } else {
        model_.Cancel();
    }
    QDialog::done(r);
}

}  // namespace docketeer::bookmarks
