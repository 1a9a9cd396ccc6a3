#include "stats/dictionary.h"

#include "common/resource_path.h"
#include "common/settings.h"
#include "common/side_work.h"
#include "stats/tokens.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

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

// A text of the lookup table. fromUtf8 reserves one QChar per byte, three
// times what a Chinese meaning needs, and the rows live until the workbook
// is written: the rest goes back (realloc shrinks in place, no copy).
QString table_text(const char *utf8, int size)
{
    QString text = QString::fromUtf8(utf8, size);
    if (text.capacity() - text.size() > 32)
        text.squeeze();
    return text;
}

void set_empty(const QString &word, word_info *info)
{
    *info = word_info{word, QString(), QString(), QString(), QString()};
}

} // namespace

bool Dictionary::row_lookup(const QString &word, word_info *info, QString *error)
{
    const QByteArray utf8 = word.toUtf8();
    return lookup(word, utf8.constData(), utf8.size(), info, error);
}

bool Dictionary::lookup(const QString &word, const char *utf8, int size, word_info *info,
                        QString *error)
{
    const bool ok = search(word, utf8, size, info, error);
    // The bound bytes belong to the caller: SQLite must not keep them.
    m_statement.clear_bindings();
    m_second_statement.clear_bindings();
    if (!ok)
        return false;
    fill_not_found(info);
    return true;
}

void Dictionary::fill_not_found(word_info *info) const
{
    if (info->phonetic.isEmpty() && info->meaning.isEmpty()) {
        info->phonetic = m_not_found.phonetic;
        info->meaning = m_not_found.meaning;
        info->collins = m_not_found.collins;
        info->tags = m_not_found.tags;
    }
}

Dictionary::Batch Dictionary::row_lookup_sorted(const QStringList &words, const StopFn &stop,
                                                QVector<word_info> *infos, QVector<bool> *looked_up,
                                                QString *error)
{
    const int n = words.size();
    infos->fill(word_info(), n);
    looked_up->fill(false, n);

    // Every word's UTF-8 bytes in one buffer, read in place by the sort and
    // bound from there.
    const Utf8Words utf8_words(words);
    const auto word_bytes = [&](int i) {
        const std::string_view word = utf8_words[i];
        return std::pair<const char *, int>(word.data(), static_cast<int>(word.size()));
    };

    constexpr int kStopEvery = 256;
    if (n > 0 && lookups_in_place(n)) {
        // Any order is as cheap as another: the list's own, no sort. What
        // a lookup reads is fetched a few words ahead, so that the waits
        // for memory overlap.
        word_info *const info_at = infos->data();
        bool *const done_at = looked_up->data();
        const auto search_range = [&](int from, int to, const std::function<bool()> &quit) {
            constexpr int kAhead = 8;
            for (int i = from; i < to; ++i) {
                if ((i - from) % kStopEvery == 0 && quit())
                    return false;
                if (i + 2 * kAhead < to) {
                    const auto [ahead, ahead_size] = word_bytes(i + 2 * kAhead);
                    prefetch(ahead, ahead_size, 0);
                }
                if (i + kAhead < to) {
                    const auto [ahead, ahead_size] = word_bytes(i + kAhead);
                    prefetch(ahead, ahead_size, 1);
                }
                const auto [utf8, size] = word_bytes(i);
                if (search_in_place(words.at(i), utf8, size, &info_at[i])) {
                    fill_not_found(&info_at[i]);
                    done_at[i] = true;
                }
            }
            return true;
        };
        // A long list is shared: a second thread takes its second half, or
        // this one after the first when no thread can be had. Meanwhile the
        // table is only read; the words it cannot answer are left for the
        // pass below. Only this thread asks `stop`, for the second half too
        // when that runs here.
        constexpr int kShareFrom = 4096;
        if (n >= kShareFrom) {
            const int half = n / 2;
            std::atomic<bool> quit{false};
            const std::thread::id caller = std::this_thread::get_id();
            bool second_completed = false;
            SideWork second([&] {
                second_completed = search_range(half, n, [&] {
                    return quit.load(std::memory_order_relaxed) ||
                           (std::this_thread::get_id() == caller && stop_requested(stop));
                });
            });
            bool completed = false;
            try {
                completed = search_range(0, half, [&] { return stop_requested(stop); });
            } catch (...) {
                quit.store(true);
                throw;
            }
            quit.store(!completed, std::memory_order_relaxed);
            second.join();
            if (!completed || !second_completed)
                return Batch::Stopped;
        } else if (!search_range(0, n, [&] { return stop_requested(stop); })) {
            return Batch::Stopped;
        }
        // The words that only SQLite can answer, or that met a damaged
        // block, in the list's order, as a lookup per word would meet them.
        for (int i = 0, asked = 0; i < n; ++i) {
            if (done_at[i])
                continue;
            if (asked++ % kStopEvery == 0 && stop_requested(stop))
                return Batch::Stopped;
            const auto [utf8, size] = word_bytes(i);
            if (!lookup(words.at(i), utf8, size, &info_at[i], error))
                return Batch::Failed;
            done_at[i] = true;
        }
        return Batch::Done;
    }

    // Byte order is the order of the built-in dictionary's index, and of the
    // large one's for lower-case words. The first eight bytes, big-endian,
    // decide most comparisons without touching the buffer.
    struct Key
    {
        quint64 prefix;
        int index;
    };
    std::vector<Key> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto [utf8, size] = word_bytes(i);
        quint64 prefix = 0;
        for (int b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < size ? quint8(utf8[b]) : 0u);
        order[size_t(i)] = Key{prefix, i};
    }
    std::sort(order.begin(), order.end(), [&](const Key &a, const Key &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const auto [a_utf8, a_size] = word_bytes(a.index);
        const auto [b_utf8, b_size] = word_bytes(b.index);
        const int common = std::min(a_size, b_size);
        const int c = common > 8 ? std::memcmp(a_utf8 + 8, b_utf8 + 8, size_t(common - 8)) : 0;
        return c != 0 ? c < 0 : a_size < b_size;
    });

    int previous = -1;
    for (int k = 0; k < n; ++k) {
        if (k % kStopEvery == 0 && stop_requested(stop))
            return Batch::Stopped;
        const int i = order[size_t(k)].index;
        const auto [utf8, size] = word_bytes(i);
        const bool repeated = previous >= 0 && word_bytes(previous).second == size &&
                              std::memcmp(word_bytes(previous).first, utf8, size_t(size)) == 0;
        if (repeated) {
            // A listing repeats words: the same word gets the same row.
            (*infos)[i] = infos->at(previous);
        } else if (!lookup(words.at(i), utf8, size, &(*infos)[i], error)) {
            return Batch::Failed;
        }
        (*looked_up)[i] = true;
        previous = i;
    }
    return Batch::Done;
}

void Dictionary::close()
{
    release();
    m_statement.finalize();
    m_second_statement.finalize();
    m_db.close();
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
        close();
        return false;
    }
    return true;
}

bool Dictionary::first_row(SqliteStatement &statement, const char *utf8, int size, int min_columns,
                           bool *found, QString *error)
{
    // A damaged page turns up only when a lookup reaches it: say which file.
    auto query_failed = [&] {
        if (error)
            *error = QStringLiteral("cannot query %1: %2").arg(m_open_path, *error);
        return false;
    };
    if (!statement.reset_and_bind_utf8(1, utf8, size, error))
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

SmallDictionary::SmallDictionary(QString path) : m_path(std::move(path))
{
    const QString dash3 = QStringLiteral("---");
    m_not_found = word_info{QString(), dash3,
                            QStringLiteral("牛津词典查无此词") + settings::dict_notfound_note(),
                            dash3, dash3};
}

bool SmallDictionary::lookups_in_place(int words)
{
    if (!m_table_tried) {
        m_table_tried = true;
        m_table.open(WordTable::path_for(m_path), m_path,
                     words >= kReadTableFrom ? WordTable::Access::Read : WordTable::Access::Map);
    }
    return m_table.is_open();
}

void SmallDictionary::release()
{
    m_table.close();
    m_table_tried = false;
}

bool SmallDictionary::search_in_place(const QString &word, const char *utf8, int size,
                                      word_info *info) const
{
    WordTable::Texts texts;
    switch (m_table.find(utf8, size, &texts)) {
    case WordTable::Result::Found:
        *info = word_info{word, table_text(texts.phonetic, texts.phonetic_size),
                          table_text(texts.meaning, texts.meaning_size), QStringLiteral("-"),
                          QStringLiteral("-")};
        return true;
    case WordTable::Result::Missing:
        set_empty(word, info);
        return true;
    case WordTable::Result::Damaged:
    case WordTable::Result::AskSqlite:
        break;
    }
    return false;
}

bool SmallDictionary::search_small_dict(const QString &word, const char *utf8, int size,
                                        word_info *info, QString *error)
{
    if (lookups_in_place(1)) {
        WordTable::Texts texts;
        switch (m_table.find(utf8, size, &texts)) {
        case WordTable::Result::Found:
            *info = word_info{word, table_text(texts.phonetic, texts.phonetic_size),
                              table_text(texts.meaning, texts.meaning_size), QStringLiteral("-"),
                              QStringLiteral("-")};
            return true;
        case WordTable::Result::Missing:
            set_empty(word, info);
            return true;
        case WordTable::Result::Damaged:
            // Every row given so far came from a sound record; SQLite
            // answers this word and all later ones.
            m_table.close();
            break;
        case WordTable::Result::AskSqlite:
            break;
        }
    }
    if (!ensure_prepared(m_path, QString::fromLatin1(lookup_sql()), error))
        return false;
    bool found = false;
    if (!first_row(m_statement, utf8, size, 3, &found, error))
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

QString BigDictionary::default_path()
{
    return QStringLiteral("./big_data.rsf");
}

BigDictionary::BigDictionary(QString path) : m_path(std::move(path))
{
    const QString dash3 = QStringLiteral("---");
    m_not_found = word_info{QString(), dash3, QStringLiteral("--"), dash3, dash3};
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

bool BigDictionary::letters_only(const char *utf8, int size)
{
    if (size <= 0)
        return false;
    for (int i = 0; i < size; ++i) {
        const char c = utf8[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool BigDictionary::search_big_dict(const QString &word, const char *utf8, int size,
                                    word_info *info, QString *error)
{
    if (!ensure_prepared(m_path, QString::fromLatin1(letters_lookup_sql()), error,
                         QString::fromLatin1(lookup_sql())))
        return false;
    // Anything but letters (a "%" or "_" above all) keeps LIKE's own matching.
    SqliteStatement &statement = letters_only(utf8, size) ? m_statement : m_second_statement;
    bool found = false;
    if (!first_row(statement, utf8, size, 10, &found, error))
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
