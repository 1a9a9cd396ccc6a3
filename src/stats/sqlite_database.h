#pragma once

#include <QString>

struct sqlite3;

// An SQLite connection opened read-only, closed by the destructor. Opening a
// file that does not exist fails instead of creating it.
class SqliteDatabase final
{
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    bool open_read_only(const QString &path, QString *error);
    void close();
    bool is_open() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    // Runs SQL that returns no rows (BEGIN and the like).
    bool exec(const char *sql, QString *error);
    QString last_error() const;

private:
    sqlite3 *m_db = nullptr;
};
