#pragma once

#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"

#include <QString>
#include <memory>

// The five texts of a dictionary lookup. `word` is always the query word,
// never the form stored in the dictionary.
struct word_info
{
    QString word;
    QString phonetic;
    QString meaning;
    QString collins;
    QString tags;
};

// One of the two read-only SQLite dictionaries, used for the whole of a run.
// The connection and the prepared statement are made at the first lookup and
// kept, so a run that looks nothing up never touches the file.
class Dictionary
{
public:
    virtual ~Dictionary() = default;

    // The lookup followed by the not-found fill: the `word_info` of a result
    // row. Returns false, with a reason, when the dictionary cannot be
    // opened or queried; that ends the run.
    bool row_lookup(const QString &word, word_info *info, QString *error);

protected:
    virtual bool search(const QString &word, word_info *info, QString *error) = 0;
    virtual void fill_not_found(word_info *info) const = 0;

    // Opens `path` read-only and prepares `sql` once; later calls do nothing.
    bool ensure_prepared(const QString &path, const QString &sql, QString *error);
    // Runs the statement for `word` and leaves it on the first row. Gives
    // false in `found` when there is no row; returns false on a query error.
    bool first_row(const QString &word, int min_columns, bool *found, QString *error);

    // Declared in this order so that the statement is finalized before the
    // connection closes.
    SqliteDatabase m_db;
    SqliteStatement m_statement;
    // The file behind m_db, named in every error of a lookup.
    QString m_open_path;
};

// data/Qt.dll in the resource folder: table `englishwords`, exact match on
// `word`; column 1 phonetic, column 2 meaning.
class SmallDictionary final : public Dictionary
{
public:
    static QString default_path();
    static const char *lookup_sql();

    explicit SmallDictionary(QString path = default_path()) : m_path(std::move(path)) {}
    bool search_small_dict(const QString &word, word_info *info, QString *error);

protected:
    bool search(const QString &word, word_info *info, QString *error) override
    {
        return search_small_dict(word, info, error);
    }
    void fill_not_found(word_info *info) const override;

private:
    QString m_path;
};

// big_data.rsf in the working directory: table `stardict`, `word LIKE ?` so
// that ASCII letters match regardless of case; column 3 phonetic, 5 meaning,
// 7 Collins rating, 9 exam tags.
class BigDictionary final : public Dictionary
{
public:
    static QString default_path();
    static const char *lookup_sql();

    explicit BigDictionary(QString path = default_path()) : m_path(std::move(path)) {}
    bool search_big_dict(const QString &word, word_info *info, QString *error);

protected:
    bool search(const QString &word, word_info *info, QString *error) override
    {
        return search_big_dict(word, info, error);
    }
    void fill_not_found(word_info *info) const override;

private:
    QString m_path;
};

// The dictionary of a run: the large one when big_data.rsf exists in the
// working directory, else the built-in one. Chosen once, before the first word.
std::unique_ptr<Dictionary> choose_dictionary();

// Exam-tag codes replaced by their names, in the fixed order zk, gk, ky, cet4,
// cet6, toefl, ielts, gre; all other text unchanged.
QString replace_exam_tags(QString tags);
