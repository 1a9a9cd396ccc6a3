#include "stats/dictionary.h"

#include "common/resource_path.h"
#include "common/settings.h"

#include <QFileInfo>

namespace {

// A text value as stored, a number as its decimal digits, NULL as "None".
QString column_as_text(const SqliteStatement &statement, int column)
{
    switch (statement.column_type(column)) {
    case SqliteStatement::Type::Null:
        return QStringLiteral("None");
    case SqliteStatement::Type::Integer:
        return QString::number(statement.column_int64(column));
    default:
        return statement.column_text(column);
    }
}

// The meaning must be stored as text; anything else counts as not found.
bool meaning_text(const SqliteStatement &statement, int column, QString *meaning)
{
    if (statement.column_type(column) != SqliteStatement::Type::Text)
        return false;
    *meaning = statement.column_text(column);
    meaning->replace(QLatin1Char('\n'), QLatin1Char(' '));
    return true;
}

void set_empty(const QString &word, word_info *info)
{
    *info = word_info{word, QString(), QString(), QString(), QString()};
}

} // namespace

bool Dictionary::row_lookup(const QString &word, word_info *info, QString *error)
{
    if (!search(word, info, error))
        return false;
    if (info->phonetic.isEmpty() && info->meaning.isEmpty())
        fill_not_found(info);
    return true;
}

bool Dictionary::ensure_prepared(const QString &path, const QString &sql, QString *error,
                                 const QString &second_sql)
{
    if (m_db.is_open())
        return true;
    if (!m_db.open_read_only(path, error))
        return false;
    m_open_path = path;
    // Pages read through a memory map instead of one pread each: SQLite's
    // default page cache (2 MB) is smaller than the dictionaries, so a run
    // would otherwise read most pages from the file again and again.
    // A connection that cannot map the file simply reads as before.
    m_db.exec("PRAGMA mmap_size = 1073741824", nullptr);
    m_db.exec("PRAGMA cache_size = -16384", nullptr);
    // One read transaction for the whole run: without it every lookup takes
    // and drops the file lock and re-checks the file, several system calls
    // per word. Closing the connection ends it.
    if (!m_db.exec("BEGIN", error) || !m_statement.prepare(m_db, sql, error) ||
        (!second_sql.isEmpty() && !m_second_statement.prepare(m_db, second_sql, error))) {
        if (error)
            *error = QStringLiteral("cannot query %1: %2").arg(path, *error);
        m_db.close();
        return false;
    }
    return true;
}

bool Dictionary::first_row(SqliteStatement &statement, const QString &word, int min_columns,
                           bool *found, QString *error)
{
    // A damaged page turns up only when a lookup reaches it: say which file.
    auto query_failed = [&] {
        if (error)
            *error = QStringLiteral("cannot query %1: %2").arg(m_open_path, *error);
        return false;
    };
    if (!statement.reset_and_bind_text(1, word, error))
        return query_failed();
    switch (statement.step(error)) {
    case SqliteStatement::Step::Error:
        return query_failed();
    case SqliteStatement::Step::Done:
        *found = false;
        return true;
    case SqliteStatement::Step::Row:
        break;
    }
    if (statement.column_count() < min_columns) {
        if (error)
            *error = QStringLiteral("the dictionary table in %1 has %2 columns, %3 are needed")
                         .arg(m_open_path)
                         .arg(statement.column_count())
                         .arg(min_columns);
        return false;
    }
    *found = true;
    return true;
}

QString SmallDictionary::default_path()
{
    return resource_path(QStringLiteral("./data/Qt.dll"));
}

const char *SmallDictionary::lookup_sql()
{
    return "SELECT * FROM englishwords WHERE word = ?";
}

bool SmallDictionary::search_small_dict(const QString &word, word_info *info, QString *error)
{
    if (!ensure_prepared(m_path, QString::fromLatin1(lookup_sql()), error))
        return false;
    bool found = false;
    if (!first_row(m_statement, word, 3, &found, error))
        return false;
    QString meaning;
    if (!found || !meaning_text(m_statement, 2, &meaning)) {
        set_empty(word, info);
        return true;
    }
    *info = word_info{word, column_as_text(m_statement, 1), meaning, QStringLiteral("-"),
                      QStringLiteral("-")};
    return true;
}

void SmallDictionary::fill_not_found(word_info *info) const
{
    const QString dash3 = QStringLiteral("---");
    *info = word_info{info->word, dash3,
                      QStringLiteral("牛津词典查无此词") + settings::dict_notfound_note(), dash3,
                      dash3};
}

QString BigDictionary::default_path()
{
    return QStringLiteral("./big_data.rsf");
}

const char *BigDictionary::lookup_sql()
{
    // `word` is declared COLLATE NOCASE with an index in the large dictionary,
    // so SQLite serves this LIKE from that index as a range search.
    return "SELECT * FROM stardict WHERE word LIKE ?";
}

const char *BigDictionary::letters_lookup_sql()
{
    // For a word of ASCII letters only, LIKE with the word as its pattern has
    // no wildcard and compares ASCII letters regardless of case, as NOCASE
    // does: both select the same rows through the same index, in the same
    // order, so the first row is the same. SQLite re-prepares a LIKE
    // statement for every new pattern; this one it runs as it stands.
    return "SELECT * FROM stardict WHERE word = ? COLLATE NOCASE";
}

bool BigDictionary::letters_only(const QString &word)
{
    if (word.isEmpty())
        return false;
    for (const QChar c : word) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

bool BigDictionary::search_big_dict(const QString &word, word_info *info, QString *error)
{
    if (!ensure_prepared(m_path, QString::fromLatin1(letters_lookup_sql()), error,
                         QString::fromLatin1(lookup_sql())))
        return false;
    // Anything but letters (a "%" or "_" above all) keeps LIKE's own matching.
    SqliteStatement &statement = letters_only(word) ? m_statement : m_second_statement;
    bool found = false;
    if (!first_row(statement, word, 10, &found, error))
        return false;
    QString meaning;
    if (!found || !meaning_text(statement, 5, &meaning)) {
        set_empty(word, info);
        return true;
    }
    *info = word_info{word, column_as_text(statement, 3), meaning, column_as_text(statement, 7),
                      replace_exam_tags(column_as_text(statement, 9))};
    return true;
}

void BigDictionary::fill_not_found(word_info *info) const
{
    const QString dash3 = QStringLiteral("---");
    *info = word_info{info->word, dash3, QStringLiteral("--"), dash3, dash3};
}

std::unique_ptr<Dictionary> choose_dictionary()
{
    if (QFileInfo::exists(BigDictionary::default_path()))
        return std::make_unique<BigDictionary>();
    return std::make_unique<SmallDictionary>();
}

QString replace_exam_tags(QString tags)
{
    static const char *const codes[][2] = {
        {"zk", "中考"},   {"gk", "高考"},    {"ky", "研究生"},  {"cet4", "四级"},
        {"cet6", "六级"}, {"toefl", "托福"}, {"ielts", "雅思"}, {"gre", "GRE"},
    };
    for (const auto &code : codes)
        tags.replace(QLatin1String(code[0]), QString::fromUtf8(code[1]));
    return tags;
}
