// Finding archive files by their index values: keyword and advanced
// conditions, hit counts per folder (or per file type from the archive
// root), and the query that lists a row's hits. Words and values always
// travel as parameters and match literally ("%", "_" and quotes included);
// no field caption ever enters SQL: columns are selected by inner name and
// titled from the field list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/database/connection.h"

namespace docketeer::search {

/// The keyword box's words: cut at spaces, runs of spaces give no empty word.
std::vector<std::string> SplitKeywords(const std::string& text);

/// One condition: every word must occur in some field (keyword search), or
/// each (field, value) pair must occur in its field (advanced search).
struct SearchCondition {
    enum class Mode { Keyword, Advanced } mode = Mode::Keyword;
    std::vector<std::string> words;  ///< keyword mode
    struct Term {
        std::string inName;   ///< the field's inner name
        std::string caption;  ///< for marking hits in the grid
        std::string value;    ///< trimmed
    };
    std::vector<Term> terms;  ///< advanced mode: only fields with a value
};

/// The advanced editor's rows (values in field order) as a condition.
SearchCondition AdvancedCondition(const archive::FieldList& fields, const std::vector<std::string>& values);

/// SQL text and parameters of a WHERE clause over the INFO columns, with
/// "I." before each inner name. Empty keyword list: "(1=1)". A keyword
/// search over a type without fields matches nothing ("(1=0)").
struct Where {
    std::string sql;
    database::Params params;
    bool everything = false;  ///< no word and no value: every file, indexed or not
};
Where BuildWhere(const SearchCondition& condition, const archive::FieldList& fields);

/// A row of the hit list: folder (or type) name, hit count, and what lists its hits.
struct HitRow {
    std::string title;
    int64_t count = 0;
    int32_t typeId = 0;
    int32_t folderId = -1;  ///< -1: every folder of the type
};

/// Columns of a row's hit query: APPID, BATCHID, IMAGEID, then one per field.
struct RowQuery {
    std::string sql;
    database::Params params;
    std::vector<std::string> titles;  ///< grid titles, from the field captions
};

class SearchEngine {
public:
    explicit SearchEngine(archive::Catalog& catalog);

    /// Hits of one type, per folder (only `folderId` when it is not -1).
    std::vector<HitRow> SearchType(int32_t typeId, const SearchCondition& condition, int32_t folderId = -1);
    /// Hits per type over the whole archive; folders whose query fails are
    /// named in Skipped(), types a keyword search passes over for having no
    /// index fields in WithoutFields().
    std::vector<HitRow> SearchAll(const SearchCondition& condition);

    /// The query listing the hits of a row, for the grid.
    RowQuery HitQuery(const HitRow& row, const SearchCondition& condition);

    const std::vector<std::string>& Skipped() const { return skipped_; }
    const std::vector<std::string>& WithoutFields() const { return withoutFields_; }

private:
    archive::FieldList Fields(int32_t typeId);
    void EnsureInfoIndex(int32_t typeId);
    std::string FolderSelect(int32_t typeId, int32_t folderId, const archive::FieldList& fields,
                             const std::string& columns, const Where& where) const;
    std::vector<archive::TreeNode*> Folders(int32_t typeId) const;
    std::vector<HitRow> SearchFolderByFolder(int32_t typeId, const std::vector<archive::TreeNode*>& folders,
                                             const archive::FieldList& fields, const Where& where);

    archive::Catalog& catalog_;
    std::vector<std::string> skipped_;
    std::vector<std::string> withoutFields_;
};

/// Spans of `text` to underline for the grid: (start, length) in bytes.
/// Keyword mode: scanning from the start, where a word begins its extent is
/// taken and the scan goes on after it. Advanced mode: every occurrence of
/// `terms` left to right.
std::vector<std::pair<size_t, size_t>> HitSpans(const std::string& text, const std::vector<std::string>& terms);

/// Where the grid draws the underline of each span, as [x0, x1] pixel
/// pairs: from the text's start (cell left + 2, or for right-aligned cells
/// cell right - 2 - the whole text's width) plus the width of the text
/// before the span, to that plus the span's width - 1; both clamped to the
/// cell. `widthOf` measures a piece of text with the grid's font.
std::vector<std::pair<int, int>> UnderlineExtents(const std::string& text,
                                                  const std::vector<std::pair<size_t, size_t>>& spans,
                                                  bool rightAligned, int cellLeft, int cellRight,
                                                  const std::function<int(const std::string&)>& widthOf);

}  // namespace docketeer::search
