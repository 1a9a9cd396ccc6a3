#pragma once

#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"
#include "stats/stop_request.h"
#include "stats/word_table.h"

#include <QString>
#include <QStringList>
#include <QVector>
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

    enum class Batch { Done, Stopped, Failed };
    // row_lookup for every word of `words`, into the same index of `infos`.
    // Through SQLite the words are visited in sorted order, so the index
    // pages are read once and in order rather than at random, and a word
    // repeated in the list is looked up once; where lookups are in place
    // (lookups_in_place()) the list's own order serves as well, and a long
    // list is shared with a second thread. Each word's UTF-8 bytes are made
    // once. Asks `stop`, on the calling thread only, every few hundred
    // lookups. On Stopped or Failed (the reason in `error`) only the entries
    // whose `looked_up` flag is set are filled; the rest may be looked up
    // one by one.
    Batch row_lookup_sorted(const QStringList &words, const StopFn &stop, QVector<word_info> *infos,
                            QVector<bool> *looked_up, QString *error);

    // Closes the connection; the next lookup opens the file afresh, as a
    // new dictionary would.
    void close();

protected:
    // Whether lookups are cheap in any order, so that a batch need not sort
    // its words. Asked before the first lookup of a batch of `words` words.
    virtual bool lookups_in_place(int words)
    {
        Q_UNUSED(words)
        return false;
    }
    // Where lookups are in place: readies the lookup of a word that comes
    // some lookups later (see WordTable::prefetch).
    virtual void prefetch(const char *utf8, int size, int stage)
    {
        Q_UNUSED(utf8)
        Q_UNUSED(size)
        Q_UNUSED(stage)
    }
    // Lets go of what a subclass holds beside the connection; see close().
    virtual void release() {}
    // Where lookups are in place: the search of `word` (also given as its
    // `size` UTF-8 bytes) when it can be answered without SQLite, safe on
    // several threads at once. Returns false, leaving `info` alone, for a
    // word that only SQLite can answer or that meets a damaged block.
    virtual bool search_in_place(const QString &word, const char *utf8, int size,
                                 word_info *info) const
    {
        Q_UNUSED(word)
        Q_UNUSED(utf8)
        Q_UNUSED(size)
        Q_UNUSED(info)
        return false;
    }

    // Finds `word` (also given as its `size` UTF-8 bytes) and fills `info` from the
    // first row, or leaves phonetic and meaning empty when there is none.
    virtual bool search(const QString &word, const char *utf8, int size, word_info *info,
                        QString *error) = 0;

    // Opens `path` read-only and prepares `sql` (and `second_sql`, when
    // given) once; later calls do nothing.
    bool ensure_prepared(const QString &path, const QString &sql, QString *error,
                         const QString &second_sql = QString());
    // Runs the statement for `utf8` and leaves it on the first row. Gives
    // false in `found` when there is no row; returns false on a query error.
    // The bytes are bound without a copy: they must outlive the lookup.
    bool first_row(SqliteStatement &statement, const char *utf8, int size, int min_columns,
                   bool *found, QString *error);

    // Declared in this order so that the statements are finalized before the
    // connection closes.
    SqliteDatabase m_db;
    SqliteStatement m_statement;
    SqliteStatement m_second_statement;
    // The file behind m_db, named in every error of a lookup.
    QString m_open_path;
    // The texts of a word that is not found, all but `word`; made once, as
    // the same texts fill every such row.
    word_info m_not_found;

private:
    bool lookup(const QString &word, const char *utf8, int size, word_info *info, QString *error);
    // The not-found texts in a found row that has neither phonetic nor meaning.
    void fill_not_found(word_info *info) const;
};

// data/Qt.dll in the resource folder: table `englishwords`, exact match on
// `word`; column 1 phonetic, column 2 meaning. Looked up in the ready-made
// `WordTable` beside it while that table belongs to it; SQLite answers
// otherwise, and for the words the table leaves to it.
class SmallDictionary final : public Dictionary
{
public:
    static QString default_path();
    static const char *lookup_sql();
    // A first batch of at least this many words reads the lookup table
    // whole; a shorter one maps it (see WordTable::Access).
    static constexpr int kReadTableFrom = 1024;

    explicit SmallDictionary(QString path = default_path());
    bool search_small_dict(const QString &word, const char *utf8, int size, word_info *info,
                           QString *error);

protected:
    bool search(const QString &word, const char *utf8, int size, word_info *info,
                QString *error) override
    {
        return search_small_dict(word, utf8, size, info, error);
    }
    bool lookups_in_place(int words) override;
    void prefetch(const char *utf8, int size, int stage) override
    {
        m_table.prefetch(utf8, size, stage);
    }
    void release() override;
    bool search_in_place(const QString &word, const char *utf8, int size,
                         word_info *info) const override;

private:
    QString m_path;
    WordTable m_table;
    // The table is opened at the first lookup, once.
    bool m_table_tried = false;
};

// big_data.rsf in the working directory: table `stardict`, `word LIKE ?` so
// that ASCII letters match regardless of case; column 3 phonetic, 5 meaning,
// 7 Collins rating, 9 exam tags. A word of ASCII letters only is looked up
// with the equivalent `word = ? COLLATE NOCASE`, which is several times
// faster; any other word (one holding "%" or "_" above all) with LIKE.
class BigDictionary final : public Dictionary
{
public:
    static QString default_path();
    static const char *lookup_sql();
    static const char *letters_lookup_sql();
    static bool letters_only(const char *utf8, int size);

    explicit BigDictionary(QString path = default_path());
    bool search_big_dict(const QString &word, const char *utf8, int size, word_info *info,
                         QString *error);

protected:
    bool search(const QString &word, const char *utf8, int size, word_info *info,
                QString *error) override
    {
        return search_big_dict(word, utf8, size, info, error);
    }

private:
    QString m_path;
};

// The dictionary of a run: the large one when big_data.rsf exists in the
// working directory, else the built-in one. Chosen once, before the first word.
std::unique_ptr<Dictionary> choose_dictionary();

// Exam-tag codes replaced by their names, in the fixed order zk, gk, ky, cet4,
// cet6, toefl, ielts, gre; all other text unchanged.
QString replace_exam_tags(QString tags);
