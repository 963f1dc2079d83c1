/*
 * Turns table definitions written for Jet into SQLite statements. TranslateJet picks out CREATE
 * TABLE and ALTER TABLE, cuts the column list at its commas and sends each piece through
 * ParseJetColumn, whose JetColumn SqliteColumnDef writes out again with CHECK constraints for
 * lengths and number types. ColumnFromDeclared goes the other way, from a declared SQLite type
 * back to a JetColumn, so the type names SqliteColumnDef writes and those ParseJetColumn accepts
 * must stay in step.
 */
#include "docketeer/store/database/jet_sql.h"

#include <cctype>
#include <regex>

#include "docketeer/store/database/db_error.h"

namespace docketeer::database {
namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits into words and parenthesised groups: "CHAR ( 20 )" -> CHAR, (20).
std::vector<std::string> Tokens(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Outside parentheses and quotes a comma only separates, like a blank; inside a group it
        // is kept, so "NUMBER (10, 2)" gives NUMBER and (10,2).
        if (std::isspace(c) || c == ',') {
            ++i;
        } else if (c == '(') {
            size_t e = s.find(')', i);
            if (e == std::string::npos) throw DbError("unbalanced parenthesis: " + s);
            std::string inner;
            for (size_t k = i + 1; k < e; ++k)
                if (!std::isspace(static_cast<unsigned char>(s[k]))) inner += s[k];
            out.push_back("(" + inner + ")");
            i = e + 1;
        } else if (c == '[' || c == '"' || c == '`') {
            // A quoted name loses its quotes but keeps its blanks: "[Due Day] CHAR(20)" gives Due
            // Day, CHAR, (20).
            char close = c == '[' ? ']' : static_cast<char>(c);
            size_t e = s.find(close, i + 1);
            if (e == std::string::npos) throw DbError("unbalanced quote: " + s);
            out.push_back(s.substr(i + 1, e - i - 1));
            i = e + 1;
        } else {
            size_t b = i;
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '(' && s[i] != ',') ++i;
            out.push_back(s.substr(b, i - b));
        }
    }
    return out;
}

// Splits at commas outside parentheses.
std::vector<std::string> SplitTopLevel(const std::string& s) {
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // The depth keeps the comma of a size inside its column: "a NUMBER(10,2), b INT" gives two
        // pieces, not three.
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A blank last piece is dropped, so a trailing comma does no harm. An empty piece between two
    // commas is kept, and ParseJetColumn then refuses it as a column without a type.
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
    return out;
}

// The lookup is exact, so the caller passes the name in upper case; def serves only the error
// text.
JetType TypeFromName(const std::string& upper, const std::string& def) {
    struct Entry {
        const char* name;
        JetType type;
    };
    static const Entry kTypes[] = {
        {"CHAR", JetType::Char},     {"VARCHAR", JetType::Char}, {"TEXT", JetType::Char},
        {"NCHAR", JetType::Char},    {"MEMO", JetType::Memo},    {"LONGTEXT", JetType::Memo},
        {"LONGCHAR", JetType::Memo}, {"NOTE", JetType::Memo},    {"INTEGER", JetType::Integer},
        {"INT", JetType::Integer},   {"LONG", JetType::Integer}, {"SMALLINT", JetType::Integer},
        {"SHORT", JetType::Integer}, {"BYTE", JetType::Integer}, {"DOUBLE", JetType::Double},
        {"FLOAT", JetType::Double},  {"REAL", JetType::Double},  {"NUMBER", JetType::Double},
    };
    for (const Entry& e : kTypes)
        if (upper == e.name) return e.type;
    throw DbError("unsupported column type in: " + def);
}

// "ALTER TABLE t <verb> [COLUMN] ..." -> table, verb and the text after it.
bool MatchAlter(const std::string& sql, std::string* table, std::string* verb, std::string* rest) {
    static const std::regex kAlter(R"(^\s*ALTER\s+TABLE\s+([A-Za-z0-9_]+)\s+(ADD|ALTER|DROP)\s+(COLUMN\s+)?([\s\S]*)$)",
                                   std::regex::icase);
    std::smatch m;
    // The outputs are written only on a match. COLUMN is optional, and the last group also spans
    // line breaks, so a definition list may run over several lines.
    if (!std::regex_match(sql, m, kAlter)) return false;
    *table = m[1];
    *verb = Upper(m[2]);
    *rest = m[4];
    return true;
}

}  // namespace

bool IsPlainIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    // A leading digit is refused: "a2" passes, "2a" does not. The empty name was turned away
    // above, so name[0] exists.
    return !std::isdigit(static_cast<unsigned char>(name[0]));
}

std::string QuoteIdent(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // An inner quote is doubled so that it cannot end the identifier early: a"b becomes
        // "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

JetColumn ParseJetColumn(const std::string& def) {
    std::vector<std::string> t = Tokens(def);
    if (t.size() < 2) throw DbError("column without a type: " + def);
    JetColumn c;
    c.name = t[0];
    c.type = TypeFromName(Upper(t[1]), def);
    size_t i = 2;
    if (i < t.size() && t[i].front() == '(') {
        std::string n = t[i].substr(1, t[i].size() - 2);
        size_t comma = n.find(',');
        // Only the first number counts: "(20)" gives 20 and "(10,2)" gives 10. The length matters
        // for CHAR alone; SqliteColumnDef ignores it for the other types.
        c.length = std::stoi(comma == std::string::npos ? n : n.substr(0, comma));
        ++i;
    } else if (c.type == JetType::Char) {
        c.length = 255;  // Jet's TEXT without a size
    }
    for (; i < t.size(); ++i) {
        // A lone NULL is accepted and changes nothing. Any other unknown word throws, so that a
        // DEFAULT or UNIQUE is not silently lost from the table.
        std::string w = Upper(t[i]);
        if (w == "PRIMARY" && i + 1 < t.size() && Upper(t[i + 1]) == "KEY") {
            c.primaryKey = true;
            ++i;
        } else if (w == "NOT" && i + 1 < t.size() && Upper(t[i + 1]) == "NULL") {
            c.notNull = true;
            ++i;
        } else if (w != "NULL") {
            throw DbError("unsupported column option in: " + def);
        }
    }
    return c;
}

std::string SqliteColumnDef(const JetColumn& c) {
    std::string q = QuoteIdent(c.name);
    std::string out = q;
    std::string check;
    switch (c.type) {
        case JetType::Char:
            out += " CHAR(" + std::to_string(c.length) + ") COLLATE NOCASE";
            // A NULL still passes, because length(NULL)<=20 is NULL and SQLite fails a CHECK only
            // when it is false.
            check = "length(" + q + ")<=" + std::to_string(c.length);
            break;
        case JetType::Memo:
            // The declared type must contain TEXT: a bare MEMO would get
            // numeric affinity and turn "007" into 7.
            out += " MEMO TEXT COLLATE NOCASE";
            break;
        case JetType::Integer:
            // Returns before NOT NULL and CHECK are added: SQLite makes the column an alias of the
            // row id when its type is exactly INTEGER, and fills in a number when NULL is
            // inserted.
            if (c.primaryKey) return out + " INTEGER PRIMARY KEY";  // the row id
            out += " INTEGER";
            // Column affinity turns the text "12" into an integer, which passes; "abc" stays text
            // and 3.5 stays real, so both are refused.
            check = "typeof(" + q + ") IN ('integer','null')";
            break;
        case JetType::Double:
            out += " DOUBLE";
            check = "typeof(" + q + ") IN ('real','integer','null')";
            break;
    }
    if (c.primaryKey) out += " PRIMARY KEY";
    if (c.notNull) out += " NOT NULL";
    if (!check.empty()) out += " CHECK(" + check + ")";
    return out;
}

JetColumn ColumnFromDeclared(const std::string& name, const std::string& declared, bool notNull, bool pk) {
    // SqliteColumnDef writes a memo as two words, and ParseJetColumn would reject the second as an
    // unknown option, so the pair is folded back to MEMO first.
    JetColumn c = ParseJetColumn(name + " " + (Upper(declared) == "MEMO TEXT" ? std::string("MEMO") : declared));
    // The declared type carries neither constraint, so both are taken from the caller and replace
    // what the parse left.
    c.notNull = notNull;
    c.primaryKey = pk;
    return c;
}

JetStatement TranslateJet(const std::string& sql) {
    JetStatement st;
    // Only the text before the first parenthesis is needed to recognise the statement: "CREATE
    // TABLE t(a INT)" gives CREATE, TABLE, t.
    std::vector<std::string> head = Tokens(sql.substr(0, sql.find('(')));
    if (head.size() >= 3 && Upper(head[0]) == "CREATE" && Upper(head[1]) == "TABLE") {
        // The body ends at the last parenthesis, not the first closing one, which may belong to a
        // size: "t(a CHAR(20), b INT)" gives "a CHAR(20), b INT".
        size_t open = sql.find('('), close = sql.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            throw DbError("bad CREATE TABLE: " + sql);
        st.kind = JetStatement::Kind::CreateTable;
        st.table = head[2];
        std::string body;
        for (const std::string& def : SplitTopLevel(sql.substr(open + 1, close - open - 1))) {
            JetColumn c = ParseJetColumn(def);
            body += (body.empty() ? "" : ", ") + SqliteColumnDef(c);
            st.columns.push_back(c);
        }
        st.sqlite.push_back("CREATE TABLE " + QuoteIdent(st.table) + "(" + body + ")");
        return st;
    }
    std::string table, verb, rest;
    // DROP falls through to the pass-through below and runs as written.
    if (MatchAlter(sql, &table, &verb, &rest) && verb != "DROP") {
        st.table = table;
        if (verb == "ADD") {
            st.kind = JetStatement::Kind::AddColumns;
            for (const std::string& def : SplitTopLevel(rest)) {
                JetColumn c = ParseJetColumn(def);
                st.columns.push_back(c);
                // SQLite adds one column per ALTER TABLE, so "ADD a INT, b CHAR(5)" yields two
                // statements, in the order of the list.
                st.sqlite.push_back("ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " + SqliteColumnDef(c));
            }
        } else {
            st.kind = JetStatement::Kind::AlterColumn;
            // The sqlite list stays empty here, as SQLite has no statement that changes a column's
            // type. The caller must look at kind and rebuild the table from the single entry in
            // columns.
            st.columns.push_back(ParseJetColumn(rest));
        }
        return st;
    }
    st.sqlite.push_back(sql);
    return st;
}

}  // namespace docketeer::database
