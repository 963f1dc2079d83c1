/*
 * Searches the archive by keyword or by field values and shows the result in two stages: a list of
 * types or folders with their counts, then a grid with the rows of the selected entry, read from
 * the database page by page. A click handler builds condition_, RunSearch turns it into hits_,
 * LoadGrid opens the grid on one of these, and GoToHit selects the file in the tree. condition_
 * outlives the search because the grid's query and the red underlines both need it. The list shows
 * hits_ in order, so the two must be changed together. fields_, editing_ and FAppId follow the
 * tree and feed the field editor.
 */
#include "docketeer/workspace/fields/search_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include "docketeer/workspace/fields/value_editor.h"

namespace docketeer::workspace::fields {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// KindOf casts the archive's node kind straight to this, so the numbers must stay equal to those
// of archive::NodeKind. None stands for a null node.
enum class Kind { None = 0, Type = 1, Folder = 2, File = 3 };
Kind KindOf(archive::TreeNode* node) { return node ? static_cast<Kind>(archive::NodeKind(node)) : Kind::None; }

// Draws the grid's cells, then the red underline of each hit in them.
class HitDelegate : public QStyledItemDelegate {
public:
    HitDelegate(const TFormSearch& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        const auto marks = form_.HitMarks(index, option.rect, option.fontMetrics);
        if (marks.empty()) return;
        // The view paints its cells with one painter, so the red pen must not leak into the next
        // cell.
        p->save();
        p->setPen(QPen(Qt::red, 1));
        const int y = option.rect.bottom() - 2;
        for (const auto& [x0, x1] : marks) p->drawLine(x0, y, x1, y);
        p->restore();
    }

private:
    const TFormSearch& form_;
};
}  // namespace

// ---- The grid -----------------------------------------------------------------------------

void HitGridModel::Open(database::Connection& connection, search::RowQuery query, std::vector<bool> rightAligned) {
    // Clearing and the first read both lie inside the reset, so the view sees just the finished
    // page. On failure the grid ends up empty and the caller finds the reason in Error().
    beginResetModel();
    connection_ = &connection;
    query_ = std::move(query);
    rightAligned_ = std::move(rightAligned);
    rows_.clear();
    ids_.clear();
    atEnd_ = false;
    error_.clear();
    // ReadPage takes its offset from rows_.size() before it appends, so rows_ can itself be the
    // target here: it is empty and the offset is 0. Rows read before a failure are dropped below.
    if (!ReadPage(rows_, ids_)) {
        rows_.clear();
        ids_.clear();
        atEnd_ = true;
    }
    endResetModel();
}

void HitGridModel::Close() {
    beginResetModel();
    connection_ = nullptr;
    query_ = {};
    rows_.clear();
    ids_.clear();
    atEnd_ = true;
    endResetModel();
}

bool HitGridModel::ReadPage(std::vector<std::vector<std::string>>& out, std::vector<std::array<int32_t, 3>>& ids) {
    // Declared outside the try so that the handler can cut the statement from the front of the
    // error text.
    std::string statement;
    try {
        database::Query q(*connection_);
        // The search query becomes a subquery, and the rows already held give the offset: with a
        // page size of 100 and 200 rows loaded, this asks for Limit 100 Offset 200. The pages fit
        // together only if the inner query returns its rows in the same order each time.
        statement = "Select * From (" + query_.sql + ") Limit " + std::to_string(kFetchRows) + " Offset " +
                    std::to_string(rows_.size());
        q.Open(statement, query_.params);
        int read = 0;
        for (; !q.Eof(); q.Next(), ++read) {
            std::vector<std::string> row;
            for (int c = 0; c < q.FieldCount(); ++c) row.push_back(q.Fields(c).AsTrimmed());
            // The query must deliver the type, folder and file ids as its first three columns, in
            // this order. They also stay in the row, so that its columns line up with the titles.
            ids.push_back({static_cast<int32_t>(q.Fields(0).AsInteger()), static_cast<int32_t>(q.Fields(1).AsInteger()),
                           static_cast<int32_t>(q.Fields(2).AsInteger())});
            out.push_back(std::move(row));
        }
        // A short page marks the end. With a page size of 100 and exactly 200 hits, the second
        // page is full, so a third read returns 0 rows and sets the flag.
        if (read < kFetchRows) atEnd_ = true;
        return true;
    } catch (const std::exception& e) {
        // The database's words without the statement in front of them.
        const std::string what = e.what();
        error_ = what.starts_with(statement + ": ") ? what.substr(statement.size() + 2) : what;
        // Stops the view from asking for the same failing page again and again.
        atEnd_ = true;
        return false;
    }
}

std::array<int32_t, 3> HitGridModel::Ids(int row) const {
    // Three zeros stand for a row out of range.
    return row >= 0 && row < static_cast<int>(ids_.size()) ? ids_[row] : std::array<int32_t, 3>{0, 0, 0};
}

int HitGridModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HitGridModel::columnCount(const QModelIndex& parent) const {
    // The width comes from the titles and not from the rows, so data() has to cope with a row that
    // is shorter.
    return parent.isValid() ? 0 : static_cast<int>(query_.titles.size());
}

QVariant HitGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto& row = rows_[index.row()];
    if (role == Qt::DisplayRole)
        return index.column() < static_cast<int>(row.size()) ? Q(row[index.column()]) : QString();
    if (role == Qt::TextAlignmentRole) {
        const bool right = index.column() < static_cast<int>(rightAligned_.size()) && rightAligned_[index.column()];
        return QVariant::fromValue(
            Qt::Alignment(right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

QVariant HitGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section < static_cast<int>(query_.titles.size()) ? Q(query_.titles[section]) : QVariant();
}

bool HitGridModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && connection_ && !atEnd_; }

void HitGridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<std::vector<std::string>> more;
    std::vector<std::array<int32_t, 3>> ids;
    // The page is read into local lists first, because beginInsertRows needs the count before
    // rows_ changes. With 200 rows held and 50 read it announces 200 to 249. A failure here leaves
    // the rows already shown in place.
    if (!ReadPage(more, ids) || more.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (auto& r : more) rows_.push_back(std::move(r));
    for (auto& i : ids) ids_.push_back(i);
    endInsertRows();
}

// ---- The form ------------------------------------------------------------------------------

TFormSearch::TFormSearch(SearchServices services)
    : services_(std::move(services)), engine_(services_.archive->Archive()) {
    setObjectName("FormSearch");
    setWindowTitle(Q("查询结果"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    // BuildPanel passes services_.beep to the editor's delegate, so the default must be set before
    // that call.
    if (!services_.beep) services_.beep = [] { QApplication::beep(); };

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid = new HitGridModel(DBGrid1);
    DBGrid1->setModel(Grid);
    DBGrid1->setItemDelegate(new HitDelegate(*this, DBGrid1));
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
        if (now.isValid()) GoToHit(now.row());
    });
    // A click on the row that is already current changes no row, yet it should lead back to the
    // file when the tree has moved on since.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& at) { GoToHit(at.row()); });
    setWidget(DBGrid1);

    BuildPanel();
    PlaceInPageArea();
    hide();
}

TFormSearch::~TFormSearch() {
    // The panel may live in another window's sheet; it goes with the form.
    delete PanelSearch.data();
}

// The panel holds two pages that differ only in what is visible. The keyword page is Panel3 with
// GroupResult; the field page is ValueListEditor1 with Panel2. It starts on the keyword page, and
// the button handlers below switch by showing and hiding these four.
void TFormSearch::BuildPanel() {
    PanelSearch = new QWidget(this);
    PanelSearch->setObjectName("PanelSearch");
    auto* v = new QVBoxLayout(PanelSearch);
    v->setContentsMargins(2, 2, 2, 2);

    Panel3 = new QWidget(PanelSearch);
    auto* bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(0, 0, 0, 0);
    EdtKeyword = new QLineEdit(Q("查询关键字"), Panel3);
    EdtKeyword->setObjectName("EdtKeyword");
    btn_mhsearch = new QPushButton(Q("查询"), Panel3);
    btn_mhsearch->setObjectName("btn_mhsearch");
    btn_gotokp = new QPushButton(Q("高级"), Panel3);
    btn_gotokp->setObjectName("btn_gotokp");
    bar->addWidget(EdtKeyword, 1);
    bar->addWidget(btn_mhsearch);
    bar->addWidget(btn_gotokp);
    v->addWidget(Panel3);

    ValueListEditor1 = new QTableWidget(0, 2, PanelSearch);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({Q("字段"), Q("内容")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setColumnWidth(0, 81);
    ValueListEditor1->setColumnWidth(1, 151);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The pointer leads into fields_, which Refresh clears and reloads, so it must not be kept
    // beyond that. Without a loaded type there is no field to edit and the answer is null.
    ValueListEditor1->setItemDelegateForColumn(
        1, new FieldValueDelegate(
               [this](int row) {
                   return editing_ && row >= 0 && row < static_cast<int>(fields_.size()) ? &fields_[row] : nullptr;
               },
               services_.beep, ValueListEditor1));
    ValueListEditor1->hide();
    v->addWidget(ValueListEditor1, 1);

    Panel2 = new QWidget(PanelSearch);
    auto* kp = new QHBoxLayout(Panel2);
    kp->setContentsMargins(0, 0, 0, 0);
    btn_kpsearch = new QPushButton(Q("查询"), Panel2);
    btn_kpsearch->setObjectName("btn_kpsearch");
    btn_backtomh = new QPushButton(Q("返回"), Panel2);
    btn_backtomh->setObjectName("btn_backtomh");
    btn_research = new QPushButton(Q("重新查询"), Panel2);
    btn_research->setObjectName("btn_research");
    btn_research->hide();
    kp->addWidget(btn_kpsearch);
    kp->addWidget(btn_backtomh);
    kp->addWidget(btn_research);
    Panel2->hide();
    v->addWidget(Panel2);

    GroupResult = new QGroupBox(Q("查询结果"), PanelSearch);
    auto* g = new QVBoxLayout(GroupResult);
    ListView1 = new QTreeWidget(GroupResult);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({Q("文件夹"), Q("数量")});
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->addWidget(ListView1);
    LabelSkipped = new QLabel(GroupResult);
    LabelSkipped->setObjectName("LabelSkipped");
    LabelSkipped->setWordWrap(true);
    LabelSkipped->hide();
    g->addWidget(LabelSkipped);
    v->addWidget(GroupResult, 1);

    connect(btn_mhsearch, &QPushButton::clicked, this, [this] { btn_mhsearchClick(); });
    connect(btn_kpsearch, &QPushButton::clicked, this, [this] { btn_kpsearchClick(); });
    connect(btn_gotokp, &QPushButton::clicked, this, [this] { btn_gotokpClick(); });
    connect(btn_backtomh, &QPushButton::clicked, this, [this] { btn_backtomhClick(); });
    connect(btn_research, &QPushButton::clicked, this, [this] { btn_researchClick(); });
    connect(EdtKeyword, &QLineEdit::returnPressed, this, [this] {
        // Return in the line edit does not pass through the button, so its disabled state has to
        // be tested here.
        if (btn_mhsearch->isEnabled()) btn_mhsearchClick();
    });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item's position is its index in hits_. No current item gives -1, which makes
        // LoadGrid close the grid.
        LoadGrid(item ? ListView1->indexOfTopLevelItem(item) : -1);
        if (item && isHidden()) show();
    });
    // Clicking the current item again fires no change, so this is what brings back a result form
    // the user has closed.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] {
        if (isHidden()) show();
    });
}

// The result form docks below the pages: a dock site takes the page area's
// place in its splitter and holds it in the middle.
void TFormSearch::PlaceInPageArea() {
    QWidget* area = services_.pageArea;
    auto* splitter = area ? qobject_cast<QSplitter*>(area->parentWidget()) : nullptr;
    // Without a page area inside a splitter there is nothing to dock to, so the form floats on its
    // own.
    if (!splitter) {
        setFloating(true);
        return;
    }
    // Both must be read before the splitter changes. With the area at index 1 and sizes 200 and
    // 600, the insert puts PanelResult at 1 and pushes the area to 2; setCentralWidget then takes
    // the area out, two children remain, and the old sizes fit again.
    const QList<int> sizes = splitter->sizes();
    const int at = splitter->indexOf(area);
    PanelResult = new QMainWindow;
    PanelResult->setObjectName("PanelResult");
    // A QMainWindow is a separate window by default; this flag lets it sit in the splitter as an
    // ordinary child.
    PanelResult->setWindowFlags(Qt::Widget);
    PanelResult->setDockOptions(QMainWindow::AnimatedDocks);
    PanelResult->setSizePolicy(area->sizePolicy());
    splitter->insertWidget(at, PanelResult);
    PanelResult->setCentralWidget(area);  // takes the page area out of the splitter
    splitter->setSizes(sizes);
    PanelResult->addDockWidget(Qt::BottomDockWidgetArea, this);
    PanelResult->resizeDocks({this}, {kResultHeight}, Qt::Vertical);
}

void TFormSearch::ShowResults() {
    // A form that is already open keeps the height the user gave it; the default height is applied
    // just when it appears docked.
    if (!isHidden()) return;
    show();
    if (PanelResult && !isFloating()) PanelResult->resizeDocks({this}, {kResultHeight}, Qt::Vertical);
}

// ---- Fields follow the tree ----------------------------------------------------------------

void TFormSearch::TabShow() { Refresh(services_.selectedNode ? services_.selectedNode() : nullptr, true); }

// Without force, a hidden panel keeps its old fields; TabShow catches up when the sheet is opened.
void TFormSearch::RefreshSearchFields(archive::TreeNode* node) { Refresh(node, false); }

void TFormSearch::ForceReload(archive::TreeNode* node) {
    // No longer matches the shown type, so Refresh loads the definitions even if the type is the
    // same.
    FAppId = -1;
    Refresh(node, true);
}

void TFormSearch::Refresh(archive::TreeNode* node, bool force) {
    const Kind kind = KindOf(node);
    if (force || (PanelSearch && PanelSearch->isVisible())) {
        const int32_t typeId = services_.archive->Shown().FCurTypeID;
        // Moving between nodes of one type leaves the editor alone, so values typed there survive.
        // The node gives only its kind; the type id is the one the archive is showing.
        if (kind != Kind::None && typeId != FAppId) {
            FAppId = typeId;
            fields_.clear();
            services_.archive->LoadFieldDefs(typeId, fields_, false);
            editing_ = true;
            FillEditor();
        } else if (kind == Kind::None) {
            FAppId = -1;
            fields_.clear();
            editing_ = false;
            FillEditor();
        }
    }
    // Set even when the fields were left as they are. Keyword search also works with nothing
    // selected, across all types, while a field search needs a type or folder to take its fields
    // from.
    btn_mhsearch->setEnabled(kind != Kind::File);
    btn_kpsearch->setEnabled(kind == Kind::Type || kind == Kind::Folder);
}

void TFormSearch::FillEditor() {
    // Going through zero rows discards the old items, so the values typed for the previous type do
    // not carry over.
    ValueListEditor1->setRowCount(0);
    ValueListEditor1->setRowCount(static_cast<int>(fields_.size()));
    for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
        auto* key = new QTableWidgetItem(Q(fields_[i].OutName));
        key->setFlags(Qt::ItemIsEnabled);
        ValueListEditor1->setItem(i, 0, key);
        auto* value = new QTableWidgetItem;
        value->setFlags(editing_ ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
        ValueListEditor1->setItem(i, 1, value);
    }
}

// ---- Searching -------------------------------------------------------------------------------

void TFormSearch::btn_mhsearchClick() {
    // Starts from an empty condition, so no terms of an earlier field search remain.
    condition_ = {};
    condition_.mode = search::SearchCondition::Mode::Keyword;
    condition_.words = search::SplitKeywords(EdtKeyword->text().toStdString());
    archive::TreeNode* node = services_.selectedNode ? services_.selectedNode() : nullptr;
    RunSearch(KindOf(node) == Kind::None);
}

void TFormSearch::btn_kpsearchClick() {
    // One entry per row, empty ones included, because a value is matched to its field by position
    // in fields_.
    std::vector<std::string> values;
    for (int i = 0; i < ValueListEditor1->rowCount(); ++i) {
        QTableWidgetItem* item = ValueListEditor1->item(i, 1);
        values.push_back(item ? item->text().toStdString() : std::string());
    }
    condition_ = search::AdvancedCondition(fields_, values);
    RunSearch(false);
    // The field page now shows results in place of the editor. With these two hidden, btn_research
    // is the way back to the editor.
    btn_kpsearch->hide();
    btn_backtomh->hide();
    btn_research->show();
    GroupResult->show();
    ValueListEditor1->hide();
}

void TFormSearch::RunSearch(bool allTypes) {
    // List, hits and grid are emptied together, before the new search, so no old row can point
    // into the new hits.
    ListView1->clear();
    hits_.clear();
    Grid->Close();
    if (allTypes) {
        ListView1->headerItem()->setText(0, Q("文件类型"));
        hits_ = engine_.SearchAll(condition_);
    } else {
        ListView1->headerItem()->setText(0, Q("文件夹"));
        archive::TreeNode* node = services_.selectedNode ? services_.selectedNode() : nullptr;
        // A selected folder narrows the search to itself; -1 means the whole type.
        const int32_t folder = KindOf(node) == Kind::Folder ? node->Data()->Id : -1;
        // Without a loaded type FAppId is -1, the engine is not asked and the result stays empty.
        if (FAppId > 0) hits_ = engine_.SearchType(FAppId, condition_, folder);
    }
    // Types or folders that could not be searched are named, not silently dropped.
    // Types without index fields are named apart: nothing failed there.
    auto joined = [](const std::vector<std::string>& names) {
        // Puts the separator between names only: A and B become "A、B", a single name stays as it
        // is.
        std::string s;
        for (const std::string& n : names) s += (s.empty() ? "" : "、") + n;
        return s;
    };
    std::string note;
    if (!engine_.Skipped().empty()) note = "未能查询：" + joined(engine_.Skipped());
    if (!engine_.WithoutFields().empty())
        note += (note.empty() ? "" : "\n") + std::string("没有索引字段，不参与关键字查询：") +
                joined(engine_.WithoutFields());
    LabelSkipped->setText(Q(note));
    LabelSkipped->setVisible(!note.empty());
    for (const search::HitRow& r : hits_) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, Q(r.title));
        item->setText(1, QString::number(r.count));
    }
    // Has to come before the selection below. That fires currentItemChanged, whose handler would
    // show a hidden form without setting its height.
    ShowResults();
    // Selecting the first entry also fills the grid, through the same handler.
    if (!hits_.empty()) ListView1->setCurrentItem(ListView1->topLevelItem(0));
}

void TFormSearch::LoadGrid(int row) {
    if (row < 0 || row >= static_cast<int>(hits_.size())) {
        Grid->Close();
        return;
    }
    const search::HitRow& hit = hits_[row];
    search::RowQuery query = engine_.HitQuery(hit, condition_);
    // Numbers sit on the right, as the grid shows numeric fields.
    archive::FieldList fields;
    // Loaded by the hit's own type and not taken from fields_, since a search over all types finds
    // hits of types other than the one in the editor.
    services_.archive->LoadFieldDefs(hit.typeId, fields, false);
    std::vector<bool> right(query.titles.size(), false);
    for (size_t i = 0; i < 3 && i < right.size(); ++i) right[i] = true;
    gridInNames_.assign(query.titles.size(), std::string());
    // Field i sits in column i + 3, after the three ids: 5 fields make 8 titles, and field 0 is
    // column 3. If the counts differ, the names stay empty and the columns left-aligned, so
    // nothing is matched to the wrong field.
    if (fields.size() + 3 == query.titles.size())
        for (size_t i = 0; i < fields.size(); ++i) {
            right[i + 3] = fields[i].FieldType == archive::kFieldInteger || fields[i].FieldType == archive::kFieldReal;
            gridInNames_[i + 3] = fields[i].InName;
        }
    QSignalBlocker quiet(DBGrid1->selectionModel());  // opening does not go to a hit
    Grid->Open(services_.archive->Connection(), std::move(query), std::move(right));
    if (!Grid->Error().empty() && services_.ui) services_.ui->Error("查询结果无法读取：" + Grid->Error());
    // The id columns are hidden, not removed, so column numbers stay the same in rows, titles and
    // gridInNames_.
    for (int c = 0; c < Grid->columnCount(); ++c) DBGrid1->setColumnHidden(c, c < 3);
    DBGrid1->resizeColumnsToContents();
    for (int c = 3; c < Grid->columnCount(); ++c)
        if (DBGrid1->columnWidth(c) > kMaxColumnWidth) DBGrid1->setColumnWidth(c, kMaxColumnWidth);
}

void TFormSearch::GoToHit(int gridRow) {
    if (gridRow < 0 || gridRow >= Grid->rowCount()) return;
    const auto [appId, folderId, fileId] = Grid->Ids(gridRow);
    archive::TImageManager& m = *services_.archive;
    // Walks down from type to folder to file. If one level is not found, the rest is skipped and
    // the tree keeps its selection.
    archive::TreeNode* type = m.FindChildById(m.Tree().Root(), appId);
    archive::TreeNode* folder = type ? m.FindChildById(type, folderId) : nullptr;
    archive::TreeNode* file = folder ? m.FindChildById(folder, fileId) : nullptr;
    if (file && services_.selectNode) services_.selectNode(file);
}

std::vector<std::pair<int, int>> TFormSearch::HitMarks(const QModelIndex& index, const QRect& cell,
                                                       const QFontMetrics& fm) const {
    const std::string text = index.data(Qt::DisplayRole).toString().toStdString();
    if (text.empty()) return {};
    std::vector<std::string> terms;
    if (condition_.mode == search::SearchCondition::Mode::Keyword) {
        // Keywords are marked in whichever column they occur; a field search marks its values just
        // in the column of their own field.
        terms = condition_.words;
    } else {
        // By inner name: two fields may share a caption.
        if (index.column() >= static_cast<int>(gridInNames_.size())) return {};
        // The id columns have an empty entry in gridInNames_, so a term without an inner name
        // would match them; hence the first test. One field may add several terms.
        for (const auto& t : condition_.terms)
            if (!t.inName.empty() && t.inName == gridInNames_[index.column()]) terms.push_back(t.value);
    }
    if (terms.empty()) return {};
    // The underline must start from the same side as the text, so the alignment is asked from the
    // model that also aligns the cell.
    const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;
    // Widths are measured with the cell's own font metrics, and the resulting pairs are x
    // positions that HitDelegate draws without further shifting.
    return search::UnderlineExtents(text, search::HitSpans(text, terms), right, cell.left(), cell.right(),
                                    [&fm](const std::string& s) { return fm.horizontalAdvance(Q(s)); });
}

// ---- Page switching ----------------------------------------------------------------------------

void TFormSearch::btn_gotokpClick() {
    // Only the panel changes page; the hits and the grid stay, so going back shows the last result
    // again.
    Panel3->hide();
    GroupResult->hide();
    ValueListEditor1->show();
    Panel2->show();
}

void TFormSearch::btn_backtomhClick() {
    Panel3->show();
    GroupResult->show();
    ValueListEditor1->hide();
    Panel2->hide();
}

void TFormSearch::btn_researchClick() {
    // Undoes the switch made by btn_kpsearchClick. The editor's rows are not refilled, so the
    // values of the last search are there to be changed, while its results are thrown away.
    btn_research->hide();
    btn_kpsearch->show();
    btn_backtomh->show();
    ValueListEditor1->show();
    GroupResult->hide();
    ListView1->clear();
    hits_.clear();
    Grid->Close();
}

}  // namespace docketeer::workspace::fields
