// The built-in and the large dictionary, the not-found fill and the choice.

#include "../env_text.h"
#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"
#include "stats_workspace.h"

#include <QtTest>
#include <algorithm>
#include <random>

namespace {

// Keeps the order word, phonetic, meaning, collins, tags that the expected lists below use, so one
// QCOMPARE covers the whole row and reports the first field that differs.
QStringList fields(const word_info &info)
{
    return {info.word, info.phonetic, info.meaning, info.collins, info.tags};
}

// Set as an environment variable in initTestCase(); the built-in dictionary is expected to append
// it to its not-found meaning, while the large one answers a plain "--".
const char note[] = "（请放入大词典）";

// Stems that share prefixes with one another, ASCII and not.
const char *const kStems[] = {"inter", "intern", "internal", "a", "ab", "abc", "über", "naïve"};
// Numbers run from 0 to 499 for each of the 8 stems, giving 4,000 words. No stem ends in a digit,
// so stem plus number is unique, which the unique index in vocabulary_sql() relies on.
constexpr int kPerStem = 500;

// Both dictionaries over the same 4,000 words (stem + number), written by
// Python's sqlite3: NULL, numeric, empty and multi-line values on a share
// of them; the large one also holds upper-case twins of every fifth word,
// some stored before and some after the lower-case row.
QString vocabulary_sql(bool big)
{
    QStringList stems;
    for (const char *stem : kStems)
        stems.append(QStringLiteral("('%1')").arg(QString::fromUtf8(stem)));
    const QString words =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
            "%1), s(p) AS (VALUES %2), w(p, i, word) AS (SELECT p, i, p || i FROM s, n) ")
            .arg(kPerStem - 1)
            .arg(stems.join(QLatin1Char(',')));
    const QString phonetic = QStringLiteral(
        "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 13 = 0 THEN '' ELSE 'p.' || word END");
    const QString meaning = QStringLiteral("CASE WHEN i % 11 = 0 THEN 42 WHEN i % 13 = 0 THEN '' "
                                           "ELSE 'n. ' || word || char(10) || '词义 ' || i END");
    if (!big) {
        return QStringLiteral("CREATE UNIQUE INDEX englishwords_word ON englishwords (word);\n") +
               words +
               QStringLiteral("INSERT INTO englishwords SELECT word, %1, %2 FROM w;\n")
                   .arg(phonetic, meaning);
    }
    const QString columns = QStringLiteral("stardict (word, phonetic, translation, collins, tag)");
    const QString twins = words + QStringLiteral("INSERT INTO %1 SELECT upper(word), 'P.' || word, "
                                                 "'upper ' || word, 5, 'gre' FROM w WHERE i % 5 = "
                                                 "0 AND i % 2 = %2;\n");
    return twins.arg(columns).arg(0) + words +
           QStringLiteral("INSERT INTO %1 SELECT word, %2, %3, CASE WHEN i % 3 = 0 THEN NULL ELSE "
                          "i % 6 END, CASE i % 4 WHEN 0 THEN 'zk gk cet4' WHEN 1 THEN NULL "
                          "ELSE 'ielts' END FROM w;\n")
               .arg(columns, phonetic, meaning) +
           twins.arg(columns).arg(1);
}

// Some 7,000 query words in a fixed shuffled order: every stored word, words
// missing from both, upper-case forms, words with "_" (LIKE's wildcard in the
// large dictionary) and repeats, as a listing without frequencies has them.
QStringList vocabulary_queries()
{
    // Each stem adds 500 words, 167 absent ones, 125 in upper case, 56 repeats and 10 with "_", so
    // the list has 858 * 8 = 6,864 entries.
    QStringList queries;
    for (const char *stem : kStems) {
        for (int i = 0; i < kPerStem; ++i) {
            const QString word = QString::fromUtf8(stem) + QString::number(i);
            queries.append(word);
            // Stored numbers end at 499, so "inter1003" and its like are in neither dictionary.
            if (i % 3 == 0)
                queries.append(QString::fromUtf8(stem) + QString::number(i + 1000));
            // The built-in dictionary matches exactly and misses these. The large one folds ASCII
            // only: "INTER4" finds "inter4", but toUpper() also turns "über4" into "ÜBER4", which
            // does not match.
            if (i % 4 == 0)
                queries.append(word.toUpper());
            if (i % 9 == 0)
                queries.append(word);
            // "a_50" can match "ab50" as well as "a150", so one query has several candidate rows.
            // Stems with the same first letter produce the same pattern, which adds more repeats.
            if (i % 50 == 0)
                queries.append(QString::fromUtf8(stem).left(1) + QStringLiteral("_") +
                               QString::number(i));
        }
    }
    // The constant seed gives each test row the same query order. Shuffling keeps the input
    // unsorted, so a batch that returned its results in sorted order would be caught.
    std::mt19937 random(15);
    std::shuffle(queries.begin(), queries.end(), random);
    return queries;
}

// Builds the wanted class directly on the given path, so the batch test does not depend on which
// files choose_dictionary() would find.
std::unique_ptr<Dictionary> open_dictionary(bool big, const QString &path)
{
    if (big)
        return std::make_unique<BigDictionary>(path);
    return std::make_unique<SmallDictionary>(path);
}

} // namespace

// Qt Test runs initTestCase() first, then each slot once per row of its "_data" partner, and
// cleanupTestCase() last. The two fixture databases are built once and only read afterwards; tests
// that need a damaged or different file make their own.
class TestDictionary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { qunsetenv("LEXMORA_DICT_NOTFOUND_NOTE"); }
    void small_lookup_data();
    void small_lookup();
    void big_lookup_data();
    void big_lookup();
    void big_lookup_ignores_case_of_any_column();
    void choice_follows_big_file();
    void unusable_dictionary_fails_data();
    void unusable_dictionary_fails();
    void damaged_page_names_the_file_data();
    void damaged_page_names_the_file();
    void big_lookup_uses_word_index_data();
    void big_lookup_uses_word_index();
    void big_lookup_gives_like_first_row_data();
    void big_lookup_gives_like_first_row();
    void exam_tags_data();
    void exam_tags();
    void sorted_lookup_gives_one_by_one_rows_data();
    void sorted_lookup_gives_one_by_one_rows();

private:
    // Removed with its contents when the test object is destroyed. Files made here by one test row
    // are still there for the next.
    QTemporaryDir m_dir;
    QString m_small;
    QString m_big;
};

void TestDictionary::initTestCase()
{
    put_env_text("LEXMORA_DICT_NOTFOUND_NOTE", QString::fromUtf8(note));
    m_small = m_dir.filePath(QStringLiteral("Qt.dll"));
    m_big = m_dir.filePath(QStringLiteral("big.rsf"));
    QVERIFY(StatsWorkspace::make_sqlite(
        m_small,
        QStringLiteral("CREATE TABLE englishwords (word TEXT, phonetic TEXT, meaning);\n"
                       "INSERT INTO englishwords VALUES ('apple', 'ˈæpl', 'n. 苹果\n树\r\n果');\n"
                       "INSERT INTO englishwords VALUES ('apple', 'second', 'later row');\n"
                       "INSERT INTO englishwords VALUES ('Pear', 'peə', 'n. 梨');\n"
                       "INSERT INTO englishwords VALUES ('nul', NULL, 'x');\n"
                       "INSERT INTO englishwords VALUES ('num', 'nʌm', 12);\n"
                       "INSERT INTO englishwords VALUES ('blank', '', '');\n")));
    QVERIFY(StatsWorkspace::make_big_dict(
        QStringLiteral(
            "INSERT INTO stardict (word, phonetic, translation, collins, tag) VALUES "
            "('Apple', 'ˈæp(ə)l', 'n. 苹果\n苹果树', 3, 'zk gk cet4');\n"
            "INSERT INTO stardict (word, phonetic, translation, collins, tag) VALUES "
            "('nul', NULL, 'x', NULL, NULL);\n"
            "INSERT INTO stardict (word, phonetic, translation, collins, tag) VALUES "
            "('num', 12, 'x', 2.5, 7);\n"
            "INSERT INTO stardict (word, phonetic, translation) VALUES ('nomean', 'p', NULL);\n"
            "INSERT INTO stardict (word, phonetic, translation) VALUES ('blob', 'p', X'6869');\n"
            "INSERT INTO stardict (word, phonetic, translation) VALUES ('blank', '', '');\n"
            "INSERT INTO stardict (word, phonetic, translation) VALUES ('phon', 'fəʊn', '');\n"),
        m_big));
}

void TestDictionary::small_lookup_data()
{
    // The fixed part and the note are joined without a separator.
    const QString not_found = QStringLiteral("牛津词典查无此词") + QString::fromUtf8(note);
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    // The meaning holds "树\r\n果": only the line feed is replaced, giving "树\r 果". A found word
    // shows "-" for collins and tags, a missing one "---", so the two cases stay distinguishable.
    QTest::addRow("found: line feeds become spaces, CR stays, first row taken")
        << "apple" << QStringList{"apple", "ˈæpl", "n. 苹果 树\r 果", "-", "-"};
    QTest::addRow("exact match only")
        << "pear" << QStringList{"pear", "---", not_found, "---", "---"};
    QTest::addRow("NULL phonetic reads None") << "nul" << QStringList{"nul", "None", "x", "-", "-"};
    // The row exists and has a phonetic, yet an integer meaning discards the whole row and the
    // phonetic reads "---" too.
    QTest::addRow("meaning not text is not found")
        << "num" << QStringList{"num", "---", not_found, "---", "---"};
    QTest::addRow("empty phonetic and meaning is not found")
        << "blank" << QStringList{"blank", "---", not_found, "---", "---"};
    QTest::addRow("absent") << "zzz" << QStringList{"zzz", "---", not_found, "---", "---"};
}

void TestDictionary::small_lookup()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    SmallDictionary dictionary(m_small);
    word_info info;
    QString error;
    // A word that is not found still returns true and fills info with placeholders; false is kept
    // for a dictionary that cannot be read.
    QVERIFY2(dictionary.row_lookup(word, &info, &error), qPrintable(error));
    QCOMPARE(fields(info), expected);
}

void TestDictionary::big_lookup_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    // The row is stored as "Apple", but the result carries the word as it was asked for. The tags
    // "zk gk cet4" pass through the same naming that exam_tags() checks.
    QTest::addRow("case-insensitive, query word kept, tags named")
        << "apple" << QStringList{"apple", "ˈæp(ə)l", "n. 苹果 苹果树", "3", "中考 高考 四级"};
    QTest::addRow("NULL columns read None")
        << "NUL" << QStringList{"NUL", "None", "x", "None", "None"};
    QTest::addRow("numbers as decimal digits")
        << "num" << QStringList{"num", "12", "x", "2.5", "7"};
    QTest::addRow("NULL meaning is not found")
        << "nomean" << QStringList{"nomean", "---", "--", "---", "---"};
    QTest::addRow("blob meaning is not found")
        << "blob" << QStringList{"blob", "---", "--", "---", "---"};
    QTest::addRow("empty phonetic and meaning is not found")
        << "blank" << QStringList{"blank", "---", "--", "---", "---"};
    // Counterpart of "blank": the empty meaning stays empty and is not replaced by "--", because
    // the phonetic has text.
    QTest::addRow("a phonetic alone is found")
        << "phon" << QStringList{"phon", "fəʊn", "", "None", "None"};
    QTest::addRow("absent, even if the built-in one has it")
        << "pear" << QStringList{"pear", "---", "--", "---", "---"};
}

void TestDictionary::big_lookup()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    BigDictionary dictionary(m_big);
    word_info info;
    QString error;
    QVERIFY2(dictionary.row_lookup(word, &info, &error), qPrintable(error));
    QCOMPARE(fields(info), expected);
}

// LIKE folds ASCII case itself, also when `word` has no NOCASE collation.
void TestDictionary::big_lookup_ignores_case_of_any_column()
{
    // Neither NOCASE nor an index is declared, so the match of "apple" with "APPLE" has to come
    // from the query itself.
    const QString path = m_dir.filePath(QStringLiteral("plain.rsf"));
    QVERIFY(StatsWorkspace::make_sqlite(
        path, QStringLiteral("CREATE TABLE stardict (id, word TEXT, sw, phonetic, definition, "
                             "translation, pos, collins, oxford, tag);"
                             "INSERT INTO stardict VALUES (1, 'APPLE', '', 'p', '', 'm', '', 1, "
                             "0, 'gre');")));
    BigDictionary dictionary(path);
    word_info info;
    QString error;
    QVERIFY2(dictionary.row_lookup(QStringLiteral("apple"), &info, &error), qPrintable(error));
    QCOMPARE(fields(info), (QStringList{"apple", "p", "m", "1", "GRE"}));
}

void TestDictionary::choice_follows_big_file()
{
    StatsWorkspace ws;
    QVERIFY(QFile::copy(m_small, ws.small_dict_path()));
    word_info info;
    QString error;
    // The word "pear" is in neither fixture in this spelling, and each dictionary has its own
    // not-found meaning, so the text shows which one answered.
    QVERIFY(choose_dictionary()->row_lookup(QStringLiteral("pear"), &info, &error));
    QCOMPARE(info.meaning, QStringLiteral("牛津词典查无此词") + QString::fromUtf8(note));

    // A relative name, so the file lands in the current directory. Nothing is restarted in
    // between: the next choose_dictionary() call has to notice the new file.
    QVERIFY(QFile::copy(m_big, QStringLiteral("big_data.rsf")));
    const QByteArray before = StatsWorkspace::read_bytes(QStringLiteral("big_data.rsf"));
    QVERIFY(choose_dictionary()->row_lookup(QStringLiteral("pear"), &info, &error));
    QCOMPARE(info.meaning, QStringLiteral("--"));
    QVERIFY(choose_dictionary()->row_lookup(QStringLiteral("apple"), &info, &error));
    QCOMPARE(info.collins, QStringLiteral("3"));
    // Only read: the user's file is unchanged and no journal was left.
    QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("big_data.rsf")), before);
    // A journal would lie beside the database and show up as a second entry here.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"big_data.rsf"});
}

void TestDictionary::unusable_dictionary_fails_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<QString>("sql");      // schema for a real database, or empty
    QTest::addColumn<QByteArray>("bytes"); // raw bytes otherwise (empty: no file)
    QTest::addRow("built-in missing") << false << QString() << QByteArray();
    QTest::addRow("built-in not a database") << false << QString() << QByteArray(4096, 'x');
    QTest::addRow("big without stardict")
        << true << QStringLiteral("CREATE TABLE other (word TEXT);") << QByteArray();
    QTest::addRow("big not a database") << true << QString() << QByteArray("hello world");
    // The table opens and holds a row for "zzz", the word that is looked up, but has no
    // translation column. The lookup must fail and not pass the word off as not found.
    QTest::addRow("big with too few columns")
        << true
        << QStringLiteral("CREATE TABLE stardict (id, word, sw, phonetic);"
                          "INSERT INTO stardict VALUES (1, 'zzz', '', 'p');")
        << QByteArray();
}

void TestDictionary::unusable_dictionary_fails()
{
    QFETCH(bool, big);
    QFETCH(QString, sql);
    QFETCH(QByteArray, bytes);
    StatsWorkspace ws;
    const QString path = big ? QStringLiteral("big_data.rsf") : ws.small_dict_path();
    if (!sql.isEmpty())
        QVERIFY(StatsWorkspace::make_sqlite(path, sql));
    else if (!bytes.isEmpty())
        QVERIFY(StatsWorkspace::write_file(path, bytes));
    // Called only after the file is in place, because the choice depends on whether the large file
    // exists.
    std::unique_ptr<Dictionary> dictionary = choose_dictionary();
    word_info info;
    QString error;
    // Opening problems surface here as a false return with a message, as choose_dictionary()
    // itself has no error output.
    QVERIFY(!dictionary->row_lookup(QStringLiteral("zzz"), &info, &error));
    QVERIFY(!error.isEmpty());
    if (!sql.isEmpty() || !bytes.isEmpty())
        QCOMPARE(QFileInfo(path).size() > 0, true); // never replaced or emptied
    else
        QVERIFY(!QFile::exists(path)); // a missing file is not created
}

void TestDictionary::big_lookup_uses_word_index_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addRow("LIKE") << QString::fromLatin1(BigDictionary::lookup_sql());
    QTest::addRow("letters only") << QString::fromLatin1(BigDictionary::letters_lookup_sql());
}

void TestDictionary::damaged_page_names_the_file_data()
{
    QTest::addColumn<bool>("big");
    QTest::addRow("built-in") << false;
    QTest::addRow("large") << true;
}

void TestDictionary::damaged_page_names_the_file()
{
    QFETCH(bool, big);
    StatsWorkspace ws;
    // Thousands of rows over many pages; the schema page stays whole, so the
    // file opens and the damage shows only when a lookup reaches it.
    const QString inserts =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 2999) INSERT INTO %1 SELECT 'w' || i, 'p', 'n. 词义' || i || "
                       "' with some length' FROM n;\n")
            .arg(big ? QStringLiteral("stardict (word, phonetic, translation)")
                     : QStringLiteral("englishwords"));
    const QString path = big ? QStringLiteral("big_data.rsf") : ws.small_dict_path();
    QVERIFY(big ? StatsWorkspace::make_big_dict(inserts) : ws.make_small_dict(inserts));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Makes sure that the rows fill far more than the one page left whole, so a lookup has to read
    // a damaged one.
    QVERIFY(size > 20 * 4096);
    QVERIFY(file.seek(4096));
    // Overwrites everything after the first 4,096 bytes without changing the file's length, so the
    // file is damaged and not truncated.
    QCOMPARE(file.write(QByteArray(int(size - 4096), '\xA5')), size - 4096);
    file.close();

    std::unique_ptr<Dictionary> dictionary = choose_dictionary();
    word_info info;
    QString error;
    QVERIFY(!dictionary->row_lookup(QStringLiteral("w2999"), &info, &error));
    // "malformed" comes from SQLite's own message for a corrupt database. The path has to be added
    // to it, since that message names no file.
    QVERIFY2(error.contains(QLatin1String("malformed")), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
}

void TestDictionary::big_lookup_uses_word_index()
{
    QFETCH(QString, sql);
    SqliteDatabase db;
    QString error;
    QVERIFY2(db.open_read_only(m_big, &error), qPrintable(error));
    SqliteStatement plan;
    QVERIFY2(plan.prepare(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, &error),
             qPrintable(error));
    // Bound before the first step: SQLite can use an index for LIKE with a parameter only when it
    // knows the pattern and that pattern does not begin with a wildcard. "apple" allows it.
    QVERIFY(plan.reset_and_bind_text(1, QStringLiteral("apple"), &error));
    QStringList details;
    // Column 3, counted from 0, is the readable detail text of a query plan row.
    while (plan.step(&error) == SqliteStatement::Step::Row)
        details.append(plan.column_text(3));
    const QString joined = details.join(QLatin1Char('|'));
    QVERIFY2(joined.contains(QLatin1String("USING INDEX stardict_word")), qPrintable(joined));
    // SQLite writes SCAN for a walk through a whole table or index and SEARCH for a direct access.
    // Without this check a full walk along the index would pass the test above.
    QVERIFY2(!joined.contains(QLatin1String("SCAN")), qPrintable(joined));
}

void TestDictionary::big_lookup_gives_like_first_row_data()
{
    QTest::addColumn<QString>("word_column"); // how `word` is declared
    QTest::addColumn<bool>("indexed");
    QTest::addRow("NOCASE column with index") << QStringLiteral("word TEXT COLLATE NOCASE") << true;
    // UNIQUE brings an index of its own, so none is created in addition.
    QTest::addRow("NOCASE column, unique")
        << QStringLiteral("word TEXT COLLATE NOCASE UNIQUE") << false;
    // A plain index sorts by bytes and keeps "APPLE" and "apple" apart, so it cannot serve a match
    // that ignores case; the result must be right all the same.
    QTest::addRow("plain column with index") << QStringLiteral("word TEXT") << true;
    QTest::addRow("plain column, no index") << QStringLiteral("word TEXT") << false;
}

// Whatever the word holds, the lookup gives the first row that the LIKE query
// gives: the faster letters-only query must agree with it, and "%" and "_"
// must keep their LIKE meaning.
void TestDictionary::big_lookup_gives_like_first_row()
{
    QFETCH(QString, word_column);
    QFETCH(bool, indexed);
    const QString path = m_dir.filePath(QStringLiteral("like.rsf"));
    const bool unique = word_column.contains(QLatin1String("UNIQUE"));
    QString rows;
    const char *stored[] = {"zebra", "APPLE", "apple", "Apple",  "a_ple",
                            "apply", "ap%",   "Äpple", "APPLES", "b"};
    for (int i = 0; i < int(sizeof stored / sizeof *stored); ++i) {
        if (unique && (i == 2 || i == 3))
            continue; // case variants of APPLE cannot stand beside it
        // Rowids fall as rows are added: case variants stand in the table
        // in the opposite order to their insertion.
        rows += QStringLiteral("INSERT INTO stardict VALUES (%1, '%2', '', 'p%1', '', 'm%1', '', "
                               "0, 0, '');")
                    .arg(100 - i)
                    .arg(QString::fromUtf8(stored[i]));
    }
    QVERIFY(StatsWorkspace::make_sqlite(
        path,
        QStringLiteral("CREATE TABLE stardict (id INTEGER PRIMARY KEY, %1, sw, phonetic, "
                       "definition, translation, pos, collins, oxford, tag);%2")
                .arg(word_column,
                     indexed ? QStringLiteral("CREATE INDEX w ON stardict (word);") : QString()) +
            rows));

    SqliteDatabase db;
    QString error;
    QVERIFY2(db.open_read_only(path, &error), qPrintable(error));
    SqliteStatement like;
    QVERIFY2(like.prepare(db, QString::fromLatin1(BigDictionary::lookup_sql()), &error),
             qPrintable(error));
    BigDictionary dictionary(path);
    int found = 0;
    for (const char *query : {"apple", "APPLE", "aPpLe", "a_ple", "_pple", "ap%", "a%", "%",
                              "apples", "appl", "äpple", "Äpple", "b", "B", "c", "zebra"}) {
        const QString word = QString::fromUtf8(query);
        QVERIFY(like.reset_and_bind_text(1, word, &error));
        const SqliteStatement::Step step = like.step(&error);
        QVERIFY(step != SqliteStatement::Step::Error);
        const QString expected =
            step == SqliteStatement::Step::Row ? like.column_text(3) : QStringLiteral("---");
        word_info info;
        QVERIFY2(dictionary.row_lookup(word, &info, &error), qPrintable(error));
        QVERIFY2(info.phonetic == expected, qPrintable(word + QLatin1String(": ") + info.phonetic +
                                                       QLatin1String(" != ") + expected));
        found += expected != QLatin1String("---");
    }
    QVERIFY(found >= 10); // the fixture really exercises matches
}

void TestDictionary::exam_tags_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("expected");
    QTest::addRow("all codes") << "zk gk cet4 cet6 ky toefl ielts gre"
                               << "中考 高考 四级 六级 研究生 托福 雅思 GRE";
    // "gky" contains both codes overlapping at the k. Replacing "gk" first gives "高考y"; the other
    // order would give "g研究生".
    QTest::addRow("gk goes before ky") << "gky"
                                       << "高考y";
    QTest::addRow("inside other text, every occurrence") << "xzkx zk"
                                                         << "x中考x 中考";
    QTest::addRow("NULL text stays") << "None"
                                     << "None";
}

void TestDictionary::exam_tags()
{
    QFETCH(QString, tags);
    QFETCH(QString, expected);
    QCOMPARE(replace_exam_tags(tags), expected);
}

void TestDictionary::sorted_lookup_gives_one_by_one_rows_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<int>("stop_at_poll"); // 0: never asked to stop
    QTest::addRow("built-in") << false << 0;
    QTest::addRow("large") << true << 0;
    QTest::addRow("built-in, stopped") << false << 5;
    QTest::addRow("large, stopped") << true << 5;
}

// The batch gives, for every word, what a lookup of that word alone gives;
// stopped part-way, it gives that for the words it reached and marks the rest.
void TestDictionary::sorted_lookup_gives_one_by_one_rows()
{
    QFETCH(bool, big);
    QFETCH(int, stop_at_poll);
    const QString path =
        m_dir.filePath(big ? QStringLiteral("vocabulary.rsf") : QStringLiteral("vocabulary.dll"));
    if (!QFile::exists(path)) {
        const QString sql = vocabulary_sql(big);
        QVERIFY(big ? StatsWorkspace::make_big_dict(sql, path)
                    : StatsWorkspace::make_sqlite(
                          path, QStringLiteral("CREATE TABLE englishwords (word TEXT, phonetic "
                                               "TEXT, meaning);\n") +
                                    sql));
    }
    const QStringList queries = vocabulary_queries();

    QVector<QStringList> expected;
    int not_found = 0;
    int case_twins = 0;
    {
        const auto one_by_one = open_dictionary(big, path);
        for (const QString &word : queries) {
            word_info info;
            QString error;
            QVERIFY2(one_by_one->row_lookup(word, &info, &error), qPrintable(error));
            expected.append(fields(info));
            not_found += info.phonetic == QLatin1String("---");
            case_twins += info.phonetic.startsWith(QLatin1String("P."));
        }
    }
    // The fixture reaches every kind of row.
    QVERIFY(not_found > 1000 && queries.size() - not_found > 3000);
    QCOMPARE(case_twins > 0, big);

    int polls = 0;
    const StopFn stop = [&] { return stop_at_poll > 0 && ++polls >= stop_at_poll; };
    QVector<word_info> infos;
    QVector<bool> looked_up;
    QString error;
    const Dictionary::Batch batch =
        open_dictionary(big, path)->row_lookup_sorted(queries, stop, &infos, &looked_up, &error);
    QCOMPARE(batch, stop_at_poll > 0 ? Dictionary::Batch::Stopped : Dictionary::Batch::Done);
    QCOMPARE(infos.size(), queries.size());
    QCOMPARE(looked_up.size(), queries.size());
    int reached = 0;
    for (int i = 0; i < queries.size(); ++i) {
        if (!looked_up.at(i))
            continue;
        ++reached;
        if (fields(infos.at(i)) != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("%1: %2 != %3")
                                 .arg(queries.at(i), fields(infos.at(i)).join(QLatin1Char('|')),
                                      expected.at(i).join(QLatin1Char('|')))));
    }
    if (stop_at_poll > 0) {
        // Asked every few hundred lookups: it went on for a while, then
        // stopped well before the end.
        QVERIFY2(reached >= 256 && reached < queries.size() / 2,
                 qPrintable(QString::number(reached)));
    } else {
        QCOMPARE(reached, queries.size());
    }
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file has to
// be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDictionary)
#include "tst_dictionary.moc"
