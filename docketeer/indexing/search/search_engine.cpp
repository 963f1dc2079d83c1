/*
 * Turns keywords or per-field values into a parameterised SQLite condition, counts the matching
 * archive files per folder or per type, and builds the query that lists the files behind one
 * count. Counting and listing both go through BuildWhere, so the list agrees with the count only
 * if both get the same condition. Counting tries one statement over the folders of a type and
 * falls back to one statement per folder when that throws. Names of folders that failed stay in
 * the engine until the next search. The closing functions use no database: they find terms in a
 * cell's text and turn them into pixel ranges.
 */
#include "docketeer/indexing/search/search_engine.h"

#include <algorithm>
#include <map>

namespace docketeer::search {

namespace {

// Inner names are made by the designer; anything else never reaches SQL.
bool IsColumnName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    // The unsigned type matters: isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    // The name is put into SQL unquoted, and an unquoted identifier cannot begin with a digit.
    return !std::isdigit(static_cast<unsigned char>(name[0]));
}

// LIKE pattern matching `text` anywhere, literally.
std::string Contains(const std::string& text) {
    std::string p = "%";
    for (char c : text) {
        // Wildcards and the backslash itself get a backslash, so "50%_a" becomes "%50\%\_a%".
        // SQLite's LIKE has no default escape character, so each use of the pattern needs the
        // ESCAPE clause that BuildWhere adds.
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> SplitKeywords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed. Trim removes tabs
    // and line ends only at the two ends; inside the text just the space cuts, so a tab between
    // two letters stays part of the word.
    for (char c : Trim(text) + " ") {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

SearchCondition AdvancedCondition(const archive::FieldList& fields, const std::vector<std::string>& values) {
    SearchCondition c;
    c.mode = SearchCondition::Mode::Advanced;
    // Values pair with fields by position, and the shorter list sets the end. Blank values add no
    // term, so an editor left empty gives a condition without terms, which matches every file.
    for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        std::string v = Trim(values[i]);
        if (!v.empty()) c.terms.push_back({fields[i].InName, fields[i].OutName, v});
    }
    return c;
}

Where BuildWhere(const SearchCondition& condition, const archive::FieldList& fields) {
    Where w;
    // Stores the pattern and returns its placeholder. The number is taken after the push because
    // SQLite counts parameters from 1: the first call gives "?1", the second "?2".
    auto param = [&](const std::string& text) {
        w.params.push_back(database::Param(Contains(text)));
        return "?" + std::to_string(w.params.size());
    };
    if (condition.mode == SearchCondition::Mode::Advanced) {
        // The constant lets each term begin with " And " and keeps the clause valid when no term
        // follows.
        w.sql = "(1=1";
        for (const auto& t : condition.terms) {
            if (!IsColumnName(t.inName)) continue;
            w.sql += " And I." + t.inName + " LIKE " + param(t.value) + " ESCAPE '\\'";
        }
        w.sql += ")";
        // Without parameters the clause tests no INFO column, so SearchType may count from the
        // folder tables alone.
        w.everything = w.params.empty();
        return w;
    }
    if (condition.words.empty()) {
        w.sql = "(1=1)";
        w.everything = true;
        return w;
    }
    std::vector<std::string> columns;
    for (const auto& f : fields)
        if (!f.IsFileName() && IsColumnName(f.InName)) columns.push_back(f.InName);
    // With no column to test, the loops below would write empty parentheses, which is not valid
    // SQL.
    if (columns.empty()) {
        w.sql = "(1=0)";
        return w;
    }
    w.sql = "(";
    for (size_t i = 0; i < condition.words.size(); ++i) {
        if (i) w.sql += " And ";
        // One parameter serves a word in all columns. Words a and b over columns X and Y give,
        // leaving out ESCAPE, "((I.X LIKE ?1 Or I.Y LIKE ?1) And (I.X LIKE ?2 Or I.Y LIKE ?2))",
        // so the words may occur in different fields.
        const std::string mark = param(condition.words[i]);
        w.sql += "(";
        for (size_t j = 0; j < columns.size(); ++j) {
            if (j) w.sql += " Or ";
            w.sql += "I." + columns[j] + " LIKE " + mark + " ESCAPE '\\'";
        }
        w.sql += ")";
    }
    w.sql += ")";
    return w;
}

namespace {

// SQLite takes at most 500 selects in one compound statement; longer unions
// are nested as compounds of compounds, so a type may have any number of
// folders.
std::string UnionAll(const std::vector<std::string>& selects) {
    constexpr size_t kMaxTerms = 400;
    std::string sql;
    if (selects.size() <= kMaxTerms) {
        for (const std::string& s : selects) sql += (sql.empty() ? "" : " Union All ") + s;
        return sql;
    }
    std::vector<std::string> groups;
    // 1000 selects become groups of 400, 400 and 200, then a union of three. Each group is wrapped
    // in "Select * From (...)" because SQLite does not accept a bare parenthesised select as a
    // member of a compound. An empty list gives empty text, which callers must handle.
    for (size_t i = 0; i < selects.size(); i += kMaxTerms) {
        const size_t end = std::min(selects.size(), i + kMaxTerms);
        groups.push_back("Select * From (" + UnionAll({selects.begin() + i, selects.begin() + end}) + ")");
    }
    return UnionAll(groups);
}

}  // namespace

SearchEngine::SearchEngine(archive::Catalog& catalog) : catalog_(catalog) {}

void SearchEngine::EnsureInfoIndex(int32_t typeId) {
    // Hits are joined to their files by folder and file id. An archive made
    // before the index existed, or whose table was rebuilt by a field change,
    // gets it here; a read-only archive is searched without it.
    const std::string info = archive::Catalog::InfoTable(typeId);
    try {
        // Both join columns are in the index, folder first, matching the lookups in SearchType and
        // FolderSelect. A DbError is swallowed because the index affects only speed, not results.
        catalog_.Connection().Execute("Create Index If Not Exists " + info + "_FILE On " + info + "(BATCHID, IMAGEID)");
    } catch (const database::DbError&) {
    }
}

archive::FieldList SearchEngine::Fields(int32_t typeId) {
    archive::FieldList fields;
    catalog_.LoadFieldDefs(typeId, fields, false);
    return fields;
}

std::vector<archive::TreeNode*> SearchEngine::Folders(int32_t typeId) const {
    std::vector<archive::TreeNode*> folders;
    archive::TreeNode* root = catalog_.Tree().Root();
    if (archive::TreeNode* type = catalog_.FindChildById(root, typeId))
        for (int i = 0; i < type->Count(); ++i) folders.push_back(type->Item(i));
    return folders;
}

std::string SearchEngine::FolderSelect(int32_t typeId, int32_t folderId, const archive::FieldList&,
                                       const std::string& columns, const Where& where) const {
    // The folder's file table decides which files exist; INFO is joined, so
    // a file never indexed is still found by a search without words.
    return "Select " + columns + " From " + archive::Catalog::FolderTable(typeId, folderId) + " As F Left Join " +
           archive::Catalog::InfoTable(typeId) + " As I On I.BATCHID=" + std::to_string(folderId) +
           " And I.IMAGEID=F.IMAGEID Where " + where.sql;
}

std::vector<HitRow> SearchEngine::SearchType(int32_t typeId, const SearchCondition& condition, int32_t folderId) {
    skipped_.clear();
    std::vector<HitRow> rows;
    const archive::FieldList fields = Fields(typeId);
    const Where where = BuildWhere(condition, fields);
    std::vector<archive::TreeNode*> folders;
    for (archive::TreeNode* folder : Folders(typeId))
        if (folderId == -1 || folder->Data()->Id == folderId) folders.push_back(folder);
    // The union below needs at least one select, or "From ()" would be left.
    if (folders.empty()) return rows;
    // One statement for the whole type. A search without words counts the
    // folders' file tables, so files never indexed are found too. Otherwise
    // only indexed files can match: INFO is scanned once with the condition
    // and each hit checked against its folder's file table by key, so a row
    // left behind by a deleted file is not counted.
    const std::string info = archive::Catalog::InfoTable(typeId);
    EnsureInfoIndex(typeId);
    std::vector<std::string> selects;
    for (archive::TreeNode* folder : folders) {
        const int32_t id = folder->Data()->Id;
        // The folder id is selected as a constant so that rows from different folder tables can be
        // told apart after the union.
        selects.push_back("Select " + std::to_string(id) + " As BATCHID, IMAGEID From " +
                          archive::Catalog::FolderTable(typeId, id));
    }
    const std::string files = UnionAll(selects);
    // The first form leaves out the clause, which is consistent with the parameters because they
    // are empty whenever everything is set.
    const std::string sql = where.everything
                                ? "Select F.BATCHID, Count(*) From (" + files + ") As F Group By F.BATCHID"
                                : "Select I.BATCHID, Count(*) From " + info + " As I Where " + where.sql +
                                      " And Exists(Select 1 From (" + files +
                                      ") As F Where F.BATCHID=I.BATCHID And F.IMAGEID=I.IMAGEID) Group By I.BATCHID";
    std::map<int32_t, int64_t> counts;
    // One unreadable folder table fails the whole union. Counts read before the failure are
    // dropped, as the fallback builds its own rows.
    try {
        database::Query q(catalog_.Connection());
        q.Open(sql, where.params);
        for (; !q.Eof(); q.Next()) counts[static_cast<int32_t>(q.Fields(0).AsInteger())] = q.Fields(1).AsInteger();
    } catch (const std::exception&) {
        // A folder whose table cannot be read: each on its own, so the others are still counted.
        return SearchFolderByFolder(typeId, folders, fields, where);
    }
    // Walking the folders rather than the map keeps the rows in tree order. Folders without hits
    // have no group and get no row.
    for (archive::TreeNode* folder : folders) {
        auto it = counts.find(folder->Data()->Id);
        if (it != counts.end() && it->second > 0)
            rows.push_back({folder->Text(), it->second, typeId, folder->Data()->Id});
    }
    return rows;
}

std::vector<HitRow> SearchEngine::SearchFolderByFolder(int32_t typeId, const std::vector<archive::TreeNode*>& folders,
                                                       const archive::FieldList& fields, const Where& where) {
    std::vector<HitRow> rows;
    for (archive::TreeNode* folder : folders) {
        const int32_t id = folder->Data()->Id;
        try {
            database::Query q(catalog_.Connection());
            // Each folder runs as a statement of its own, so the same parameter list fits every
            // time.
            q.Open(FolderSelect(typeId, id, fields, "Count(*)", where), where.params);
            int64_t count = q.Eof() ? 0 : q.Fields(0).AsInteger();
            if (count > 0) rows.push_back({folder->Text(), count, typeId, id});
        } catch (const std::exception&) {
            skipped_.push_back(folder->Text());
        }
    }
    return rows;
}

std::vector<HitRow> SearchEngine::SearchAll(const SearchCondition& condition) {
    std::vector<HitRow> rows;
    // SearchType clears skipped_ on each call, so names are gathered here and stored once after
    // the last type.
    std::vector<std::string> skipped;
    withoutFields_.clear();
    archive::TreeNode* root = catalog_.Tree().Root();
    for (int i = 0; i < root->Count(); ++i) {
        archive::TreeNode* type = root->Item(i);
        const int32_t typeId = type->Data()->Id;
        const archive::FieldList fields = Fields(typeId);
        // An advanced condition carries no words, so it does not pass over types here.
        if (!condition.words.empty() && fields.empty()) {
            withoutFields_.push_back(type->Text());
            continue;
        }
        int64_t count = 0;
        for (const HitRow& r : SearchType(typeId, condition)) count += r.count;
        for (const std::string& s : skipped_) skipped.push_back(type->Text() + "/" + s);
        // Folder counts of 3 and 4 make one row of 7; the -1 makes HitQuery list all folders of
        // the type.
        if (count > 0) rows.push_back({type->Text(), count, typeId, -1});
    }
    skipped_ = skipped;
    return rows;
}

RowQuery SearchEngine::HitQuery(const HitRow& row, const SearchCondition& condition) {
    RowQuery rq;
    const archive::FieldList fields = Fields(row.typeId);
    const Where where = BuildWhere(condition, fields);
    // The id comes from F because I.IMAGEID is null for a file never indexed.
    std::string columns = "F.IMAGEID As IMAGEID";
    rq.titles = {"APPID", "BATCHID", "IMAGEID"};
    for (const auto& f : fields) {
        // Column and title are skipped together, which keeps the titles aligned with the selected
        // columns.
        if (!IsColumnName(f.InName)) continue;
        columns += ", I." + f.InName;
        rq.titles.push_back(f.OutName);
    }
    EnsureInfoIndex(row.typeId);
    std::vector<std::string> selects;
    for (archive::TreeNode* folder : Folders(row.typeId)) {
        const int32_t id = folder->Data()->Id;
        if (row.folderId != -1 && id != row.folderId) continue;
        selects.push_back(FolderSelect(
            row.typeId, id, fields,
            std::to_string(row.typeId) + " As APPID, " + std::to_string(id) + " As BATCHID, " + columns, where));
    }
    rq.sql = UnionAll(selects);
    if (rq.sql.empty()) rq.sql = "Select 0 Where 0";
    rq.params = where.params;  // numbered parameters are shared by every branch
    return rq;
}

std::vector<std::pair<size_t, size_t>> HitSpans(const std::string& text, const std::vector<std::string>& terms) {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t i = 0;
    while (i < text.size()) {
        size_t hit = 0;
        // The first matching term in list order wins, not the longest: "ab" before "abc" marks two
        // bytes of "abcd". Empty terms are passed over because they compare equal everywhere and
        // would end the loop with no length, hiding later terms.
        for (const std::string& t : terms)
            if (!t.empty() && text.compare(i, t.size(), t) == 0) {
                hit = t.size();
                break;
            }
        if (hit) {
            spans.push_back({i, hit});
            // Jumping past the hit keeps spans from overlapping: "aa" in "aaa" gives only (0, 2).
            i += hit;
        } else {
            ++i;
        }
    }
    return spans;
}

std::vector<std::pair<int, int>> UnderlineExtents(const std::string& text,
                                                  const std::vector<std::pair<size_t, size_t>>& spans,
                                                  bool rightAligned, int cellLeft, int cellRight,
                                                  const std::function<int(const std::string&)>& widthOf) {
    std::vector<std::pair<int, int>> out;
    const int x0 = rightAligned ? cellRight - 2 - widthOf(text) : cellLeft + 2;
    for (const auto& [start, length] : spans) {
        // A start beyond the text would make substr throw. Skipped spans leave no entry, so the
        // result can be shorter than spans.
        if (start >= text.size()) continue;
        const int before = widthOf(text.substr(0, start));
        const int width = widthOf(text.substr(start, length));
        // Clamping requires cellLeft <= cellRight. For a left-aligned cell from 100 to 160, with
        // 20 pixels before a span 50 wide, the ends are 122 and 171, the latter cut to 160. A span
        // wholly outside collapses to one edge pixel.
        const int a = std::clamp(x0 + before, cellLeft, cellRight);
        const int b = std::clamp(x0 + before + width - 1, cellLeft, cellRight);
        out.push_back({a, b});
    }
    return out;
}

}  // namespace docketeer::search
