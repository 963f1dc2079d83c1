/*
 * Pins down the behaviour the rest of the store relies on from Connection, Query and the column
 * parser: Jet-style types and comparisons on an SQLite file, with refusals reported as DbError.
 * The fixture gives each test its own new database, so tests share no tables or rows. The checks
 * mostly follow one pattern: run a statement, then read the outcome back through a query to see
 * that a refused change left nothing behind.
 */
#include "docketeer/store/database/connection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/database/jet_sql.h"
#include "docketeer/store/database/tests/temp_archive.h"

namespace {

using docketeer::database::Connection;
using docketeer::database::DbError;
using docketeer::database::Query;

class ConnectionTest : public ::testing::Test {
protected:
    // CreateEmpty has to come first, because Open refuses a file that does not exist.
    void SetUp() override {
        path_ = tmp_.rootDir + "test.mdb";
        Connection::CreateEmpty(path_);
        c_.Open(path_);
    }
    std::string One(const std::string& sql, const docketeer::database::Params& p = {}) {
        Query q(c_);
        q.Open(sql, p);
        return q.Eof() ? "<none>" : q.Fields(0).AsString();
    }
    std::string Declared(const std::string& table, const std::string& column) {
        return One("SELECT type FROM pragma_table_info(?1) WHERE name=?2", {table, column});
    }
    // Members are destroyed in reverse order, so c_ is gone before tmp_ is.
    docketeer::testing::TempArchive tmp_;
    std::string path_;
    Connection c_;
};

TEST_F(ConnectionTest, JetColumnsKeepJetBehaviour) {
    c_.Execute("CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME CHAR(5), NOTE memo, N int, R double, OPT CHAR(3) NULL)");
    // OPT is left out and so is NULL. The numbers are given as quoted text to show that the column
    // type converts them.
    c_.Execute("INSERT INTO T(ID, NAME, NOTE, N, R) VALUES(1, 'Abc', '007', '12', '1.5')");
    EXPECT_EQ(One("SELECT ID FROM T WHERE NAME='aBC'"), "1");  // names without regard to case
    EXPECT_EQ(One("SELECT NOTE FROM T"), "007");               // memo is text
    EXPECT_EQ(One("SELECT typeof(N) FROM T"), "integer");      // "12" became a number
    EXPECT_EQ(One("SELECT R FROM T"), "1.5");
    EXPECT_EQ(One("SELECT OPT FROM T"), "");  // NULL reads as ""
    {
        Query q(c_);
        q.Open("SELECT OPT FROM T");
        EXPECT_EQ(q.FieldByName("opt").AsInteger(), 0);  // and as 0
    }
    struct Bad {
        const char* sql;
    };
    // Values that do not fit are refused, not cut or rounded: 1.5 does not become 1 or 2 in an
    // integer column.
    for (const Bad& b : {Bad{"INSERT INTO T(ID, NAME) VALUES(2, 'abcdef')"},  // longer than CHAR(5)
                         Bad{"INSERT INTO T(ID, N) VALUES(3, 'abc')"},        // text into a number
                         Bad{"INSERT INTO T(ID, R) VALUES(4, 'x1')"}, Bad{"INSERT INTO T(ID, N) VALUES(5, 1.5)"}}) {
        EXPECT_THROW(c_.Execute(b.sql), DbError) << b.sql;
    }
    // Lengths count characters, not bytes.
    EXPECT_NO_THROW(c_.Execute("INSERT INTO T(ID, NAME) VALUES(6, '档案库文件')"));
    // Only rows 1 and 6 are there; none of the four refused inserts left one.
    EXPECT_EQ(One("SELECT count(*) FROM T"), "2");
}

TEST_F(ConnectionTest, AlterColumnConvertsOrRollsBack) {
    c_.Execute("CREATE TABLE INFO1(BATCHID INTEGER, IMAGEID INTEGER, F1 char(10), F2 char(10))");
    c_.Execute("INSERT INTO INFO1 VALUES(1, 1, '12', 'abc')");
    // The empty F1 tests the conversion to a number, and the eight characters in F2 are there to
    // exceed char(4) below.
    c_.Execute("INSERT INTO INFO1 VALUES(1, 2, '', 'abcdefgh')");
    c_.Execute("ALTER TABLE INFO1 ALTER COLUMN F1 int");
    EXPECT_EQ(Declared("INFO1", "F1"), "INTEGER");
    EXPECT_EQ(One("SELECT typeof(F1) FROM INFO1 WHERE IMAGEID=1"), "integer");
    EXPECT_EQ(One("SELECT typeof(F1) FROM INFO1 WHERE IMAGEID=2"), "null");  // "" is no number
    EXPECT_TRUE(c_.TableExists("INFO1"));

    struct Case {
        const char* sql;
    };
    for (const Case& k : {Case{"ALTER TABLE INFO1 ALTER COLUMN F2 int"},         // "abc" is no number
                          Case{"ALTER TABLE INFO1 ALTER COLUMN F2 char(4)"}}) {  // "abcdefgh" is too long
        // The failing change runs inside a transaction, as a caller would use it. After the
        // rollback both the declared type and the stored text must be as before.
        c_.BeginTrans();
        EXPECT_THROW(c_.Execute(k.sql), DbError) << k.sql;
        c_.RollbackTrans();
        EXPECT_EQ(Declared("INFO1", "F2"), "CHAR(10)") << k.sql;
        EXPECT_EQ(One("SELECT F2 FROM INFO1 WHERE IMAGEID=2"), "abcdefgh");
    }
    c_.Execute("ALTER TABLE INFO1 ALTER COLUMN F2 char(20)");
    EXPECT_EQ(Declared("INFO1", "F2"), "CHAR(20)");
    // Changing a column's type must keep its place: F1 and F2 are still third and fourth.
    EXPECT_EQ((c_.Columns("INFO1")), (std::vector<std::string>{"BATCHID", "IMAGEID", "F1", "F2"}));
}

TEST_F(ConnectionTest, AddSeveralColumnsIsAllOrNothing) {
    c_.Execute("CREATE TABLE FIELDDEFINE(APPID INTEGER, INNAME CHAR(10))");
    c_.Execute("Alter Table FIELDDEFINE Add Column RecogModule INTEGER, RecogType INTEGER, FLeft INTEGER");
    // Two columns from CREATE plus three added make 5.
    EXPECT_EQ(c_.Columns("FIELDDEFINE").size(), 5u);
    // FTop is new and valid, but APPID exists already. The count staying at 5 shows that FTop was
    // not added on its own.
    EXPECT_THROW(c_.Execute("Alter Table FIELDDEFINE Add Column FTop INTEGER, APPID INTEGER"), DbError);
    EXPECT_EQ(c_.Columns("FIELDDEFINE").size(), 5u);
    c_.Execute("ALTER TABLE FIELDDEFINE DROP COLUMN FLeft");
    EXPECT_EQ(c_.Columns("FIELDDEFINE").size(), 4u);
}

TEST_F(ConnectionTest, TablesQueriesAndTransactions) {
    c_.Execute("Create table USERS(USERNAME CHAR(20) PRIMARY KEY, CIPHER CHAR(20))");
    EXPECT_TRUE(c_.TableExists("USERS"));
    EXPECT_FALSE(c_.TableExists("users"));  // exactly that name
    // Bound as a value, the apostrophe needs no doubling; in the SQL text two lines down it does.
    c_.Execute("INSERT INTO USERS VALUES(?1, ?2)", {std::string("O'Neil"), std::string("")});
    EXPECT_EQ(One("SELECT USERNAME FROM USERS WHERE USERNAME=?1", {std::string("o'neil")}), "O'Neil");
    EXPECT_THROW(c_.Execute("INSERT INTO USERS VALUES('o''NEIL', '')"), DbError);  // key without case

    c_.BeginTrans();
    // Transactions do not nest. The refused second call leaves the first one in force, since the
    // rollback below still brings the row back.
    EXPECT_THROW(c_.BeginTrans(), DbError);
    c_.Execute("DELETE FROM USERS");
    c_.RollbackTrans();
    EXPECT_EQ(One("SELECT count(*) FROM USERS"), "1");

    // A query read to its end holds no lock on its table.
    Query q(c_);
    q.Open("SELECT USERNAME FROM USERS");
    while (!q.Eof()) q.Next();
    // The query is still in scope and was never closed; reading it to Eof is enough for the DROP
    // to succeed.
    EXPECT_NO_THROW(c_.Execute("DROP TABLE USERS"));
    // Execute takes one statement at a time, and a column type it does not know is an error.
    EXPECT_THROW(c_.Execute("SELECT 1; SELECT 2"), DbError);
    EXPECT_THROW(c_.Execute("CREATE TABLE X(A GUID)"), DbError);
}

TEST_F(ConnectionTest, OpenRefusesMissingAndForeignFiles) {
    Connection other;
    EXPECT_THROW(other.Open(tmp_.rootDir + "missing.mdb"), DbError);
    // The failed Open must not have created the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(tmp_.rootDir + "missing.mdb"));
    docketeer::testing::TempArchive::WriteFile(tmp_.rootDir + "junk.mdb", std::string(4096, 'x'));
    EXPECT_THROW(other.Open(tmp_.rootDir + "junk.mdb"), DbError);
    // A failed Open leaves the connection closed, so the caller has nothing to undo.
    EXPECT_FALSE(other.Connected());
    EXPECT_THROW(Connection::CreateEmpty(path_), DbError);  // never over an existing file
}

TEST(JetSqlTest, ColumnParsingAndQuoting) {
    using namespace docketeer::database;
    JetColumn c = ParseJetColumn("SCANNER CHAR(20) NULL");
    EXPECT_EQ(c.type, JetType::Char);
    EXPECT_EQ(c.length, 20);
    // An explicit NULL means the column may stay empty, as SCANNER does in the BATCH table.
    EXPECT_FALSE(c.notNull);
    EXPECT_EQ(ParseJetColumn("USERNAME CHAR(20) PRIMARY KEY").primaryKey, true);
    EXPECT_EQ(ParseJetColumn("BZ memo").type, JetType::Memo);
    EXPECT_EQ(QuoteSql("O'Neil"), "'O''Neil'");
    // A name with a semicolon or blanks is no plain identifier, so it can be turned down before it
    // is put into SQL text.
    EXPECT_FALSE(IsPlainIdentifier("F1; DROP TABLE APP"));
    EXPECT_TRUE(IsPlainIdentifier("F12"));
    EXPECT_EQ(TrimControl(" \t ab \r\n"), "ab");
}

}  // namespace
