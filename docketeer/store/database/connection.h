// The archive database: one SQLite connection behind a small ADO-like layer.
// The statements of the archive are written for the Jet engine, so the layer
// keeps the Jet behaviour they rely on:
//  - CHAR(n), MEMO and name columns compare without regard to case (NOCASE);
//  - MEMO is stored as text ("007" stays "007");
//  - CHAR(n) refuses longer values and number columns refuse text that is
//    not a number (CHECK constraints written by the translation);
//  - "ALTER COLUMN" rebuilds the table, the constraints acting as the
//    conversion check, and "ADD COLUMN a t, b t" adds one column at a time;
//  - NULL reads as "" or 0.
// Errors are thrown as DbError; nothing is retried.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "docketeer/store/database/db_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace docketeer::database {

/// A statement parameter: NULL, integer, real or text (bound as ?1, ?2, ...).
using Param = std::variant<std::nullptr_t, int64_t, double, std::string>;
using Params = std::vector<Param>;

/// One value of the current row.
class Field {
public:
    enum class Kind { Null, Integer, Real, Text };
    Field() = default;
    Field(Kind k, int64_t i, double d, std::string s) : kind_(k), int_(i), real_(d), text_(std::move(s)) {}

    void SetText(const char* p, size_t n) {
        kind_ = Kind::Text;
        text_.assign(p, n);
    }

    bool IsNull() const { return kind_ == Kind::Null; }
    Kind GetKind() const { return kind_; }
    /// Text form: integers in decimal, reals in their shortest exact form, "" for NULL.
    std::string AsString() const;
    /// AsString without trailing blanks, the way character columns are read.
    std::string AsTrimmed() const;
    /// 0 for NULL and for text that is not a number.
    int64_t AsInteger() const;
    double AsFloat() const;

private:
    Kind kind_ = Kind::Null;
    int64_t int_ = 0;
    double real_ = 0;
    std::string text_;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Opens an existing database file (never creates one); a file that is
    /// not a database fails here, not at the first query.
    void Open(const std::string& path);
    /// Creates an empty database file at `path`; fails when it exists.
    static void CreateEmpty(const std::string& path);
    void Close();
    bool Connected() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }

    /// Runs one statement written for Jet; returns the number of rows changed.
    int64_t Execute(const std::string& sql, const Params& params = {});

    /// Transactions are not nested: BeginTrans inside one throws.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return inTransaction_; }

    /// A user table of exactly this name (case-sensitive).
    bool TableExists(const std::string& name);
    /// Column names of a table in their order (empty when there is none).
    std::vector<std::string> Columns(const std::string& table);

    sqlite3* Handle() const { return db_; }

private:
    friend class Query;
    sqlite3_stmt* Prepare(const std::string& sql);
    int64_t RunPrepared(const std::string& sql, const Params& params);
    void AlterColumn(const std::string& table, const std::string& column, const std::string& sql);
    [[noreturn]] void Fail(const std::string& what);

    sqlite3* db_ = nullptr;
    std::string path_;
    bool inTransaction_ = false;
};

/// Commits on Commit(), rolls back when it goes out of scope without one.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.BeginTrans(); }
    ~Transaction() {
        if (!done_) try {
                c_.RollbackTrans();
            } catch (...) {
            }
    }
    void Commit() {
        c_.CommitTrans();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

/// A forward-only query on a connection: SQL text, parameters, rows.
class Query {
public:
    explicit Query(Connection& c) : c_(&c) {}
    ~Query() { Close(); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    /// Sets the SQL text; closes the query and drops the parameters.
    void SetSQL(const std::string& sql);
    const std::string& SQL() const { return sql_; }
    void AddParam(Param p) { params_.push_back(std::move(p)); }

    /// Runs the SELECT and moves to the first row.
    void Open();
    void Open(const std::string& sql, const Params& params = {});
    /// Runs a statement without rows; returns the rows changed.
    int64_t ExecSQL();
    void Close();
    bool Active() const { return stmt_ != nullptr; }
    bool Eof() const { return eof_; }
    void Next();

    int FieldCount() const { return static_cast<int>(names_.size()); }
    const std::string& FieldName(int i) const { return names_.at(i); }
    const Field& Fields(int i) const { return row_.at(i); }
    /// Case-insensitive, like Jet; throws DbError for an unknown name.
    const Field& FieldByName(const std::string& name) const;

private:
    void Step();
    Connection* c_;
    std::string sql_;
    Params params_;
    sqlite3_stmt* stmt_ = nullptr;
    bool eof_ = true;
    std::vector<std::string> names_;
    std::vector<Field> row_;
};

/// A text as a quoted SQL literal, every single quote doubled.
std::string QuoteSql(const std::string& text);
/// Removes blanks at the end (character columns are read this way).
std::string TrimRight(const std::string& s);
/// Removes characters with codes up to 32 at both ends.
std::string TrimControl(const std::string& s);

}  // namespace docketeer::database
