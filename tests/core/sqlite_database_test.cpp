// The SQLite wrapper over temporary database files.
#include "SqliteDatabase.h"

#include "qt_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test starts on a new database file in its own temporary directory with table t. The NOT
// NULL on name lets a refused binding show up as a missing row.
class SqliteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // On a failed open the test stops here, instead of running queries that would all return
        // empty results.
        ASSERT_TRUE(db.open(dir.filePath("test.sqlite")));
        db.query("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT)");
    }

    QTemporaryDir dir;
    SqliteDatabase db;
};

TEST_F(SqliteDatabaseTest, RowsAndColumnsOfASelect)
{
    // Parameters bind by position to ?1, ?2 and ?3. Integers come back through value() as their
    // decimal text, so id 1 reads "1".
    db.query("INSERT INTO t (id, name, note) VALUES (?1, ?2, ?3)", {1, "one", "first"});
    db.query("INSERT INTO t (id, name, note) VALUES (?1, ?2, ?3)", {2, QString("two"), "second"});
    db.query("SELECT id, name, note FROM t ORDER BY id");
    ASSERT_EQ(db.rowCount(), 2);
    EXPECT_EQ(db.columnNames(), QStringList({"id", "name", "note"}));
    EXPECT_EQ(db.value(0, "id"), "1");
    EXPECT_EQ(db.value(0, "name"), "one");
    EXPECT_EQ(db.value(1, "note"), "second");
}

TEST_F(SqliteDatabaseTest, ValueOutsideTheResultIsEmpty)
{
    db.query("INSERT INTO t (id, name) VALUES (1, 'one')");
    db.query("SELECT id, name FROM t");
    ASSERT_EQ(db.rowCount(), 1);
    const struct {
        int row;
        const char* column;
    } cases[] = {{-1, "name"}, {1, "name"}, {0, "nothing"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_TRUE(db.value(c.row, c.column).isEmpty()) << c.row << " " << c.column;
}

TEST_F(SqliteDatabaseTest, ANullCellReadsAsAnEmptyText)
{
    db.query("INSERT INTO t (id, name) VALUES (?1, ?2)", {7, "seven"});
    db.query("SELECT note, note IS NULL AS missing FROM t");
    ASSERT_EQ(db.rowCount(), 1);
    // value() cannot tell NULL from an empty string, so the query also selects `note IS NULL`,
    // which SQLite returns as 1.
    EXPECT_EQ(db.value(0, "note"), "");
    EXPECT_EQ(db.value(0, "missing"), "1");
}

TEST_F(SqliteDatabaseTest, AnEmptyTextIsBoundAsAnEmptyStringNotNull)
{
    // name is NOT NULL: a NULL binding would be refused.
    for (const QString& empty : {QString(), QString("")}) {
        db.query("DELETE FROM t");
        db.query("INSERT INTO t (id, name, note) VALUES (?1, ?2, ?3)", {1, empty, empty});
        db.query("SELECT name, typeof(name) AS nameType, typeof(note) AS noteType FROM t");
        ASSERT_EQ(db.rowCount(), 1) << "null QString: " << empty.isNull();
        EXPECT_EQ(db.value(0, "nameType"), "text");
        EXPECT_EQ(db.value(0, "noteType"), "text");
    }
}

TEST_F(SqliteDatabaseTest, BoundTextsAreNeverReadAsSql)
{
    // If this text were spliced into the SQL, it would close the statement and drop t. Binding
    // keeps it a plain value, so the row is found again by equality.
    const QString hostile = "x'); DROP TABLE t; --";
    db.query("INSERT INTO t (id, name) VALUES (?1, ?2)", {1, hostile});
    db.query("SELECT name FROM t WHERE name = ?1", {hostile});
    ASSERT_EQ(db.rowCount(), 1);
    EXPECT_EQ(db.value(0, "name"), hostile);
}

TEST_F(SqliteDatabaseTest, IntegersBeyond32BitsAndNonAsciiTextsRoundTrip)
{
    // 5000000000 exceeds 2^31, so it checks 64-bit binding. The text checks UTF-8 in both
    // directions.
    db.query("INSERT INTO t (id, name) VALUES (?1, ?2)", {qint64(5000000000), QString::fromUtf8("Gerät ™")});
    db.query("SELECT id, name FROM t");
    EXPECT_EQ(db.value(0, "id"), "5000000000");
    EXPECT_EQ(db.value(0, "name"), QString::fromUtf8("Gerät ™"));
}

TEST_F(SqliteDatabaseTest, APrimaryKeyViolationLeavesTheTableAndAnEmptyResult)
{
    db.query("INSERT INTO t (id, name) VALUES (1, 'one')");
    // The duplicate id fails the insert. With RETURNING, the expected result is no rows rather
    // than a returned id.
    db.query("INSERT INTO t (id, name) VALUES (1, 'other') RETURNING id");
    EXPECT_EQ(db.rowCount(), 0);
    db.query("SELECT name FROM t");
    ASSERT_EQ(db.rowCount(), 1);
    EXPECT_EQ(db.value(0, "name"), "one");
}

TEST_F(SqliteDatabaseTest, ARefusedStatementClearsTheLastResult)
{
    db.query("INSERT INTO t (id, name) VALUES (1, 'one')");
    db.query("SELECT name FROM t");
    ASSERT_EQ(db.rowCount(), 1);
    // The statement fails to compile. The result of the previous SELECT must be gone, not left
    // readable.
    db.query("SELEKT nonsense");
    EXPECT_EQ(db.rowCount(), 0);
    EXPECT_TRUE(db.columnNames().isEmpty());
}

TEST_F(SqliteDatabaseTest, ASecondOpenKeepsTheFirstConnection)
{
    db.query("INSERT INTO t (id, name) VALUES (1, 'one')");
    // open reports success but keeps the existing connection. The second file is never created and
    // table t is still there.
    EXPECT_TRUE(db.open(dir.filePath("other.sqlite")));
    db.query("SELECT name FROM t");
    ASSERT_EQ(db.rowCount(), 1);
    EXPECT_EQ(db.value(0, "name"), "one");
    EXPECT_FALSE(QFile::exists(dir.filePath("other.sqlite")));
}

TEST(SqliteDatabase, AFailedOpenGivesEmptyResults)
{
    QTemporaryDir dir;
    SqliteDatabase db;
    // The parent folder does not exist, so SQLite cannot create the file. Queries then run without
    // a connection, and reopening the same path fails again.
    EXPECT_FALSE(db.open(dir.filePath("missing/folder/test.sqlite")));
    db.query("SELECT 1 AS one");
    EXPECT_EQ(db.rowCount(), 0);
    EXPECT_TRUE(db.columnNames().isEmpty());
    EXPECT_FALSE(db.open(dir.filePath("missing/folder/test.sqlite")));
}

TEST(SqliteDatabase, AStatementWithoutResultColumnsGivesNoColumns)
{
    QTemporaryDir dir;
    SqliteDatabase db;
    ASSERT_TRUE(db.open(dir.filePath("a.sqlite")));
    // A statement without result columns leaves both the column list and the row count empty.
    db.query("CREATE TABLE u (x)");
    EXPECT_TRUE(db.columnNames().isEmpty());
    EXPECT_EQ(db.rowCount(), 0);
}

} // namespace
