/*
 * Wraps an SQLite database in a Connection that runs statements and a Query that walks through
 * result rows. Statements given to Execute pass through TranslateJet first, and changing a
 * column's type becomes a rebuild of the table; Query::Open hands its text to SQLite untranslated.
 * Each row is copied into Field values, which convert between text and numbers on request.
 * Failures surface as DbError, and multi-step changes run inside savepoints so that they take
 * effect whole or not at all.
 */
#include "docketeer/store/database/connection.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "docketeer/store/database/jet_sql.h"

namespace docketeer::database {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Folds ASCII letters only; other bytes, such as those of UTF-8 characters, must match exactly.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string FormatReal(double d) {
    // The shortest text that reads back as the same value, like a number
    // field shown by the original engine ("12", "1.5").
    char buf[40];
    // 0.1 reads back correctly at 15 digits, while the sum 0.1 + 0.2 needs 17 and gives
    // "0.30000000000000004". 17 digits are enough for every finite double.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

void Bind(sqlite3_stmt* st, const Params& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1, so params[0] fills ?1.
        int idx = static_cast<int>(i + 1);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Text is bound with SQLITE_TRANSIENT, which makes SQLite take its own copy, so
                // the caller's strings need not outlive the statement.
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    sqlite3_bind_null(st, idx);
                else if constexpr (std::is_same_v<T, int64_t>)
                    sqlite3_bind_int64(st, idx, v);
                else if constexpr (std::is_same_v<T, double>)
                    sqlite3_bind_double(st, idx, v);
                else
                    sqlite3_bind_text(st, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            },
            params[i]);
    }
}

// Finalizes the statement on every way out, including when Fail throws.
struct StmtGuard {
    sqlite3_stmt* st;
    ~StmtGuard() { sqlite3_finalize(st); }
};

}  // namespace

// ---- Field -----------------------------------------------------------------

std::string Field::AsString() const {
    switch (kind_) {
        case Kind::Null:
            return "";
        case Kind::Integer:
            return std::to_string(int_);
        case Kind::Real:
            return FormatReal(real_);
        case Kind::Text:
            return text_;
    }
    return "";
}

std::string Field::AsTrimmed() const {
    // Only text is trimmed, and only of trailing spaces; tabs and line breaks stay.
    if (kind_ != Kind::Text) return AsString();
    size_t e = text_.size();
    while (e > 0 && text_[e - 1] == ' ') --e;
    return text_.substr(0, e);
}

int64_t Field::AsInteger() const {
    switch (kind_) {
        case Kind::Integer:
            return int_;
        case Kind::Real:
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            return static_cast<int64_t>(std::llround(real_));
        case Kind::Text: {
            char* end = nullptr;
            long long v = std::strtoll(text_.c_str(), &end, 10);
            // Leading digits are enough: "12abc" gives 12. Text that does not start with a number
            // gives 0.
            return end == text_.c_str() ? 0 : v;
        }
        case Kind::Null:
            break;
    }
    return 0;
}

double Field::AsFloat() const {
    switch (kind_) {
        case Kind::Integer:
            return static_cast<double>(int_);
        case Kind::Real:
            return real_;
        case Kind::Text:
            return std::strtod(text_.c_str(), nullptr);
        case Kind::Null:
            break;
    }
    return 0;
}

// ---- Connection ------------------------------------------------------------

Connection::Connection() = default;
Connection::~Connection() { Close(); }

// Always throws. The message is SQLite's latest on this connection, so call it before anything
// else uses the handle.
void Connection::Fail(const std::string& what) {
    throw DbError(what + ": " + (db_ ? sqlite3_errmsg(db_) : "not connected"));
}

void Connection::Open(const std::string& path) {
    // An object that is already open can be opened again; if the new open fails, it is left
    // closed.
    Close();
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing file is an error and does not become a new, empty
    // database.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. It holds the error text, so
        // the text is copied before the handle is closed.
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DbError("cannot open " + path + ": " + msg);
    }
    db_ = db;
    path_ = path;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // Reading the schema proves the file is a database.
    try {
        // With foreign keys enforced, the DROP TABLE in AlterColumn would first delete the table's
        // rows and could affect the tables that refer to it.
        Execute("PRAGMA foreign_keys=OFF");
        Query q(*this);
        q.Open("SELECT count(*) FROM sqlite_master");
    } catch (const DbError&) {
        Close();
        throw;
    }
}

void Connection::CreateEmpty(const std::string& path) {
    // Checking first keeps the removal further down from hitting a database that was already
    // there.
    if (std::filesystem::exists(path)) throw DbError("database exists: " + path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // An empty file is a valid empty database; writing the header makes it
    // recognisable at once.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version=0; VACUUM;", nullptr, nullptr, nullptr);
    // The text has to be copied before the close, which ends the life of the handle it comes from.
    std::string msg = rc == SQLITE_OK ? "" : (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw DbError("cannot create " + path + ": " + msg);
    }
}

void Connection::Close() {
    if (!db_) return;
    // The v2 close waits for statements that are still open, so a Query that outlives this call
    // can still finalize its own.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    inTransaction_ = false;
}

sqlite3_stmt* Connection::Prepare(const std::string& sql) {
    if (!db_) throw DbError("database not connected");
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) Fail(sql);
    // SQLite returns no statement, and no error, for text that is blank or only a comment.
    if (!st) throw DbError("empty statement");
    // SQLite compiles just the first statement and points `tail` at the rest. Blanks and
    // semicolons may follow; anything else is refused, since it would otherwise be skipped
    // silently.
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
            sqlite3_finalize(st);
            throw DbError("one statement at a time: " + sql);
        }
    return st;
}

int64_t Connection::RunPrepared(const std::string& sql, const Params& params) {
    StmtGuard g{Prepare(sql)};
    Bind(g.st, params);
    int rc;
    while ((rc = sqlite3_step(g.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(sql);
    // SQLite updates this count for INSERT, UPDATE and DELETE only; after other statements it
    // still holds the earlier number.
    return sqlite3_changes64(db_);
}

int64_t Connection::Execute(const std::string& sql, const Params& params) {
    JetStatement st = TranslateJet(sql);
    // SQLite cannot change a column's type in place, so this case goes to the table rebuild.
    if (st.kind == JetStatement::Kind::AlterColumn) {
        AlterColumn(st.table, st.columns.front().name, sql);
        return 0;
    }
    // The usual case: one translated statement, and the only one that receives the parameters.
    if (st.sqlite.size() == 1) return RunPrepared(st.sqlite.front(), params);
    // Several columns in one ADD: all or none.
    RunPrepared("SAVEPOINT jet_add", {});
    try {
        for (const std::string& s : st.sqlite) RunPrepared(s, {});
    } catch (...) {
        // Rolling back to a savepoint leaves it open, so the RELEASE is needed to end it. A
        // savepoint, unlike BEGIN, also works inside a transaction the caller has already opened.
        RunPrepared("ROLLBACK TO jet_add", {});
        RunPrepared("RELEASE jet_add", {});
        throw;
    }
    RunPrepared("RELEASE jet_add", {});
    return 0;
}

// Builds a second table with the changed column, copies the rows over, drops the old table and
// gives the new one its name.
void Connection::AlterColumn(const std::string& table, const std::string& column, const std::string& sql) {
    JetColumn changed = TranslateJet(sql).columns.front();
    // The stored spelling of the table name, so TableExists keeps finding it.
    std::string stored;
    {
        // The block ends this query, which stops at its first row, before the table is dropped
        // further down.
        Query q(*this);
        q.Open("SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", {table});
        if (q.Eof()) throw DbError("no table " + table);
        stored = q.Fields(0).AsString();
    }
    std::vector<JetColumn> cols;
    bool found = false;
    {
        Query q(*this);
        q.Open("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", {stored});
        for (; !q.Eof(); q.Next()) {
            std::string name = q.Fields(0).AsString();
            if (EqualsNoCase(name, column)) {
                // Takes the new type but keeps the stored spelling of the name and the column's
                // place in the primary key.
                JetColumn c = changed;
                c.name = name;
                c.primaryKey = q.Fields(3).AsInteger() != 0;
                cols.push_back(c);
                found = true;
            } else {
                cols.push_back(ColumnFromDeclared(name, q.Fields(1).AsString(), q.Fields(2).AsInteger() != 0,
                                                  q.Fields(3).AsInteger() != 0));
            }
        }
    }
    if (!found) throw DbError("no column " + column + " in " + table);

    std::string tmp = stored + "__rebuild";
    std::string defs, names, values;
    for (const JetColumn& c : cols) {
        std::string q = QuoteIdent(c.name);
        defs += (defs.empty() ? "" : ", ") + SqliteColumnDef(c);
        names += (names.empty() ? "" : ", ") + q;
        // An empty text is no number: it becomes an empty (NULL) number field.
        bool number = c.type == JetType::Integer || c.type == JetType::Double;
        // Only the changed column is wrapped: turning "n" into a number beside "a" selects "a",
        // NULLIF("n", '').
        std::string v = (number && EqualsNoCase(c.name, column)) ? "NULLIF(" + q + ", '')" : q;
        values += (values.empty() ? "" : ", ") + v;
    }
    // The new column's constraints are the conversion check: a value that does
    // not fit fails the copy and the savepoint restores the table.
    RunPrepared("SAVEPOINT jet_alter", {});
    try {
        RunPrepared("CREATE TABLE " + QuoteIdent(tmp) + "(" + defs + ")", {});
        RunPrepared(
            "INSERT INTO " + QuoteIdent(tmp) + "(" + names + ") SELECT " + values + " FROM " + QuoteIdent(stored), {});
        // The old table must go first, because the rename needs its name to be free.
        RunPrepared("DROP TABLE " + QuoteIdent(stored), {});
        RunPrepared("ALTER TABLE " + QuoteIdent(tmp) + " RENAME TO " + QuoteIdent(stored), {});
    } catch (...) {
        RunPrepared("ROLLBACK TO jet_alter", {});
        RunPrepared("RELEASE jet_alter", {});
        throw;
    }
    RunPrepared("RELEASE jet_alter", {});
}

void Connection::BeginTrans() {
    if (inTransaction_) throw DbError("transaction already open");
    // IMMEDIATE takes the write lock at once, so another writer is met here, after waiting up to
    // the busy timeout, and not halfway through the work.
    RunPrepared("BEGIN IMMEDIATE", {});
    inTransaction_ = true;
}

void Connection::CommitTrans() {
    if (!inTransaction_) throw DbError("no transaction");
    // If the commit throws, the flag stays set and the caller can still roll back.
    RunPrepared("COMMIT", {});
    inTransaction_ = false;
}

void Connection::RollbackTrans() {
    if (!inTransaction_) throw DbError("no transaction");
    inTransaction_ = false;
    // After some errors, such as a full disk, SQLite may have rolled back by itself. Autocommit is
    // then on again, and a ROLLBACK would fail.
    if (db_ && !sqlite3_get_autocommit(db_)) RunPrepared("ROLLBACK", {});
}

bool Connection::TableExists(const std::string& name) {
    Query q(*this);
    // The spelling must match exactly, unlike the lookup in AlterColumn.
    q.Open("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE BINARY", {name});
    return !q.Eof();
}

std::vector<std::string> Connection::Columns(const std::string& table) {
    std::vector<std::string> out;
    Query q(*this);
    // An unknown table gives an empty list, not an error.
    q.Open("SELECT name FROM pragma_table_info(?1)", {table});
    for (; !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
    return out;
}

// ---- Query -----------------------------------------------------------------

void Query::SetSQL(const std::string& sql) {
    Close();
    sql_ = sql;
    // Parameters belong to the statement before, so they have to be set after the SQL.
    params_.clear();
}

void Query::Open(const std::string& sql, const Params& params) {
    SetSQL(sql);
    params_ = params;
    Open();
}

// Ends with the first Step, so the first row is already current, or Eof is true for an empty
// result. Loops therefore test Eof before they call Next.
void Query::Open() {
    Close();
    stmt_ = c_->Prepare(sql_);
    Bind(stmt_, params_);
    int n = sqlite3_column_count(stmt_);
    names_.clear();
    // The names are copied so that fields can still be looked up once the statement has been
    // released.
    for (int i = 0; i < n; ++i) names_.push_back(sqlite3_column_name(stmt_, i));
    eof_ = false;
    Step();
}

void Query::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        int n = static_cast<int>(names_.size());
        row_.resize(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER:
                    row_[i] = Field(Field::Kind::Integer, sqlite3_column_int64(stmt_, i), 0, {});
                    break;
                case SQLITE_FLOAT:
                    row_[i] = Field(Field::Kind::Real, 0, sqlite3_column_double(stmt_, i), {});
                    break;
                case SQLITE_NULL:
                    row_[i] = Field();
                    break;
                default: {
                    // In place: the field's buffer is reused row after row.
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                    // The byte count is asked for after the text, because it then describes the
                    // converted text. Passing the length keeps any zero bytes inside it.
                    row_[i].SetText(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
                }
            }
        }
        return;
    }
    // Copied before the finalize below, while it still belongs to this failure.
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(c_->db_);
    // Release the statement at the end so it holds no lock (a DROP TABLE on
    // a table still being read would fail).
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
    // Past the last row every field reads as null, not as a leftover of the row before.
    row_.assign(names_.size(), Field());
    if (rc != SQLITE_DONE) throw DbError(sql_ + ": " + err);
}

void Query::Next() {
    if (eof_) return;
    Step();
}

int64_t Query::ExecSQL() {
    // Releases a result this query may still be reading, so that it cannot block the statement
    // about to run.
    Close();
    return c_->Execute(sql_, params_);
}

void Query::Close() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
}

const Field& Query::FieldByName(const std::string& name) const {
    // If two columns share a name, the first one is returned.
    for (size_t i = 0; i < names_.size(); ++i)
        if (EqualsNoCase(names_[i], name)) {
            if (row_.size() != names_.size()) throw DbError("no current row");
            return row_[i];
        }
    throw DbError("no field " + name + " in " + sql_);
}

// Doubles each single quote, so it's becomes 'it''s'.
std::string QuoteSql(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

// Cuts blanks and control characters from both ends. The unsigned comparison keeps UTF-8 bytes,
// which may be negative as plain char, from being cut as well.
std::string TrimControl(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

}  // namespace docketeer::database
