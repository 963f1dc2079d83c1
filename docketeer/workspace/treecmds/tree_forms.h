// The forms of the tree commands: the properties sheet TFormFieldDefine and
// the two tree pickers TForm2 (copy or move target) and TForm6 (merge
// target). Thin Qt forms over tree_properties.h and PickerOkEnabled.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/database/shell.h"
#include "docketeer/workspace/treecmds/tree_properties.h"

namespace docketeer::workspace::mainwindow {
class ArchiveTreeModel;
}

namespace docketeer::treecmds {

/// The properties sheet of a tree node.
class TFormFieldDefine : public QDialog {
    Q_OBJECT
public:
    /// `folders` answers "选择..." (shown for the root only).
    TFormFieldDefine(database::FolderPicker& folders, QWidget* parent = nullptr);
    void Fill(const PropertiesTexts& texts, const std::string& usedSpace, const std::string& freeSpace);

    QLabel *lblname, *lblLoaction, *LblfolderN, *lblFileN, *lblPictureN, *lblSpace, *lblSpaceLeave;
    QLineEdit *edtName, *edtLocation, *edtfolderN, *edtFileN, *edtPicturen, *edtSpace, *edtSpaceLeave;
    QPushButton *SpeedButton6, *SpeedButton7, *SpeedButton10;

private:
    void SpeedButton10Click();
    database::FolderPicker& folders_;
};

/// A tree picker over the main window's tree model: a second view of the
/// same model, so the chosen node's absolute index is the main tree's.
class TreePicker : public QDialog {
    Q_OBJECT
public:
    /// `mode`: 0 a folder or file target, 1 a type or folder, 2 a file other
    /// than `sourceIndex` (merge).
    TreePicker(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int mode, int sourceIndex,
               QWidget* parent = nullptr);
    /// The absolute index of the selected node, -1 for none.
    int SelectedIndex() const;
    /// Selects the node at an absolute index (as a click would).
    void SelectIndex(int absoluteIndex);

    QLabel* Label1 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    QVBoxLayout* body_ = nullptr;

private:
    void TreeView1Change();
    workspace::mainwindow::ArchiveTreeModel& model_;
    archive::ArchiveTree& tree_;
    int mode_;
    int sourceIndex_;
};

/// "浏览目录结构": the target of copy or move to (mode 0 file, 1 folder).
class TForm2 : public TreePicker {
    Q_OBJECT
public:
    TForm2(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int mode,
           QWidget* parent = nullptr);
};

/// "文件合并": the file the source file is merged into, with the placement.
class TForm6 : public TreePicker {
    Q_OBJECT
public:
    TForm6(workspace::mainwindow::ArchiveTreeModel& model, archive::ArchiveTree& tree, int sourceIndex,
           QWidget* parent = nullptr);
    /// 0 before all pages, 1 after, 2 interleaved as odd pages, 3 as even.
    int Placement() const;
    void SetPlacement(int index);
    QButtonGroup* RadioGroup1 = nullptr;
};

}  // namespace docketeer::treecmds
