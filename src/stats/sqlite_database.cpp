/*
 * Owns one SQLite handle, which open_read_only() stores and close() or the destructor releases,
 * and reports failures as false with SQLite's own text.
 */
#include "stats/sqlite_database.h"

#include <sqlite3.h>

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(m_db);
}

void SqliteDatabase::close()
{
    // Closing a null handle does nothing. SQLite refuses to close a connection that still has
    // prepared statements, so finalize those first.
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool SqliteDatabase::open_read_only(const QString &path, QString *error)
{
    // The old connection goes first, so a failed open leaves the object closed, not on the
    // previous file.
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        if (error) {
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                       : QString::fromUtf8(sqlite3_errstr(rc)));
        }
        // A failed open may still hand back a handle that must be closed.
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    return true;
}

bool SqliteDatabase::exec(const char *sql, QString *error)
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }
    // No row callback is passed, so rows the SQL might give are dropped.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error)
            *error = last_error();
        return false;
    }
    return true;
}

QString SqliteDatabase::last_error() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}
