// TformFieldInput, the index entry panel: the index values of the file
// selected in the tree, one row per field of its type. Its content panel
// shows in the scan panel's sheet "索引". The rules live in
// fields::FieldInputModel; it also keeps the shown type's field list and
// barcode flags, which the capture pipeline reads.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "docketeer/indexing/fields/catalog_stores.h"
#include "docketeer/indexing/fields/field_input.h"
#include "docketeer/store/archive/image_manager.h"

namespace docketeer::workspace::fields {

struct FieldInputServices {
    archive::TImageManager* archive = nullptr;
    common::MessageSink* ui = nullptr;
    bool haveBarcodeReader = false;
    /// The tree's selected node (null for none).
    std::function<archive::TreeNode*()> selectedNode;
    /// The shown type's barcode flags changed (the main window keeps them).
    std::function<void(const docketeer::fields::BarcodeFlags&)> flagsChanged;
    /// The refused-key beep; QApplication::beep when unset.
    std::function<void()> beep;
};

class TformFieldInput : public QWidget {
    Q_OBJECT
public:
    explicit TformFieldInput(FieldInputServices services);
    ~TformFieldInput() override;

    /// The panel the main window puts on the sheet "索引"; freed with the form.
    QWidget* ContentPanel() const { return Panel1; }

    QPointer<QWidget> Panel1;
    QTableWidget* ValueListEditor1 = nullptr;
    QPushButton* btn_save = nullptr;

    /// The sheet was shown: pending edits are dropped, the selected node shown.
    void TabShow();
    /// Save edited values (tree change); nothing when there are none.
    void SavePending();
    /// The same, when the sheet is left, before an export and at close.
    void SavePendingOnClose();
    /// Shows the node: definitions of the shown type, values of a file.
    void RefreshFieldInput(archive::TreeNode* node);
    /// The designer closed: the next refresh reloads the definitions.
    void ForceReload() { model_.ForceReload(); }

    /// The shown type's fields (the file name first) and barcode flags.
    const archive::FieldList& Fields() const { return model_.Fields(); }
    const docketeer::fields::BarcodeFlags& Flags() const { return model_.Flags(); }
    docketeer::fields::FieldInputModel& Model() { return model_; }

private:
    void Fill();
    void CellChanged(int row, int column);
    void UpdateSaveButton();

    FieldInputServices services_;
    docketeer::fields::CatalogStore store_;
    docketeer::fields::FieldInputModel model_;
    bool filling_ = false;
};

}  // namespace docketeer::workspace::fields
