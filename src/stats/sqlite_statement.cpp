/*
 * Wraps one prepared statement: prepare() compiles the SQL, a reset_and_bind call rewinds it and
 * sets one parameter, step() fetches the next row, and the column readers take values from it. The
 * readers expect that the last step() returned Row. The database is kept as a plain pointer for
 * error texts, so it must outlive the use of the statement.
 */
#include "stats/sqlite_statement.h"

#include "stats/sqlite_database.h"

#include <sqlite3.h>

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::finalize()
{
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool SqliteStatement::prepare(SqliteDatabase &db, const QString &sql, QString *error)
{
    // Dropping the old statement first means that a failed prepare leaves none, and later binds
    // and steps report that.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = &db;
    if (!db.is_open()) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    // The size is in UTF-8 bytes, not QString characters. Only the first statement in `sql` is
    // compiled, as no tail pointer is asked for.
    if (sqlite3_prepare_v2(db.handle(), utf8.constData(), utf8.size(), &m_stmt, nullptr) !=
        SQLITE_OK) {
        if (error)
            *error = db.last_error();
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return false;
    }
    return true;
}

bool SqliteStatement::reset_and_bind_text(int index, const QString &value, QString *error)
{
    if (!m_stmt) {
        if (error)
            *error = QStringLiteral("statement not prepared");
        return false;
    }
    // SQLite refuses to bind while a statement is in mid-step. The reset keeps the other
    // parameters' values; its return code only repeats an error of the previous step, so it is not
    // checked. Parameter indexes start at 1.
    sqlite3_reset(m_stmt);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` dies on return.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        if (error)
            *error = m_db->last_error();
        return false;
    }
    return true;
}

bool SqliteStatement::reset_and_bind_utf8(int index, const char *utf8, int size, QString *error)
{
    if (!m_stmt) {
        if (error)
            *error = QStringLiteral("statement not prepared");
        return false;
    }
    sqlite3_reset(m_stmt);
    // SQLITE_STATIC makes no copy: the caller must keep the bytes unchanged until the parameter is
    // bound again or cleared, or the statement is finalized.
    if (sqlite3_bind_text(m_stmt, index, utf8, size, SQLITE_STATIC) != SQLITE_OK) {
        if (error)
            *error = m_db->last_error();
        return false;
    }
    return true;
}

void SqliteStatement::clear_bindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

SqliteStatement::Step SqliteStatement::step(QString *error)
{
    if (!m_stmt) {
        if (error)
            *error = QStringLiteral("statement not prepared");
        return Step::Error;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    if (error)
        *error = m_db->last_error();
    return Step::Error;
}

int SqliteStatement::column_count() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

SqliteStatement::Type SqliteStatement::column_type(int column) const
{
    // Ask for the type before reading the value, because a converting read such as column_text()
    // leaves the type undefined.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Float;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

QString SqliteStatement::column_text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    // An SQL NULL becomes a null QString.
    return text ? QString::fromUtf8(text, bytes) : QString();
}

const char *SqliteStatement::column_utf8(int column, int *size) const
{
    // Text first, then its size: the documented order that converts once.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    *size = sqlite3_column_bytes(m_stmt, column);
    // The pointer belongs to SQLite and holds until the next step, reset or finalize, or a
    // converting read of the same column. For NULL it is null and the size 0.
    return text;
}

qint64 SqliteStatement::column_int64(int column) const
{
    // SQLite converts other types here; NULL reads as 0, so use column_type() to tell them apart.
    return sqlite3_column_int64(m_stmt, column);
}
