// The lemma map file, lemmatization and counting.

#include "stats/csv_reader.h"
#include "stats/lemma_map.h"
#include "stats/word_frequency.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

using Progress = QVector<QVector<int>>;
using Pairs = QVector<QPair<QString, int>>;

namespace {

// Flattens the list into plain pairs so that one QCOMPARE checks words, counts and order together.
// Nothing is sorted here, so a wrong order of ties shows up as a failure.
Pairs pairs(const WordList &words)
{
    Pairs out;
    for (const WordCount &w : words)
        out.append({w.word, w.count});
    return out;
}

} // namespace

// Qt Test runs a slot once per row added by the slot of the same name ending in _data, and the
// names in QFETCH must match the column names there. Tests that write files construct a
// StatsWorkspace first, because the counting functions are given no path here for the stop words
// or the lemma map.
class TestCounting : public QObject
{
    Q_OBJECT

private slots:
    void csv_data();
    void csv();
    void lemma_map_columns_by_header();
    void lemma_map_errors_data();
    void lemma_map_errors();
    void lemmatize_progress_data();
    void lemmatize_progress();
    void lemma_map_read_on_every_call();
    void shipped_lemma_map_matches_python_csv();
    void word_frequency_data();
    void word_frequency();
    void frequency_off_listing();
    void word_frequency_matches_its_steps_data();
    void word_frequency_matches_its_steps();
};

void TestCounting::csv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<QStringList>>("expected");
    QTest::addColumn<int>("unclosedLine"); // line of a quote never closed, else 0
    QTest::addRow("quoted comma, quote and line break")
        << QStringLiteral("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\"x\ny\",z")
        << QVector<QStringList>{{"a", "b,c", "say \"hi\""}, {"x\ny", "z"}} << 0;
    // A line holding only a quoted empty field is not blank: it gives a record with one empty
    // field. The second line feed and the second carriage return stand for truly blank lines and
    // give no record.
    QTest::addRow("blank lines skipped, empty fields kept")
        << QStringLiteral("a,\n\n,b\r\r\"\"\n") << QVector<QStringList>{{"a", ""}, {"", "b"}, {""}}
        << 0;
    // A quote opens a quoted field only at the start of the field, so here it is an ordinary
    // character and nothing is left unclosed.
    QTest::addRow("quote inside an unquoted field")
        << QStringLiteral("o\"k,2") << QVector<QStringList>{{"o\"k", "2"}} << 0;
    // Text after a closing quote is joined to the field, so "ab"c reads as abc. The comma that
    // ends the input still opens a last, empty field, although no line break follows.
    QTest::addRow("text after a closing quote, non-ASCII, trailing comma")
        << QStringLiteral("\"ab\"c,\"中\"\"文\",é\r\nz,")
        << QVector<QStringList>{{"abc", "中\"文", "é"}, {"z", ""}} << 0;
    QTest::addRow("lone CR and blank CR LF lines")
        << QStringLiteral("\r\n\ra\rb,\r\n") << QVector<QStringList>{{"a"}, {"b", ""}} << 0;
    // A quote may be the end of a field or the first half of an escaped quote, which only the next
    // character decides. With no next character it has to count as closing.
    QTest::addRow("quote closed as the last character")
        << QStringLiteral("a,\"b\"") << QVector<QStringList>{{"a", "b"}} << 0;
    // After the b, the first two quotes are one escaped quote and the third closes the field, so
    // the input ends outside quotes and the reported line is 0.
    QTest::addRow("escaped quote as the last characters")
        << QStringLiteral("\"b\"\"\"") << QVector<QStringList>{{"b\""}} << 0;
    // The open field swallows every record after its quote.
    QTest::addRow("unclosed quote swallows the rest")
        << QStringLiteral("a,b\r\nc,\"d\ne,f\n")
        << QVector<QStringList>{{"a", "b"}, {"c", "d\ne,f\n"}} << 2;
    QTest::addRow("unclosed after an escaped quote")
        << QStringLiteral("x\r\r\"a\"\"") << QVector<QStringList>{{"x"}, {"a\""}} << 3;
}

// The text reader and the byte reader (which the lemma map uses) agree.
void TestCounting::csv()
{
    QFETCH(QString, text);
    QFETCH(QVector<QStringList>, expected);
    QFETCH(int, unclosedLine);
    // Starts at a value no row expects, so a parser that leaves the line unset fails even in the
    // rows that expect 0.
    int line = -1;
    QCOMPARE(csv::parse(text, &line), expected);
    QCOMPARE(line, unclosedLine);
    const QByteArray utf8 = text.toUtf8();
    QVector<QStringList> from_bytes;
    // The byte reader hands over one record at a time as UTF-8 fields and returns the line of the
    // unclosed quote, where the text reader uses an out parameter. An unclosed last record must
    // still reach the callback, as the expected rows include it.
    line =
        csv::for_each_record(utf8.constData(), utf8.size(), [&](const std::vector<std::string> &f) {
            QStringList record;
            for (const std::string &field : f)
                record.append(QString::fromStdString(field));
            from_bytes.append(record);
        });
    QCOMPARE(from_bytes, expected);
    QCOMPARE(line, unclosedLine);
}

void TestCounting::lemma_map_columns_by_header()
{
    StatsWorkspace ws;
    // Columns found by name in any position; the last record of a form wins;
    // a BOM before the header does not hide the first column name.
    QVERIFY(ws.write_file(ws.lemma_map_path(), "\xEF\xBB\xBFreal_word,note,after_word\n"
                                               "be,\"x, y\",is\n"
                                               "go,,went\n"
                                               "wend,,went\n"
                                               "short\n"));
    LemmaMap map;
    QString error;
    QVERIFY2(map.load(LemmaMap::default_path(), &error), qPrintable(error));
    QCOMPARE(map.lemma(QStringLiteral("is")), QStringLiteral("be"));
    QCOMPARE(map.lemma(QStringLiteral("went")), QStringLiteral("wend"));
    QCOMPARE(map.lemma(QStringLiteral("be")), QStringLiteral("be")); // applied once, no chain
    // A word without an entry comes back unchanged, so callers need no separate check for unmapped
    // words.
    QCOMPARE(map.lemma(QStringLiteral("cats")), QStringLiteral("cats"));
    // The two entries are is and went: the second record for went replaces the first instead of
    // adding to the size, and the record with too few fields is skipped without failing the load.
    QCOMPARE(map.size(), 2);
}

void TestCounting::lemma_map_errors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");     // part of the error, when it matters
    QTest::addRow("missing file") << QByteArray() << QString();
    QTest::addRow("no real_word column") << QByteArray("after_word,lemma\nis,be\n") << QString();
    // The bytes FF and FE cannot occur in UTF-8, so the load has to fail rather than take in a
    // damaged form.
    QTest::addRow("not UTF-8") << QByteArray("after_word,real_word\n\xFF\xFE,be\n") << QString();
    // Loaded as if fine, this used to turn lemmatization silently off.
    QTest::addRow("unclosed quote")
        << QByteArray("after_word,real_word\nwent,go\n\"is,be\nate,eat\n") << "line 3";
}

void TestCounting::lemma_map_errors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    // In the row with empty content no map is written, so the call below meets a missing file and
    // not an empty one.
    if (!content.isEmpty())
        QVERIFY(ws.write_file(ws.lemma_map_path(), content));
    QStringList lemmas;
    QString error;
    QVERIFY(!get_orinal_word_list({"is"}, {}, &lemmas, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestCounting::lemmatize_progress_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<Progress>("expected");
    // Each step holds value, maximum and stage. A step goes out before every tenth word, counted
    // from 0, and there is no closing step: 25 words end at 20, not at 25.
    QTest::addRow("25 words") << 25 << Progress{{0, 25, 1}, {10, 25, 1}, {20, 25, 1}};
    QTest::addRow("11 words") << 11 << Progress{{0, 11, 1}, {10, 11, 1}};
    QTest::addRow("no words") << 0 << Progress{};
}

void TestCounting::lemmatize_progress()
{
    QFETCH(int, n);
    QFETCH(Progress, expected);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    QStringList words;
    // Alternates an unmapped word with a mapped one, so the first two results show both the
    // pass-through and the lookup.
    for (int i = 0; i < n; ++i)
        words.append(i % 2 ? QStringLiteral("cats") : QStringLiteral("dog"));
    Progress progress;
    QStringList lemmas;
    QString error;
    QVERIFY(get_orinal_word_list(
        words,
        [&](int v, int m, int s) {
            progress.append({v, m, s});
        },
        &lemmas, &error));
    QCOMPARE(progress, expected);
    QCOMPARE(lemmas.size(), n);
    // The row without words has no first two lemmas to compare, hence the guard.
    if (n > 1)
        QCOMPARE(lemmas.mid(0, 2), (QStringList{"dog", "cat"}));
}

// The shipped map, some 88,000 records, read by Python's csv module as the
// second opinion: every pair and nothing else.
void TestCounting::shipped_lemma_map_matches_python_csv()
{
    const QString path = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");
    QProcess python;
    // The script follows the same rules as the map: utf-8-sig drops a BOM, newline='' leaves line
    // breaks to the csv module, and the dict keeps the last record of a repeated form. It writes
    // one form, a tab and its lemma per line.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    pairs = {r['after_word']: r['real_word'] for r in "
                                 "csv.DictReader(f)}\n"
                                 "sys.stdout.write(''.join(k + '\\t' + v + '\\n' for k, v in "
                                 "pairs.items()))\n"),
                  path});
    // This is also false when the interpreter cannot be started, so the test needs Python at that
    // path and fails without it.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');

    LemmaMap map;
    QString error;
    QVERIFY2(map.load(path, &error), qPrintable(error));
    // Keeps the comparison from passing on two results that are equally short.
    QVERIFY(map.size() > 80000);
    QCOMPARE(map.size(), lines.size() - 1); // the output ends with a line feed
    // Mismatches are counted and compared once after the loop. Together with the equal sizes
    // above, zero mismatches means that both sides hold the same pairs, since Python's forms are
    // distinct.
    int differing = 0;
    for (const QByteArray &line : lines) {
        const int tab = line.indexOf('\t');
        // Skips the empty piece that split leaves after the final line feed.
        if (tab < 0)
            continue;
        // The lookup takes a pointer and a length, so the form is found in place within the line,
        // without cutting it out or ending it with a zero.
        const auto lemma = map.find(line.constData(), std::size_t(tab));
        if (!lemma || *lemma != line.mid(tab + 1).toStdString())
            ++differing;
    }
    QCOMPARE(differing, 0);
    QCOMPARE(map.lemma(QStringLiteral("went")), QStringLiteral("go"));
}

// Rewrites the map between two calls in the same process: the second call must give wend, so a map
// kept from the first call would fail here.
void TestCounting::lemma_map_read_on_every_call()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("went,go\n"));
    QStringList lemmas;
    QString error;
    QVERIFY(get_orinal_word_list({"went"}, {}, &lemmas, &error));
    QCOMPARE(lemmas, QStringList{"go"});
    QVERIFY(ws.write_lemma_map("went,wend\n"));
    QVERIFY(get_orinal_word_list({"went"}, {}, &lemmas, &error));
    QCOMPARE(lemmas, QStringList{"wend"});
}

void TestCounting::word_frequency_data()
{
    QTest::addColumn<QByteArray>("stopwords");
    QTest::addColumn<int>("huanyuan_mode");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<Pairs>("expected");

    const QStringList ties{"dog", "cat", "dog", "cat", "bird"};
    QTest::addRow("ties keep first occurrence")
        << QByteArray("none") << 0 << ties << Pairs{{"dog", 2}, {"cat", 2}, {"bird", 1}};
    // Enough entries that an unstable sort would reorder the ties.
    QStringList many;
    // zz is appended last but counted twice, so it must come first, ahead of the 24 words from aa
    // to xx, which keep their text order.
    Pairs many_expected{{"zz", 2}};
    for (char a = 'a'; a <= 'x'; ++a) {
        const QString word = QString(QLatin1Char(a)) + QLatin1Char(a);
        many.append(word);
        many_expected.append({word, 1});
    }
    many << "zz"
         << "zz";
    QTest::addRow("many ties") << QByteArray("none") << 0 << many << many_expected;
    QTest::addRow("higher count moves up")
        << QByteArray("none") << 0 << QStringList{"ox", "bee", "bee"}
        << Pairs{{"bee", 2}, {"ox", 1}};
    // "is" -> "be" (a stop word): neither is nor be is counted.
    QTest::addRow("lemma that is a stop word is dropped")
        << QByteArray("be") << 1 << QStringList{"is", "is", "cats", "cat"} << Pairs{{"cat", 2}};
    // The token as has two letters and passes by itself; only its lemma a is too short. The length
    // therefore has to be checked after lemmatization as well.
    QTest::addRow("lemma of one letter is dropped")
        << QByteArray("none") << 1 << QStringList{"as", "cats"} << Pairs{{"cat", 1}};
    // With the map unused, is does not become be, so the stop word be has nothing to remove, and
    // cats and cat remain separate entries.
    QTest::addRow("lemmatization off") << QByteArray("be") << 0 << QStringList{"is", "cats", "cat"}
                                       << Pairs{{"is", 1}, {"cats", 1}, {"cat", 1}};
    QTest::addRow("any mode but 1 is off")
        << QByteArray("none") << 2 << QStringList{"cats"} << Pairs{{"cats", 1}};
    QTest::addRow("default stop-word file")
        << word_lists::default_stopword_text().toUtf8() << 0
        << QStringList{"add", "stop", "words", "like", "the", "a", "and", "so", "on", "don", "t"}
        << Pairs{{"don", 1}};
    // Stop words are compared with case and are not lowered first, so The and CAT remove neither
    // of the lower-case tokens.
    QTest::addRow("capitalised stop-word entry")
        << QByteArray("The\nCAT") << 0 << QStringList{"the", "cat"}
        << Pairs{{"the", 1}, {"cat", 1}};
}

void TestCounting::word_frequency()
{
    QFETCH(QByteArray, stopwords);
    QFETCH(int, huanyuan_mode);
    QFETCH(QStringList, tokens);
    QFETCH(Pairs, expected);
    StatsWorkspace ws;
    QVERIFY(ws.write_file(word_lists::stopword_file(), stopwords));
    QVERIFY(ws.write_lemma_map("is,be\ncats,cat\nas,a\n"));
    WordList words;
    QString error;
    // The leading :: is needed: inside the class the plain name would find the test slot instead
    // of the function under test.
    QVERIFY2(::word_frequency(tokens, huanyuan_mode, {}, &words, &error), qPrintable(error));
    QCOMPARE(pairs(words), expected);
}

void TestCounting::frequency_off_listing()
{
    StatsWorkspace ws;
    // Both stop words also occur in the tokens below, so their presence in the result shows that
    // this listing ignores the file.
    QVERIFY(ws.write_file(word_lists::stopword_file(), "the dog"));
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    WordList words;
    QString error;
    Progress progress;
    // Lemmatized, in text order, one entry per token: no stop words removed,
    // one-letter words kept.
    QVERIFY(::frequency_off_listing(
        {"cats", "the", "cats", "a", "dog"},
        [&](int v, int m, int s) {
            progress.append({v, m, s});
        },
        &words, &error));
    // The two cat entries stay apart with a count of 1 each, because this mode lists tokens and
    // does not merge equal words.
    QCOMPARE(pairs(words), (Pairs{{"cat", 1}, {"the", 1}, {"cat", 1}, {"a", 1}, {"dog", 1}}));
    QCOMPARE(progress, (Progress{{0, 5, 1}}));
}

void TestCounting::word_frequency_matches_its_steps_data()
{
    QTest::addColumn<int>("huanyuan_mode");
    QTest::addColumn<uint>("seed");
    // Fixed seeds give the same token lists on every run, so a failing row can be repeated.
    for (uint seed : {1u, 2u, 3u}) {
        QTest::addRow("lemmatized, seed %u", seed) << 1 << seed;
        QTest::addRow("not lemmatized, seed %u", seed) << 0 << seed;
    }
}

// word_frequency decides once per distinct word; it must give exactly what
// the steps give when applied token by token, progress included.
void TestCounting::word_frequency_matches_its_steps()
{
    QFETCH(int, huanyuan_mode);
    QFETCH(uint, seed);
    StatsWorkspace ws;
    QVERIFY(ws.write_file(word_lists::stopword_file(), "be,the x The"));
    // Forms to stop words, to one letter, chains (applied once), to new words.
    QVERIFY(ws.write_lemma_map("is,be\nare,be\nas,a\ncats,cat\ncat,feline\ngeese,goose\n"
                               "went,go\ngoes,go\n"));
    // Covers each kind of form in the map. Since the map is applied once, cats counts as cat while
    // cat itself counts as feline, and feline tokens join the latter.
    const QStringList vocabulary{"is",   "are",  "as",  "cats", "cat",   "geese", "goose",
                                 "went", "goes", "go",  "the",  "a",     "x",     "be",
                                 "dog",  "owl",  "emu", "yak",  "feline"};
    QRandomGenerator rng(seed);
    QStringList tokens;
    // 997 draws from 19 words guarantee many repeats, which is where deciding per distinct word
    // could drift from deciding per token.
    for (int i = 0; i < 997; ++i)
        tokens.append(vocabulary.at(static_cast<int>(rng.bounded(vocabulary.size()))));

    QString error;
    Progress expected_progress;
    // Builds the reference from the separate steps. Lemmatization sees only what this first
    // removal leaves, so the progress maximum is that number of tokens, not 997 and not the number
    // of distinct words.
    QStringList steps = removeStopwords(tokens, get_stopwords());
    if (huanyuan_mode == 1) {
        QStringList lemmas;
        QVERIFY(get_orinal_word_list(
            steps,
            [&](int v, int m, int st) {
                expected_progress.append({v, m, st});
            },
            &lemmas, &error));
        // Lemmas can be stop words themselves: is passes the first removal, becomes be and must be
        // dropped here.
        steps = removeStopwords(lemmas, get_stopwords());
    }
    Pairs expected; // counted by a plain scan, stable-sorted
    // qAsConst keeps the range loop from detaching the shared list and copying it.
    for (const QString &w : qAsConst(steps)) {
        auto it = std::find_if(expected.begin(), expected.end(),
                               [&](const QPair<QString, int> &p) { return p.first == w; });
        if (it == expected.end())
            expected.append({w, 1});
        else
            ++it->second;
    }
    // The scan above appends words in order of first occurrence, and a stable sort by count alone
    // preserves that order among ties.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QPair<QString, int> &a, const QPair<QString, int> &b) {
                         return a.second > b.second;
                     });

    Progress progress;
    WordList words;
    QVERIFY(::word_frequency(
        tokens, huanyuan_mode,
        [&](int v, int m, int st) {
            progress.append({v, m, st});
        },
        &words, &error));
    QCOMPARE(pairs(words), expected);
    // Without lemmatization the expected list stays empty, so word_frequency must then report no
    // progress at all.
    QCOMPARE(progress, expected_progress);
    // Checks count_words by itself against the plain scan, so a failure here points to counting
    // rather than to stop words or lemmas.
    QCOMPARE(pairs(count_words(steps)), expected);
}

// Supplies a main function without a GUI application, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCounting)
#include "tst_counting.moc"
