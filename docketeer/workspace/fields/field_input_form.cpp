/*
 * Shows the index values of the current archive entry in a two-column grid and hands each edit to
 * the model, which holds the values and says which rows may be edited. A refresh runs from the ids
 * the archive is showing, through the model, into Fill; an edit runs back through CellChanged into
 * SetValue. The save button mirrors the model's pending state, and SavePending tests that button,
 * so a change to the model has to be followed by UpdateSaveButton.
 */
#include "docketeer/workspace/fields/field_input_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QVBoxLayout>

#include "docketeer/workspace/fields/value_editor.h"

namespace docketeer::workspace::fields {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TformFieldInput::TformFieldInput(FieldInputServices services)
    : services_(std::move(services)),
      store_(services_.archive->Archive()),
      model_(store_, *services_.ui, services_.haveBarcodeReader) {
    setObjectName("formFieldInput");
    setWindowTitle(Q("索引"));
    // The delegate made below is given services_.beep, so the default has to be in place before
    // it.
    if (!services_.beep) services_.beep = [] { QApplication::beep(); };

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 2, 2, 2);
    ValueListEditor1 = new QTableWidget(0, 2, Panel1);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({Q("字段"), Q("内容")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setColumnWidth(0, 81);
    ValueListEditor1->setColumnWidth(1, 168);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Looks the field up by row at the time of the call, because a refresh may replace the list;
    // with 4 fields, row 4 gives null.
    ValueListEditor1->setItemDelegateForColumn(
        1, new FieldValueDelegate(
               [this](int row) { return row >= 0 && row < int(Fields().size()) ? &Fields()[row] : nullptr; },
               services_.beep, ValueListEditor1));
    connect(ValueListEditor1, &QTableWidget::cellChanged, this, &TformFieldInput::CellChanged);
    layout->addWidget(ValueListEditor1, 1);

    auto* autoIndex = new QCheckBox(Q("自动索引图像"), Panel1);  // kept for its place; no behaviour
    autoIndex->hide();
    layout->addWidget(autoIndex);
    btn_save = new QPushButton(Q("保存"), Panel1);
    btn_save->setObjectName("btn_save");
    btn_save->setEnabled(false);
    connect(btn_save, &QPushButton::clicked, this, [this] { SavePending(); });
    layout->addWidget(btn_save);
}

TformFieldInput::~TformFieldInput() {
    // The panel may live in another window's sheet; it goes with the form.
    delete Panel1.data();
}

void TformFieldInput::TabShow() {
    // Switched off before the refresh, so a SavePending call in between returns at once; Fill then
    // sets it from the model.
    btn_save->setEnabled(false);
    RefreshFieldInput(services_.selectedNode ? services_.selectedNode() : nullptr);
}

void TformFieldInput::SavePending() {
    if (!btn_save->isEnabled()) return;
    model_.SavePending();
    UpdateSaveButton();
}

void TformFieldInput::SavePendingOnClose() { SavePending(); }

void TformFieldInput::RefreshFieldInput(archive::TreeNode* node) {
    const archive::ShownPages& shown = services_.archive->Shown();
    // The node only decides whether this is a file. The ids come from what the archive is showing,
    // so the archive has to have moved to the node first.
    const bool isFile = node && archive::NodeKind(node) == 3;
    model_.Refresh(shown.FCurTypeID, shown.FCurFolderID, shown.FCurFileID, isFile);
    if (services_.flagsChanged) services_.flagsChanged(model_.Flags());
    Fill();
}

void TformFieldInput::Fill() {
    // Setting an item fires cellChanged; without this flag, filling the grid would write every
    // value back to the model as an edit.
    filling_ = true;
    ValueListEditor1->setRowCount(0);
    const auto& values = model_.Values();
    ValueListEditor1->setRowCount(static_cast<int>(values.size()));
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Row, value and field share one index, so Fields() must be at least as long as Values().
        auto* key = new QTableWidgetItem(Q(Fields()[i].OutName));
        key->setFlags(Qt::ItemIsEnabled);
        ValueListEditor1->setItem(i, 0, key);
        auto* value = new QTableWidgetItem(Q(values[i]));
        value->setFlags(model_.Editable(i) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                           : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ValueListEditor1->setItem(i, 1, value);
    }
    filling_ = false;
    UpdateSaveButton();
}

void TformFieldInput::CellChanged(int row, int column) {
    if (filling_ || column != 1) return;
    QTableWidgetItem* item = ValueListEditor1->item(row, column);
    if (!item) return;
    model_.SetValue(row, item->text().toStdString());
    UpdateSaveButton();
}

void TformFieldInput::UpdateSaveButton() { btn_save->setEnabled(model_.Pending()); }

}  // namespace docketeer::workspace::fields
