// One SQLite connection: one statement at a time, results kept as a table of texts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <variant>
#include <vector>

struct sqlite3;

/// A statement parameter: an integer or a text. Values are always bound, never written into SQL.
using SqlValue = std::variant<qint64, QString>;

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// Opens (and creates) the file; once open, later calls keep the first connection and return true.
    bool open(const QString& path);

    /// Runs one statement with its parameters bound to ?1, ?2, ... in order and keeps its result.
    /// Reports nothing: a refused statement leaves an empty or partial result.
    void query(const QString& statement, const std::vector<SqlValue>& parameters = {});

    /// The cell of `row` in the first result column named `column`; empty when there is none.
    QString value(int row, const QString& column) const;

    /// Number of result rows of the last statement.
    int rowCount() const;

    /// Result column names of the last statement.
    const QStringList& columnNames() const { return columns; }

private:
    sqlite3* handle = nullptr;
    bool isOpen = false;
    QVector<QStringList> rows;
    QStringList columns;
};
