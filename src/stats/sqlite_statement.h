#pragma once

#include <QString>

struct sqlite3_stmt;
class SqliteDatabase;

// A prepared statement, finalized by the destructor. Bind indexes are
// 1-based as in SQLite; column indexes are 0-based.
class SqliteStatement final
{
public:
    enum class Step { Row, Done, Error };
    enum class Type { Integer, Float, Text, Blob, Null };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool prepare(SqliteDatabase &db, const QString &sql, QString *error);
    // Finalizes the statement; a connection closes only once all of its
    // statements are finalized.
    void finalize();
    // Clears the previous result and binds `value` as text.
    bool reset_and_bind_text(int index, const QString &value, QString *error);
    // As reset_and_bind_text, with UTF-8 bytes that SQLite does not copy:
    // they must stay valid until clear_bindings() or the next bind.
    bool reset_and_bind_utf8(int index, const char *utf8, int size, QString *error);
    // Lets go of every bound value (they read as NULL afterwards).
    void clear_bindings();
    Step step(QString *error);

    int column_count() const;
    Type column_type(int column) const;
    // The column's value converted by SQLite to text (UTF-8 decoded).
    QString column_text(int column) const;
    // The column's text as UTF-8 bytes owned by SQLite, valid until the next
    // step or reset; `size` gets their count.
    const char *column_utf8(int column, int *size) const;
    qint64 column_int64(int column) const;

private:
    SqliteDatabase *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};
