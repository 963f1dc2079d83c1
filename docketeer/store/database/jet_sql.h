// Translation of the Jet DDL that the archive runs into SQLite statements.
// Only table and column definitions change; every other statement passes
// through unchanged.
#pragma once

#include <string>
#include <vector>

namespace docketeer::database {

enum class JetType { Char, Memo, Integer, Double };

struct JetColumn {
    std::string name;
    JetType type = JetType::Integer;
    int length = 0;  // characters, CHAR only
    bool primaryKey = false;
    bool notNull = false;
};

struct JetStatement {
    enum class Kind { PassThrough, CreateTable, AddColumns, AlterColumn };
    Kind kind = Kind::PassThrough;
    std::string table;
    std::vector<JetColumn> columns;
    /// The statement(s) to run for PassThrough, CreateTable and AddColumns.
    std::vector<std::string> sqlite;
};

/// Parses "name type [(n)] [PRIMARY KEY] [NULL | NOT NULL]"; throws DbError.
JetColumn ParseJetColumn(const std::string& def);
/// The SQLite column definition that behaves like the Jet column.
std::string SqliteColumnDef(const JetColumn& c);
/// Recovers the Jet column from a declared SQLite type written by SqliteColumnDef.
JetColumn ColumnFromDeclared(const std::string& name, const std::string& declared, bool notNull, bool pk);
/// Translates one statement; throws DbError for a column type it does not know.
JetStatement TranslateJet(const std::string& sql);
/// A name safe to put into DDL unquoted-equivalent: letters, digits, "_".
bool IsPlainIdentifier(const std::string& name);
std::string QuoteIdent(const std::string& name);

}  // namespace docketeer::database
