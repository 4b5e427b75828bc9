/*
 * Wraps one SQLite connection and keeps the result of its latest statement as a table of texts.
 * `open` connects once. `query` prepares the statement, binds the parameters, steps through every
 * row and copies each cell as text into `columns` and `rows`, replacing the previous result.
 * `value` and `rowCount` read only that copy, so callers convert numbers themselves, and a NULL
 * cell reads as empty text.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

SqliteDatabase::~SqliteDatabase()
{
    if (handle)
        sqlite3_close_v2(handle);
}

bool SqliteDatabase::open(const QString& path)
{
    if (isOpen)
        return true;
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &connection, flags, nullptr) == SQLITE_OK) {
        handle = connection;
        isOpen = true;
    } else {
        // A failed open may still hand out a connection object, which must be released.
        if (connection)
            sqlite3_close_v2(connection);
        handle = nullptr;
    }
    return isOpen;
}

void SqliteDatabase::query(const QString& statement, const std::vector<SqlValue>& parameters)
{
    // The old result is cleared before anything can fail, so a refused statement leaves an empty
    // result rather than the previous one.
    columns.clear();
    rows.clear();

    sqlite3_stmt* prepared = nullptr;
    if (!isOpen || sqlite3_prepare_v2(handle, statement.toUtf8().constData(), -1, &prepared, nullptr) != SQLITE_OK
        || !prepared)
        return;

    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // SQLite numbers parameters from 1, so `parameters[0]` binds to ?1.
        const int index = static_cast<int>(i) + 1;
        if (const qint64* number = std::get_if<qint64>(&parameters[i])) {
            sqlite3_bind_int64(prepared, index, *number);
        } else {
            // toUtf8() of an empty text may be a null array; SQLite would then bind NULL.
            const QByteArray text = std::get<QString>(parameters[i]).toUtf8();
            // `SQLITE_TRANSIENT` makes SQLite copy the bytes, which is needed because `text` is
            // destroyed at the end of each pass.
            sqlite3_bind_text(prepared, index, text.isNull() ? "" : text.constData(), text.size(),
                              SQLITE_TRANSIENT);
        }
    }

    const int columnCount = sqlite3_column_count(prepared);
    for (int c = 0; c < columnCount; ++c)
        columns.append(QString::fromUtf8(sqlite3_column_name(prepared, c)));

    // The loop stops on `SQLITE_DONE` or on any error, and rows read before an error are kept.
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columnCount; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, c));
            // The byte count is passed so the whole cell is read, and a NULL cell becomes empty
            // text.
            row.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(prepared, c)) : QString(""));
        }
        rows.append(row);
    }

    sqlite3_reset(prepared);
    sqlite3_finalize(prepared);
}

QString SqliteDatabase::value(int row, const QString& column) const
{
    const int c = columns.indexOf(column);
    // `indexOf` finds the first match, so when two result columns share a name the first one is
    // used.
    if (c < 0 || row < 0 || row >= rows.size() || c >= rows[row].size())
        return QString();
    return rows[row][c];
}

int SqliteDatabase::rowCount() const
{
    return rows.size();
}
