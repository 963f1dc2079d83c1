/*
 * Puts two dialogs over their rule models: a plain text list of common bookmarks, and an editor
 * for bookmark templates with one tree of templates and one of the selected template's bookmarks.
 * Each dialog loads from its model when shown and hands over to it in done, where a problem
 * reported by Ok keeps the dialog open. In the template editor a change goes to the model first,
 * and FillTemplates or ShowSelected then redraws the trees from it. The flags loading_ and
 * filling_ keep the dialogs from taking their own refills for user input.
 */
#include "docketeer/workspace/bookmarkpanel/bookmark_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace docketeer::bookmarks {

namespace {

// Both buttons end in the dialog's virtual done, through accept or reject, so the checks made
// there cover every way of closing with them. The box belongs to the dialog.
QDialogButtonBox* OkCancel(QDialog* d) {
    auto* box = new QDialogButtonBox(d);
    box->addButton("确定", QDialogButtonBox::AcceptRole)->setObjectName("btn_Ok");
    box->addButton("取消", QDialogButtonBox::RejectRole)->setObjectName("btn_Cancel");
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Hands every committed edit to `onCommit`, changed or not.
class CommitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<void(const QModelIndex&, const QString&)> onCommit;
    // Writes nothing into the item itself: the base version is not called, so the old text stays
    // until the callback's receiver refills the list.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && onCommit) onCommit(index, line->text());
    }
};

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
    // Every keystroke passes the whole text to the model, so Ok needs no last read of the memo.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_) return;
        std::vector<std::string> lines;
        // Empty parts are kept: "a\n" gives the two lines "a" and "", and an empty memo gives one
        // empty line.
        for (const QString& l : Memo1->toPlainText().split('\n')) lines.push_back(l.toStdString());
        model_.SetLines(std::move(lines));
    });
}

void TfrmEditBookMarks::showEvent(QShowEvent* e) {
    // The model is loaded before its lines are read.
    model_.Show();
    // setPlainText fires textChanged, which would send the half-loaded state back to the model as
    // an edit.
    loading_ = true;
    QStringList lines;
    for (const std::string& l : model_.Lines()) lines << QString::fromStdString(l);
    Memo1->setPlainText(lines.join('\n'));
    loading_ = false;
    QDialog::showEvent(e);
}

// The base done is what closes the dialog, so returning before it keeps the dialog open. Anything
// but Accepted, such as Escape, counts as cancel.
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
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setFixedWidth(225);
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The typed name goes to the rules even when it is the old one: a
    // template renamed to its own name is refused with a message.
    auto* delegate = new CommitDelegate(TreeView1);
    // The row is worked out now and passed on as a number, because the refill deletes the tree
    // items and a kept pointer would dangle.
    delegate->onCommit = [this](const QModelIndex& index, const QString& text) {
        // After the view is done with its editor: the list is filled again.
        if (QTreeWidgetItem* item = TreeView1->itemFromIndex(index); item && item != root_)
            QMetaObject::invokeMethod(
                this, [this, i = root_->indexOfChild(item), text] { TreeView1Edited(i, text); }, Qt::QueuedConnection);
    };
    TreeView1->setItemDelegate(delegate);
    root_ = new QTreeWidgetItem(TreeView1, QStringList{"书签模板"});
    root_->setIcon(0, TreeView1->style()->standardIcon(QStyle::SP_DirIcon));
    TreeViewBookmark = new workspace::bookmarkpanel::BookmarkTreeView(this);
    TreeViewBookmark->setObjectName("TreeViewBookmark");
    TreeViewBookmark->setModel(&treeModel_);
    TreeViewBookmark->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeViewBookmark->nodeOf = [this](const QModelIndex& i) { return treeModel_.Node(i); };
    TreeViewBookmark->dragged = [this] { return SelectedBookmark(); };
    // The dragged node is the selected one, so the selection must not change before the drop.
    // After a successful move, Edit redraws the tree and selects the node at its new place.
    TreeViewBookmark->onDrop = [this](BookmarkNode* target, bool asChild, int) {
        BookmarkNode* node = SelectedBookmark();
        if (model_.DropBookmark(node, target, asChild)) Edit(node, false);
    };
    panes->addWidget(TreeView1);
    panes->addWidget(TreeViewBookmark);
    layout->addLayout(panes);
    layout->addWidget(OkCancel(this));
    // The tree is handed over only here; when another template is selected, ShowSelected just
    // resets the tree model so that it is read again.
    treeModel_.SetTree(&model_.Bookmarks());
    treeModel_.OnRename = [this](BookmarkNode* n, const std::string& t) { return model_.RenameBookmark(n, t); };

    // When the model adds nothing it returns null, which Edit ignores. Otherwise the new bookmark
    // opens for naming at once.
    auto addBookmark = [this] { Edit(model_.AddBookmark(SelectedBookmark()), true); };
    auto addChild = [this] { Edit(model_.AddChildBookmark(SelectedBookmark()), true); };
    auto importFile = [this] {
        std::string path = picker_.OpenXml(this);
        if (path.empty()) return;
        try {
            model_.Import(path);
        } catch (const std::exception& e) {
            ui_.Error(e.what());
        }
        // Runs after a failed import too, so the list matches whatever the model now holds.
        FillTemplates(-1);
    };
    auto exportFile = [this] {
        std::string path = picker_.SaveXml(this, "书签模板");
        if (path.empty()) return;
        try {
            model_.Export(path);
        } catch (const std::exception& e) {
            ui_.Error(e.what());
        }
    };
    // Makes a separate action for each place it appears, so toolbar and menu entries have to be
    // enabled separately. The dialog owns them all.
    auto action = [this](QWidget* into, const char* name, const char* text, auto fn) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        into->addAction(a);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    action(bar, "btn_NewTemplate", "新建书签模板", [this] { PMN_NewTemplateClick(); });
    bar->addSeparator();
    add_ = action(bar, "btn_AddBookmark", "添加书签", addBookmark);
    addChild_ = action(bar, "btn_AddChildBookmark", "添加子书签", addChild);
    bar->addSeparator();
    action(bar, "btn_Rename", "重命名", [this] { PMN_RenameClick(); });
    action(bar, "btn_Delete", "删除", [this] { PMN_DeleteClick(); });
    bar->addSeparator();
    action(bar, "btn_Import", "导入", importFile);
    action(bar, "btn_Export", "导出", exportFile);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    newTemplateItem_ = action(PopupMenu1, "PMN_NewTemplate", "新建书签模板", [this] { PMN_NewTemplateClick(); });
    addItem_ = action(PopupMenu1, "PMN_AddBookmark", "添加书签", addBookmark);
    addChildItem_ = action(PopupMenu1, "PMN_AddChildBookmark", "添加子书签", addChild);
    PopupMenu1->addSeparator();
    QAction* rename = action(PopupMenu1, "PMN_Rename", "重命名", [this] { PMN_RenameClick(); });
    QAction* del = action(PopupMenu1, "PMN_Delete", "删除", [this] { PMN_DeleteClick(); });
    // The keys work in the dialog, not only while the menu is open.
    rename->setShortcut(QKeySequence(Qt::Key_F2));
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : {rename, del}) {
        // With this context a shortcut works only in widgets the action was added to and their
        // children, hence the addAction on the dialog itself.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    for (QAbstractItemView* tree :
         {static_cast<QAbstractItemView*>(TreeView1), static_cast<QAbstractItemView*>(TreeViewBookmark)})
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
            // The clicked item is made current and its tree focused before the menu opens, because
            // PopupMenu1Popup chooses the entries by focus and the commands act on the current
            // item. A click on empty space keeps the current item.
            if (QModelIndex i = tree->indexAt(pos); i.isValid()) tree->setCurrentIndex(i);
            tree->setFocus();
            PopupMenu1->popup(tree->viewport()->mapToGlobal(pos));
        });

    UpdateActions();
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_) return;
        // The root stands for no template, so selecting it clears the model's selection.
        model_.Select(item && item != root_ ? root_->indexOfChild(item) : TemplateEditorModel::kNone);
        ShowSelected();
    });
}

// Null for an index outside the list, such as the -1 used for no selection.
QTreeWidgetItem* TfrmBookmarkTemplate::TemplateItem(int index) const {
    return index >= 0 && index < root_->childCount() ? root_->child(index) : nullptr;
}

bool TfrmBookmarkTemplate::BookmarkTreeFocused() const {
    QWidget* f = QApplication::focusWidget();
    // While a bookmark is edited in place, the focus is in the editor inside the tree, so
    // descendants count as well.
    return f && (f == TreeViewBookmark || TreeViewBookmark->isAncestorOf(f));
}

// Rename and delete are not touched here: they stay visible for both trees and decide by focus
// when they run.
void TfrmBookmarkTemplate::PopupMenu1Popup() {
    const bool bookmarks = BookmarkTreeFocused();
    newTemplateItem_->setVisible(!bookmarks);
    addItem_->setVisible(bookmarks);
    addChildItem_->setVisible(bookmarks);
}

// The list must be refilled before the edit starts, since the new item does not exist until then.
// The typed name comes back through the delegate to TreeView1Edited.
void TfrmBookmarkTemplate::PMN_NewTemplateClick() {
    const int i = model_.NewTemplate();
    FillTemplates(i);
    TreeView1->setFocus();
    TreeView1->editItem(TemplateItem(i));
}

void TfrmBookmarkTemplate::PMN_RenameClick() {
    if (BookmarkTreeFocused()) {
        if (SelectedBookmark()) TreeViewBookmark->edit(TreeViewBookmark->currentIndex());
    } else if (QTreeWidgetItem* item = TreeView1->currentItem(); item && item != root_) {
        TreeView1->editItem(item);
    }
}

// The focused tree decides what is deleted, so Del in the bookmark tree never removes a template.
// The node must not be used after DeleteBookmark. When DeleteTemplate returns false, the list is
// left as it is.
void TfrmBookmarkTemplate::PMN_DeleteClick() {
    if (BookmarkTreeFocused()) {
        if (BookmarkNode* node = SelectedBookmark()) {
            model_.DeleteBookmark(node);
            ShowSelected();
        }
    } else if (QTreeWidgetItem* item = TreeView1->currentItem(); item && item != root_) {
        if (model_.DeleteTemplate(root_->indexOfChild(item))) FillTemplates(-1);
    }
}

// The list is refilled whether or not the name was accepted, so a refused name disappears and the
// same row stays selected.
void TfrmBookmarkTemplate::TreeView1Edited(int index, const QString& text) {
    model_.RenameTemplate(index, text.toStdString());
    // The list shows the names as the rules keep them.
    FillTemplates(index);
}

void TfrmBookmarkTemplate::showEvent(QShowEvent* e) {
    model_.Show();
    FillTemplates(-1);
    QDialog::showEvent(e);
}

void TfrmBookmarkTemplate::FillTemplates(int select) {
    // Deleting and adding items changes the current item, and without the flag each change would
    // reach the model as a selection by the user.
    filling_ = true;
    // takeChildren hands the items over to the caller, so they have to be deleted here.
    qDeleteAll(root_->takeChildren());
    const QIcon icon = TreeView1->style()->standardIcon(QStyle::SP_FileIcon);
    for (const std::string& name : model_.Templates()) {
        auto* item = new QTreeWidgetItem(root_, QStringList{QString::fromStdString(name)});
        item->setIcon(0, icon);
        // Items are not editable by default, and editItem needs the flag. The root is left without
        // it and so cannot be renamed.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    root_->setExpanded(true);
    TreeView1->setCurrentItem(select >= 0 ? TemplateItem(select) : root_);
    filling_ = false;
    // The signal was muted during the refill, so the model is told here, and only if its selection
    // differs.
    if (select != model_.Selected()) model_.Select(select);
    ShowSelected();
}

void TfrmBookmarkTemplate::ShowSelected() {
    // The reset comes first, as the rows to expand are those of the newly read tree.
    treeModel_.Reset();
    TreeViewBookmark->expandAll();
    UpdateActions();
}

void TfrmBookmarkTemplate::UpdateActions() {
    // The toolbar and menu copies are switched together, so the two never disagree.
    for (QAction* a : {add_, addChild_, addItem_, addChildItem_}) a->setEnabled(model_.AddEnabled());
}

BookmarkNode* TfrmBookmarkTemplate::SelectedBookmark() const {
    return treeModel_.Node(TreeViewBookmark->currentIndex());
}

void TfrmBookmarkTemplate::Edit(BookmarkNode* node, bool rename) {
    if (!node) return;
    ShowSelected();
    // The index is looked up only after ShowSelected has reset the tree model, since one taken
    // earlier would no longer be valid. The node pointer has to survive that reset.
    const QModelIndex index = treeModel_.IndexOf(node);
    TreeViewBookmark->setCurrentIndex(index);
    TreeViewBookmark->setFocus();
    if (rename) TreeViewBookmark->edit(index);
}

// Works as in the other dialog: a problem from Ok is shown and the dialog stays open with its
// edits, and any result but Accepted cancels the model before closing.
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
