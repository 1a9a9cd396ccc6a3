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

bool Dictionary::ensure_prepared(const QString &path, const QString &sql, QString *error)
{
    if (m_db.is_open())
        return true;
    if (!m_db.open_read_only(path, error))
        return false;
    m_open_path = path;
    // One read transaction for the whole run: without it every lookup takes
    // and drops the file lock and re-checks the file, several system calls
    // per word. Closing the connection ends it.
    if (!m_db.exec("BEGIN", error) || !m_statement.prepare(m_db, sql, error)) {
        if (error)
            *error = QStringLiteral("cannot query %1: %2").arg(path, *error);
        m_db.close();
        return false;
    }
    return true;
}

bool Dictionary::first_row(const QString &word, int min_columns, bool *found, QString *error)
{
    // A damaged page turns up only when a lookup reaches it: say which file.
    auto query_failed = [&] {
        if (error)
            *error = QStringLiteral("cannot query %1: %2").arg(m_open_path, *error);
        return false;
    };
    if (!m_statement.reset_and_bind_text(1, word, error))
        return query_failed();
    switch (m_statement.step(error)) {
    case SqliteStatement::Step::Error:
        return query_failed();
    case SqliteStatement::Step::Done:
        *found = false;
        return true;
    case SqliteStatement::Step::Row:
        break;
    }
    if (m_statement.column_count() < min_columns) {
        if (error)
            *error = QStringLiteral("the dictionary table in %1 has %2 columns, %3 are needed")
                         .arg(m_open_path)
                         .arg(m_statement.column_count())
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
    if (!first_row(word, 3, &found, error))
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

bool BigDictionary::search_big_dict(const QString &word, word_info *info, QString *error)
{
    if (!ensure_prepared(m_path, QString::fromLatin1(lookup_sql()), error))
        return false;
    bool found = false;
    if (!first_row(word, 10, &found, error))
        return false;
    QString meaning;
    if (!found || !meaning_text(m_statement, 5, &meaning)) {
        set_empty(word, info);
        return true;
    }
    *info = word_info{word, column_as_text(m_statement, 3), meaning, column_as_text(m_statement, 7),
                      replace_exam_tags(column_as_text(m_statement, 9))};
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
