/*
 * Ties the field list, the property controls and the template image to one designer model. A
 * user's edit goes from the widget to the model, and the widgets are then rewritten from the model
 * under FLoading, which keeps those writes from being taken for new edits. List rows and model
 * rows share one index, so adding or deleting a field rebuilds the list before a row is selected.
 * Import, scan and rotation detach the page from the view, change the template and show it again.
 * A scan runs the event loop inside btn_scanClick, so closing during it is put off until the scan
 * returns.
 */
#include "docketeer/workspace/fields/field_def_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

namespace docketeer::workspace::fields {

namespace dkf = docketeer::fields;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// The order must match the header labels and the column count set in BuildList.
enum Column { kColCaption, kColType, kColLength, kColRequired, kColModule };

// The object name is more than a label: the constructor and ShowScanning look buttons up by it.
// The parent owns the button.
QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* b = new QPushButton(Q(text), parent);
    b->setObjectName(name);
    return b;
}
}  // namespace

// Walks the parts in pairs of caption and pattern. A last caption without a pattern is dropped, so
// "a|*.x|b" gives "a (*.x)", and an empty filter gives an empty string.
QString QtFileFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

// The store, the model and the template are built from services_, not from the parameter, which
// has been moved from by then; services_ must therefore stay declared before them. The archive and
// ui pointers are dereferenced here and must not be null.
TFormFieldDef::TFormFieldDef(FieldDefServices services, std::string typeName, int32_t appId, QWidget* parent)
    : QDialog(parent),
      FTypeName(std::move(typeName)),
      FAppId(appId),
      services_(std::move(services)),
      store_(services_.archive->Archive()),
      model_(store_, *services_.ui, appId),
      template_(services_.appDir, appId) {
    setObjectName("FormFieldDef");
    setWindowTitle(Q("定制索引字段"));
    resize(900, 600);
    auto* outer = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    // Left: the list, its buttons and the field's properties.
    auto* left = new QWidget(split);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    // Creates ListView1, so it has to run before the list is put into the layout.
    BuildList(left);
    lv->addWidget(ListView1, 1);
    auto* listButtons = new QHBoxLayout;
    QPushButton* add = Button("btn_AddField", "添加", left);
    QPushButton* insert = Button("Btn_InsertField", "插入", left);
    QPushButton* rename = Button("btn_Rename", "重命名", left);
    QPushButton* del = Button("btn_DeleteField", "删除", left);
    for (QPushButton* b : {add, insert, rename, del}) listButtons->addWidget(b);
    lv->addLayout(listButtons);
    connect(add, &QPushButton::clicked, this, [this] { btn_AddInsertFieldClick(false); });
    connect(insert, &QPushButton::clicked, this, [this] { btn_AddInsertFieldClick(true); });
    connect(rename, &QPushButton::clicked, this, [this] { btn_RenameClick(); });
    connect(del, &QPushButton::clicked, this, [this] { btn_DeleteFieldClick(); });

    auto* props = new QGroupBox(Q("字段属性"), left);
    auto* grid = new QGridLayout(props);
    ComboBox1 = new QComboBox(props);
    ComboBox1->setObjectName("ComboBox1");
    // The combo index is used directly as the field's type number, so the order of these names is
    // part of the meaning of the stored value. The same holds for the two recognition combos.
    for (const char* t : dkf::FieldTypeNames) ComboBox1->addItem(Q(t));
    SpinEdit1 = new QSpinBox(props);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(0, 255);
    // Set before the signal is connected, so this start value never reaches the model.
    SpinEdit1->setValue(50);
    CheckBox1 = new QCheckBox(Q("必填"), props);
    CheckBox1->setObjectName("CheckBox1");
    cmbRecogModule = new QComboBox(props);
    cmbRecogModule->setObjectName("cmbRecogModule");
    for (const char* t : dkf::RecogModuleNames) cmbRecogModule->addItem(Q(t));
    cmbRecogType = new QComboBox(props);
    cmbRecogType->setObjectName("cmbRecogType");
    for (const char* t : dkf::RecogTypeNames) cmbRecogType->addItem(Q(t));
    LabelArea = new QLabel(props);
    LabelArea->setObjectName("LabelArea");
    grid->addWidget(new QLabel(Q("类型"), props), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(Q("长度"), props), 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(CheckBox1, 2, 1);
    grid->addWidget(new QLabel(Q("识别"), props), 3, 0);
    grid->addWidget(cmbRecogModule, 3, 1);
    grid->addWidget(cmbRecogType, 4, 1);
    grid->addWidget(LabelArea, 5, 0, 1, 2);
    lv->addWidget(props);
    auto* saveClose = new QHBoxLayout;
    QPushButton* ok = Button("btn_OK", "保存", left);
    QPushButton* close = Button("SpeedButton1", "关闭", left);
    saveClose->addStretch(1);
    saveClose->addWidget(ok);
    saveClose->addWidget(close);
    lv->addLayout(saveClose);
    connect(ok, &QPushButton::clicked, this, [this] { btn_OKClick(); });
    // close() gets to reject() through QDialog's close event. If reject() leaves the dialog
    // visible, as it does during a scan, the close is ignored.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });

    // One edit can change what other cells and controls show, for example whether the length
    // applies, so the whole row and all properties are read again from the model.
    auto afterEdit = [this] {
        FillRow(model_.Selected());
        ShowFieldProperties();
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this, afterEdit](int i) {
        if (FLoading) return;
        model_.SetType(i);
        afterEdit();
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this, afterEdit](int v) {
        // An emptied box is input in progress, not a length; the model keeps its last value.
        if (FLoading || SpinEdit1->text().isEmpty()) return;
        model_.SetLength(v);
        afterEdit();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this, afterEdit](bool on) {
        if (FLoading) return;
        model_.SetRequired(on);
        afterEdit();
    });
    connect(cmbRecogModule, &QComboBox::currentIndexChanged, this, [this, afterEdit](int i) {
        if (FLoading) return;
        model_.SetModule(i);
        // A module has now been chosen, so the list may show it. This comes before afterEdit,
        // whose FillRow consults the set.
        if (model_.Selected() >= 0) moduleUnset_.erase(model_.Rows()[model_.Selected()].InName);
        afterEdit();
    });
    connect(cmbRecogType, &QComboBox::currentIndexChanged, this, [this, afterEdit](int i) {
        if (FLoading) return;
        model_.SetSymbology(i);
        afterEdit();
    });

    // Right: the template image and its commands.
    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    struct Cmd {
        const char* name;
        const char* text;
        void (TFormFieldDef::*run)();
    };
    const Cmd viewCmds[] = {
        {"btn_scan", "扫描", &TFormFieldDef::btn_scanClick},
        {"btn_import", "导入", &TFormFieldDef::btn_importClick},
        {"btn_zoomin", "放大", &TFormFieldDef::btn_zoominClick},
        {"btn_zoomout", "缩小", &TFormFieldDef::btn_zoomoutClick},
        {"btn_RotateLeft", "左转90度", &TFormFieldDef::btn_RotateLeftClick},
        {"btn_RotateRight", "右转90度", &TFormFieldDef::btn_RotateRightClick},
    };
    for (const Cmd& c : viewCmds) {
        QPushButton* b = Button(c.name, c.text, right);
        // The member pointer is captured by value because the command table is gone once the
        // constructor returns.
        connect(b, &QPushButton::clicked, this, [this, run = c.run] { (this->*run)(); });
        bar->addWidget(b);
    }
    scanButton_ = findChild<QPushButton*>("btn_scan");
    bar->addStretch(1);
    rv->addLayout(bar);
    ImgView1 = new viewer::ImageView(right);
    ImgView1->setObjectName("ImgView1");
    ImgView1->SetSelectionRect(true);
    ImgView1->viewport()->setCursor(Qt::PointingHandCursor);
    ImgView1->setMouseTracking(true);
    // Without tracking, move events come only while a mouse button is held, and the cursor would
    // not follow the area's edges.
    ImgView1->viewport()->setMouseTracking(true);
    rv->addWidget(ImgView1, 1);
    connect(ImgView1, &viewer::ImageView::SelectionDrawn, this, &TFormFieldDef::ImgView1SelectionDrawn);
    // The areas are painted over the page after each draw of the view and are not part of the
    // image.
    connect(ImgView1, &viewer::ImageView::AfterDraw, this, [this](QPainter* p) { PaintAreas(*p); });
    connect(ImgView1, &viewer::ImageView::MouseMoved, this,
            [this](QMouseEvent* e) { ImgView1->viewport()->setCursor(CursorAt(e->position().toPoint())); });
    connect(ImgView1, &viewer::ImageView::KeyDown, this, [this](QKeyEvent* e) {
        const int sel = model_.Selected();
        // Delete is taken only when the selected field has an area to remove; otherwise the event
        // is not accepted here.
        if (e->key() == Qt::Key_Delete && sel != dkf::FieldDesignerModel::kNone && model_.Rows()[sel].HasArea()) {
            btn_DeleteRectClick();
            e->accept();
        } else if ((e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) && template_.Dib()) {
            e->key() == Qt::Key_PageDown ? btn_zoominClick() : btn_zoomoutClick();
            e->accept();  // consumed even at the zoom's ends
        }
    });

    PopupView = new QMenu(this);
    const std::pair<const char*, std::function<void()>> viewItems[] = {
        {"扫描", [this] { btn_scanClick(); }},
        {"导入", [this] { btn_importClick(); }},
        {"删除字段区域", [this] { btn_DeleteRectClick(); }},
        {"放大", [this] { btn_zoominClick(); }},
        {"缩小", [this] { btn_zoomoutClick(); }},
        {"左转90度", [this] { btn_RotateLeftClick(); }},
        {"右转90度", [this] { btn_RotateRightClick(); }},
    };
    for (const auto& [text, run] : viewItems) connect(PopupView->addAction(Q(text)), &QAction::triggered, this, run);
    ImgView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImgView1, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // The menu's import and rotate items have no disabled state of their own, so the whole
        // menu is held back while a scan runs.
        if (!scanning_) PopupView->popup(ImgView1->mapToGlobal(at));
    });

    split->addWidget(left);
    split->addWidget(right);
    // Extra width goes to the image side when the dialog grows.
    split->setStretchFactor(1, 1);
    split->setSizes({360, 540});
}

// Members are destroyed after this body and child widgets later still, so the view and the
// template both exist here. Without this step the view would outlive the page it points to.
TFormFieldDef::~TFormFieldDef() {
    // The view lets go of the template page before the page is freed.
    ImgView1->setHDIB(nullptr);
}

// Creates the list, its handlers and its context menu. Two signals carry user actions to the
// model: a changed current item selects a field, and a changed caption renames one.
void TFormFieldDef::BuildList(QWidget* parent) {
    ListView1 = new QTreeWidget(parent);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(5);
    ListView1->setHeaderLabels({Q("字段名称"), Q("类型"), Q("长度"), Q("必填"), Q("内容")});
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 and "重命名" start it
    // Lets eventFilter see F2 and Delete before the tree handles them.
    ListView1->installEventFilter(this);
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Code that moves the current item itself sets FLoading and does the follow-up work on its
        // own.
        if (FLoading) return;
        model_.Select(item ? ListView1->indexOfTopLevelItem(item) : dkf::FieldDesignerModel::kNone);
        ShowFieldProperties();
        ImgView1->viewport()->update();
    });
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // This signal also comes for every setText in FillRow and for other columns; only a
        // caption typed by the user may reach Rename.
        if (FLoading || column != kColCaption) return;
        const int row = ListView1->indexOfTopLevelItem(item);
        model_.Rename(row, item->text(kColCaption).toStdString());
        FillRow(row);  // a refused caption shows the old one again
        ImgView1->viewport()->update();
    });
    PopupList = new QMenu(this);
    const std::pair<const char*, std::function<void()>> listItems[] = {
        {"添加", [this] { btn_AddInsertFieldClick(false); }},
        {"插入", [this] { btn_AddInsertFieldClick(true); }},
        {"重命名", [this] { btn_RenameClick(); }},
        {"删除", [this] { btn_DeleteFieldClick(); }},
    };
    for (const auto& [text, run] : listItems) connect(PopupList->addAction(Q(text)), &QAction::triggered, this, run);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { PopupList->popup(ListView1->viewport()->mapToGlobal(at)); });
}

// The order matters: the model supplies the rows, the list is built from them, and the selection
// comes last because it needs both the list items and the template view.
void TFormFieldDef::FormShow() {
    setWindowTitle(Q("定制索引字段") + "-" + Q(FTypeName));
    model_.Show();
    FillList();
    template_.Load();
    ShowTemplate();
    SelectRow(model_.Rows().empty() ? dkf::FieldDesignerModel::kNone : 0);
}

// Creates empty items first, then fills them. Clearing and adding items can move the current item,
// so FLoading is held to keep the model's selection untouched. The list has lost its own selection
// afterwards, and callers follow with SelectRow.
void TFormFieldDef::FillList() {
    FLoading = true;
    ListView1->clear();
    for (size_t i = 0; i < model_.Rows().size(); ++i) {
        auto* item = new QTreeWidgetItem(ListView1);
        // The first row lacks the editable flag, so its caption cannot be changed in place.
        item->setFlags(i == 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
    FLoading = false;
    for (int i = 0; i < static_cast<int>(model_.Rows().size()); ++i) FillRow(i);
}

// Rewrites one row from the model. A row without a list item is ignored, which covers an edit with
// nothing selected. Module numbers other than 0 and 1 leave the module cell empty instead of
// indexing the name table.
void TFormFieldDef::FillRow(int row) {
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    if (!item) return;
    const archive::FieldRecord& f = model_.Rows()[row];
    // The old value is restored at the end, so a caller that already holds the guard keeps it.
    const bool was = FLoading;
    FLoading = true;
    item->setText(kColCaption, Q(f.OutName));
    item->setText(kColType, Q(model_.TypeText(row)));
    item->setText(kColLength, Q(model_.LengthText(row)));
    item->setText(kColRequired, Q(model_.RequiredText(row)));
    // A field added here shows no module until one is chosen.
    item->setText(kColModule, f.RecogModule >= 0 && f.RecogModule < 2 && !moduleUnset_.count(f.InName)
                                  ? Q(dkf::RecogModuleNames[f.RecogModule])
                                  : QString());
    FLoading = was;
}

// Selects in the model and the list together. The list's own handler is muted by FLoading, so the
// properties and the view are refreshed here. A negative row clears the selection. The guard ends
// as false, whatever it was before, so do not call this while holding it.
void TFormFieldDef::SelectRow(int row) {
    model_.Select(row);
    FLoading = true;
    ListView1->setCurrentItem(row >= 0 ? ListView1->topLevelItem(row) : nullptr);
    FLoading = false;
    ShowFieldProperties();
    ImgView1->viewport()->update();
}

// Copies the selected field into the controls, then lets the model decide which of them apply.
// With no selection every control is hidden and no row is read.
void TFormFieldDef::ShowFieldProperties() {
    const int row = model_.Selected();
    QWidget* controls[] = {ComboBox1, SpinEdit1, CheckBox1, cmbRecogModule, cmbRecogType, LabelArea};
    if (row == dkf::FieldDesignerModel::kNone) {
        for (QWidget* w : controls) w->hide();
        return;
    }
    const archive::FieldRecord& f = model_.Rows()[row];
    // Setting the controls emits the same signals as a user's edit; without the guard each would
    // write back to the model halfway through the load.
    FLoading = true;
    ComboBox1->setCurrentIndex(f.FieldType);
    SpinEdit1->setValue(f.FieldLength);
    // Only the value 1 counts as required.
    CheckBox1->setChecked(f.IsRequired == 1);
    cmbRecogModule->setCurrentIndex(f.RecogModule);
    cmbRecogType->setCurrentIndex(f.RecogType);
    LabelArea->setText(Q(dkf::AreaLabel(f)));
    FLoading = false;
    ComboBox1->show();
    CheckBox1->show();
    LabelArea->show();
    SpinEdit1->setVisible(model_.LengthVisible(row));
    cmbRecogModule->setVisible(model_.ModuleVisible(row));
    cmbRecogType->setVisible(model_.SymbologyVisible(row));
    // Only type, length and required are greyed out by this rule; the recognition combos are
    // governed by visibility alone.
    for (QWidget* w :
         {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(CheckBox1)})
        w->setEnabled(model_.PropertiesEnabled(row));
}

// ---- List commands ---------------------------------------------------------------------

void TFormFieldDef::btn_AddInsertFieldClick(bool insert) {
    const int at = model_.AddField(insert);
    // Remembered by inner name, not by row, because later inserts and deletions shift the row
    // numbers.
    moduleUnset_.insert(model_.Rows()[at].InName);
    FillList();
    SelectRow(at);
    // Editing starts last: rebuilding the list would destroy the item together with its open
    // editor.
    ListView1->editItem(ListView1->topLevelItem(at), kColCaption);
}

// Only opens the in-place editor. The new caption reaches the model through the list's itemChanged
// handler.
void TFormFieldDef::btn_RenameClick() {
    const int row = model_.Selected();
    if (row == dkf::FieldDesignerModel::kNone || !model_.CanRename(row)) return;
    ListView1->editItem(ListView1->topLevelItem(row), kColCaption);
}

void TFormFieldDef::btn_DeleteFieldClick() {
    const int row = model_.Selected();
    if (row == dkf::FieldDesignerModel::kNone || !model_.DeleteField(row)) return;
    FillList();
    // The model has already settled which row is selected after the deletion; the list follows it.
    SelectRow(model_.Selected());
}

bool TFormFieldDef::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ListView1 && e->type() == QEvent::KeyPress) {  // the in-place editor takes its own keys
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_F2) {
            btn_RenameClick();
            // Returning true consumes the key, so the tree does not act on it as well.
            return true;
        }
        if (key == Qt::Key_Delete) {
            btn_DeleteFieldClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- Areas ----------------------------------------------------------------------------------

void TFormFieldDef::ImgView1SelectionDrawn(int left, int top, int right, int bottom) {
    // The template's size goes along with the rectangle, both in image pixels. When the model
    // declines, the properties stay as they are, but the drawn rectangle is still cleared below.
    if (model_.DrawArea(left, top, right, bottom, template_.Width(), template_.Height())) {
        ShowFieldProperties();
    }
    // The drawn rectangle is only input. An accepted area is shown by PaintAreas from then on, and
    // selection mode is set again for the next one.
    ImgView1->ClearSelection();
    ImgView1->SetSelectionRect(true);
    ImgView1->viewport()->update();
}

void TFormFieldDef::btn_DeleteRectClick() {
    if (model_.DeleteArea()) ShowFieldProperties();
    ImgView1->viewport()->update();
}

// Built anew on each call, since zoom, scrolling and resizing change it at any moment. Do not keep
// the result across events.
dkf::ViewMapping TFormFieldDef::Mapping() const {
    dkf::ViewMapping m;
    m.imageWidth = ImgView1->ImageWidth();
    m.imageHeight = ImgView1->ImageHeight();
    m.scaleWidth = ImgView1->ImageScaleWidth();
    m.scaleHeight = ImgView1->ImageScaleHeight();
    m.clientWidth = ImgView1->viewport()->width();
    m.clientHeight = ImgView1->viewport()->height();
    m.scrollX = ImgView1->ScrollPositionX();
    m.scrollY = ImgView1->ScrollPositionY();
    return m;
}

// Without a page the view shows a hand, and without a selected field a cross. Otherwise the point
// is converted to image pixels and tested against the selected field's area only; the zoom is
// passed along with it.
Qt::CursorShape TFormFieldDef::CursorAt(QPoint at) const {
    if (!template_.Dib()) return Qt::PointingHandCursor;
    const int row = model_.Selected();
    if (row == dkf::FieldDesignerModel::kNone) return Qt::CrossCursor;
    const dkf::ViewMapping m = Mapping();
    switch (dkf::CursorAt(model_.Rows()[row], m.ToImageX(at.x()), m.ToImageY(at.y()), ImgView1->zoom())) {
        case dkf::AreaCursor::SizeHor:
            return Qt::SizeHorCursor;
        case dkf::AreaCursor::SizeVer:
            return Qt::SizeVerCursor;
        // Qt's FDiag shape runs from top left to bottom right, BDiag from top right to bottom
        // left.
        case dkf::AreaCursor::SizeNwSe:
            return Qt::SizeFDiagCursor;
        case dkf::AreaCursor::SizeNeSw:
            return Qt::SizeBDiagCursor;
        case dkf::AreaCursor::Cross:
            break;
    }
    return Qt::CrossCursor;
}

// Draws each field that has an area, in viewport pixels, with the selected one tinted and given
// corner marks. Nothing is drawn without a template page, even if fields have areas.
void TFormFieldDef::PaintAreas(QPainter& p) {
    if (model_.Rows().empty() || !template_.Dib()) return;
    const dkf::ViewMapping m = Mapping();
    p.save();
    for (int i = 0; i < static_cast<int>(model_.Rows().size()); ++i) {
        const archive::FieldRecord& f = model_.Rows()[i];
        if (!f.HasArea()) continue;
        // The right and bottom edges are exclusive while QRect's corner points are inclusive,
        // hence the minus 1. Edges mapped to x 10 and 50 give a rectangle covering 10 to 49, which
        // is 40 pixels wide.
        const QRect r(QPoint(m.ToViewX(f.FLeft), m.ToViewY(f.FTop)),
                      QPoint(m.ToViewX(f.FRight) - 1, m.ToViewY(f.FBottom) - 1));
        const bool selected = i == model_.Selected();
        if (selected) {
            // Blue combined by XOR: the page stays readable under the tint.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(r, QColor(0, 0, 255));
            // Back to normal drawing, or the outline and the caption would be combined with the
            // page too.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setPen(QPen(selected ? Qt::red : Qt::green, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // Each mark is a 4 by 4 square around its corner: a corner at (100, 80) fills x 98 to 101
        // and y 78 to 81.
        if (selected)
            for (QPoint c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                p.fillRect(QRect(c.x() - 2, c.y() - 2, 4, 4), Qt::red);
        const QString caption = Q(f.OutName);
        const QFontMetrics fm = p.fontMetrics();
        // The caption goes above the area if there is room, otherwise just inside it. A top of 40
        // puts it at 24; a top of 10 would give -6, so it goes to 12.
        int y = r.top() - 16;
        if (y < 0) y = r.top() + 2;
        const QRect textRect(r.left() + 2, y, fm.horizontalAdvance(caption), fm.height());
        p.fillRect(textRect, selected ? QColor(0, 0, 255) : QColor(128, 128, 128));
        p.setPen(Qt::white);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, caption);
    }
    p.restore();
}

// ---- Template image --------------------------------------------------------------------------

void TFormFieldDef::ShowTemplate() {
    // Also called with no page, which leaves the view empty. The cursor set next holds until a
    // mouse move asks CursorAt.
    ImgView1->setHDIB(template_.Dib());
    ImgView1->viewport()->setCursor(template_.Dib() ? Qt::CrossCursor : Qt::PointingHandCursor);
    ImgView1->viewport()->update();
}

// Does nothing without a picker or when the choice is cancelled. After a failed import the error
// is reported and whatever page the template holds is shown again.
void TFormFieldDef::btn_importClick() {
    if (!services_.pickImageFile) return;
    const std::string file = services_.pickImageFile(kImageFilter);
    if (file.empty()) return;
    std::string error;
    ImgView1->setHDIB(nullptr);  // the page shown may be replaced
    if (!template_.Import(file, error)) services_.ui->Error(error);
    ShowTemplate();
}

// Starts a scan, or stops the one running. The second case arises because the event loop runs
// inside acquireSinglePage, so another click enters this method while the first call is still
// waiting.
void TFormFieldDef::btn_scanClick() {
    if (scanning_) {  // the button reads "停止扫描" meanwhile
        if (services_.stopSinglePage) services_.stopSinglePage();
        return;
    }
    if (!services_.acquireSinglePage) return;
    ShowScanning(true);
    DibHandle page = services_.acquireSinglePage();
    // Must come before the closing branch: reject() would otherwise see a running scan and
    // postpone the close again.
    ShowScanning(false);
    if (closeAfterScan_) {
        // Closed while the page came: the scan goes with the designer.
        closeAfterScan_ = false;
        // This path never hands the page to the template, so it is freed here.
        if (page) GlobalFree(page);
        reject();
        return;
    }
    if (!page) return;  // nothing scanned: nothing changes
    std::string error;
    ImgView1->setHDIB(nullptr);
    if (!template_.TakeScan(page, error)) services_.ui->Error(error);
    ShowTemplate();
}

// Rotates the template page by the given degrees, negative for left. The view is detached first
// because the page it shows may be replaced, and ShowTemplate attaches the current one whether or
// not the turn succeeded.
void TFormFieldDef::Turn(int degrees) {
    if (!template_.Dib()) return;
    std::string error;
    ImgView1->setHDIB(nullptr);
    if (!template_.Turn(degrees, error)) services_.ui->Error(error);
    ShowTemplate();
}

// The next step is worked out from the view's current zoom; without a page the zoom is left alone.
void TFormFieldDef::btn_zoominClick() {
    if (template_.Dib()) ImgView1->setZoom(dkf::ZoomIn(ImgView1->zoom()));
}

void TFormFieldDef::btn_zoomoutClick() {
    if (template_.Dib()) ImgView1->setZoom(dkf::ZoomOut(ImgView1->zoom()));
}

// ---- Save and close ----------------------------------------------------------------------------

void TFormFieldDef::btn_OKClick() {
    // The list is rebuilt only when Save reports true. The selection is set again in both cases,
    // which also brings the property controls back in line with the model.
    if (model_.Save(template_.Width(), template_.Height())) FillList();
    SelectRow(model_.Selected());
}

// scanning_ decides what the scan button, Escape, closing and the view's context menu do. The scan
// button stays enabled because it is now the stop button, and zooming stays available.
void TFormFieldDef::ShowScanning(bool on) {
    scanning_ = on;
    if (scanButton_) {
        scanButton_->setText(Q(on ? "停止扫描" : "扫描"));
        scanButton_->setToolTip(on ? Q("停止扫描 (Esc)") : QString());
    }
    // They would replace the template the scan is about to write.
    for (const char* name : {"btn_import", "btn_RotateLeft", "btn_RotateRight"})
        if (auto* b = findChild<QPushButton*>(name)) b->setEnabled(!on);
}

// QDialog turns Escape into reject(), which during a scan would close the designer afterwards.
// Here the key only asks the device to stop, and the dialog stays open.
void TFormFieldDef::keyPressEvent(QKeyEvent* e) {
    if (scanning_ && e->key() == Qt::Key_Escape) {
        if (services_.stopSinglePage) services_.stopSinglePage();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The close box, "关闭" and Escape all end here.
void TFormFieldDef::reject() {
    if (scanning_) {
        // The scan's loop runs inside this dialog's: the scan ends first,
        // within the device's bound, and the designer closes after it.
        closeAfterScan_ = true;
        // Only asks for the scan to be left. The dialog stays up until acquireSinglePage returns,
        // and btn_scanClick then calls reject() again with scanning_ cleared.
        if (services_.leaveSinglePage) services_.leaveSinglePage();
        return;
    }
    // The model deals with unsaved edits while the dialog is still open; the dialog closes
    // afterwards whatever the outcome.
    model_.Close();
    QDialog::reject();
}

}  // namespace docketeer::workspace::fields
