// TFormSearch: the search panel. Its input panel (keywords, the advanced
// editor, the hit list per folder or per type) shows in the scan panel's
// sheet "查询"; the form itself ("查询结果") is a dock holding the read-only
// grid of a hit row's files, docked at the bottom of the page area and
// docking back only there. The rules live in search::SearchEngine.
#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <vector>

#include "docketeer/indexing/search/search_engine.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::workspace::fields {

/// A row query's files, read-only, fetched in pages as the view scrolls to
/// them. No statement stays open between fetches, so the archive can be
/// changed while the grid shows.
class HitGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFetchRows = 200;

    explicit HitGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    /// Shows the query's rows; `rightAligned` per column (numeric fields).
    /// A query that cannot run leaves the grid empty.
    void Open(database::Connection& connection, search::RowQuery query, std::vector<bool> rightAligned);
    void Close();
    bool IsOpen() const { return connection_ != nullptr; }
    /// Why the last read failed (the database's own words), empty when it did not.
    const std::string& Error() const { return error_; }
    /// APPID, BATCHID and IMAGEID of a row.
    std::array<int32_t, 3> Ids(int row) const;
    const std::vector<std::string>& Titles() const { return query_.titles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    /// Up to kFetchRows rows from `rows_.size()` on; false when the query failed.
    bool ReadPage(std::vector<std::vector<std::string>>& out, std::vector<std::array<int32_t, 3>>& ids);

    database::Connection* connection_ = nullptr;
    search::RowQuery query_;
    std::vector<bool> rightAligned_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::array<int32_t, 3>> ids_;
    bool atEnd_ = true;
    std::string error_;
};

struct SearchServices {
    archive::TImageManager* archive = nullptr;
    /// The tree's selected node (null for none) and selecting one.
    std::function<archive::TreeNode*()> selectedNode;
    std::function<void(archive::TreeNode*)> selectNode;
    /// The main window's page area: a dock site for the result form is put
    /// around it. Null: the result form floats.
    QWidget* pageArea = nullptr;
    /// The refused-key beep; QApplication::beep when unset.
    std::function<void()> beep;
    /// Where a grid that cannot be read is reported.
    common::MessageSink* ui = nullptr;
};

class TFormSearch : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kResultHeight = 168;
    static constexpr int kMaxColumnWidth = 300;

    explicit TFormSearch(SearchServices services);
    ~TFormSearch() override;

    /// The panel the main window puts on the sheet "查询"; freed with the form.
    QWidget* ContentPanel() const { return PanelSearch; }

    QPointer<QWidget> PanelSearch;
    QWidget* Panel3 = nullptr;  ///< the keyword bar
    QLineEdit* EdtKeyword = nullptr;
    QPushButton* btn_mhsearch = nullptr;
    QPushButton* btn_gotokp = nullptr;
    QTableWidget* ValueListEditor1 = nullptr;
    QWidget* Panel2 = nullptr;  ///< the advanced editor's buttons
    QPushButton* btn_kpsearch = nullptr;
    QPushButton* btn_backtomh = nullptr;
    QPushButton* btn_research = nullptr;
    QGroupBox* GroupResult = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* LabelSkipped = nullptr;
    QTableView* DBGrid1 = nullptr;
    HitGridModel* Grid = nullptr;
    /// The dock site around the page area; null without one.
    QPointer<QMainWindow> PanelResult;

    void TabShow();
    void BeforeClose() {}
    /// Follows the tree selection: the shown type's fields and the buttons.
    void RefreshSearchFields(archive::TreeNode* node);
    /// The designer closed: the fields are loaded again.
    void ForceReload(archive::TreeNode* node);

    void btn_mhsearchClick();
    void btn_kpsearchClick();
    void btn_gotokpClick();
    void btn_backtomhClick();
    void btn_researchClick();
    /// Fills the hit list for the current condition, over every type or the loaded one.
    void RunSearch(bool allTypes);
    /// The grid shows the hits of hit-list row `row` (-1: none).
    void LoadGrid(int row);
    /// Selects the tree node of the grid row's file; nothing when it is gone.
    void GoToHit(int gridRow);

    int32_t FAppId = -1;
    const archive::FieldList& FFields() const { return fields_; }
    const search::SearchCondition& Condition() const { return condition_; }
    const std::vector<search::HitRow>& Hits() const { return hits_; }
    /// The underline extents the grid draws in a cell.
    std::vector<std::pair<int, int>> HitMarks(const QModelIndex& index, const QRect& cell,
                                              const QFontMetrics& fm) const;

private:
    void BuildPanel();
    void Refresh(archive::TreeNode* node, bool force);
    void FillEditor();
    void PlaceInPageArea();
    void ShowResults();

    SearchServices services_;
    search::SearchEngine engine_;
    archive::FieldList fields_;
    search::SearchCondition condition_;
    std::vector<search::HitRow> hits_;
    std::vector<std::string> gridInNames_;  ///< per grid column, "" for the ids
    bool editing_ = false;
};

}  // namespace docketeer::workspace::fields
