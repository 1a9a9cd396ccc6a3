// The example-sentence search: the corpus readers, the match rule, the loop
// with its limit rule, the index against the plain scan, and the whole job
// with its messages and open cases.

#include "../env_text.h"
#include "corpus/search_word.h"
#include "corpus_fixture.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>
#include <climits>

using namespace search_word;

namespace {

// The outcome of one search run. Records and messages are kept side by side so that a test can
// hold both against another run, or against each other: limit_rule expects as many messages as
// records.
struct Collected
{
    QVector<ExampleRecord> records;
    QStringList messages;
};

Collected scan(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &corpus, int limit)
{
    Collected c;
    search_loop_scan(pairs, corpus, limit, &c.records, [&c](const QString &m) { c.messages << m; });
    return c;
}

// The counterpart of scan() that goes through search_loop. For equal arguments the tests expect
// equal records and messages, in the same order.
Collected indexed(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &corpus, int limit)
{
    Collected c;
    search_loop(pairs, corpus, limit, &c.records, [&c](const QString &m) { c.messages << m; });
    return c;
}

QStringList flatten(const QVector<ExampleRecord> &records)
{
    QStringList out;
    for (const ExampleRecord &r : records)
        out << r.word + QLatin1Char('|') + r.text + QLatin1Char('|') + r.path + QLatin1Char('|') +
                   r.lemma;
    return out;
}

// Gives each text the same path, which is enough where a test looks only at the order and number
// of matches.
QVector<CorpusEntry> entries(const QStringList &texts, const QString &path = QStringLiteral("./f"))
{
    QVector<CorpusEntry> out;
    for (const QString &t : texts)
        out.append({t, path});
    return out;
}

QStringList run_job(int mode, int limit, bool *ok, QString *error)
{
    QStringList messages;
    SearchData data;
    *ok = run_example_search(
        mode, limit, data, [&](const QString &m) { messages << m; }, StopFn(), error);
    return messages;
}

} // namespace

class TestExampleSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        put_env_text("LEXMORA_CORPUS_CONTACT", QStringLiteral("  联系：test@example.invalid  "));
    }

    void decode_drops_invalid_bytes_data();
    void decode_drops_invalid_bytes();
    void subtitle_lines_data();
    void subtitle_lines();
    void article_sentences_data();
    void article_sentences();
    void smart_find_rule_data();
    void smart_find_rule();
    void parse_limit_field_data();
    void parse_limit_field();

    void limit_rule_data();
    void limit_rule();
    void word_shown_not_lemma();
    void indexed_equals_scan_data();
    void indexed_equals_scan();

    void readers_match_python_on_megabytes_data();
    void readers_match_python_on_megabytes();
    void list_files_in_listing_order();
    void whole_job_messages_in_order();
    void open_cases_data();
    void open_cases();
    void sub_folder_is_skipped();
    void wrapped_article_lines_match_at_their_ends();
    void entries_refused_before_reading_data();
    void entries_refused_before_reading();
};

void TestExampleSearch::decode_drops_invalid_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("bom kept") << QByteArray("\xEF\xBB\xBFHi") << QStringLiteral("\uFEFFHi");
    QTest::addRow("chinese and emoji")
        << QByteArray("\xE4\xBD\xA0 \xF0\x9F\x98\x80") << QStringLiteral("你 😀");
    QTest::addRow("stray bytes") << QByteArray("a\xFF"
                                               "b\x80"
                                               "c")
                                 << QStringLiteral("abc");
    QTest::addRow("cut sequence then ascii") << QByteArray("a\xE4\xBD"
                                                           "b")
                                             << QStringLiteral("ab");
    QTest::addRow("cut sequence at end") << QByteArray("go\xE4\xBD") << QStringLiteral("go");
    QTest::addRow("overlong slash") << QByteArray("x\xC0\xAFy") << QStringLiteral("xy");
    QTest::addRow("encoded surrogate") << QByteArray("x\xED\xA0\x80y") << QStringLiteral("xy");
    QTest::addRow("beyond U+10FFFF") << QByteArray("x\xF4\x90\x80\x80y") << QStringLiteral("xy");
    QTest::addRow("gbk bytes") << QByteArray("go \xC4\xE3\xBA\xC3 home")
                               << QStringLiteral("go  home");
}

void TestExampleSearch::decode_drops_invalid_bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decode_utf8_dropping_invalid(bytes), text);
}

void TestExampleSearch::subtitle_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("mixed line ends") << QStringLiteral("a\r\nb\rc\nd")
                                     << QStringList{QStringLiteral("a\n"), QStringLiteral("b\n"),
                                                    QStringLiteral("c\n"), QStringLiteral("d")};
    QTest::addRow("ends with line end")
        << QStringLiteral("a\n\n") << QStringList{QStringLiteral("a\n"), QStringLiteral("\n")};
    QTest::addRow("empty") << QString() << QStringList();
    QTest::addRow("bom stays on the first line")
        << QStringLiteral("\uFEFFI go home\r\n")
        << QStringList{QStringLiteral("\uFEFFI go home\n")};
}

void TestExampleSearch::subtitle_lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(split_subtitle_lines(text), lines);
}

void TestExampleSearch::article_sentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");
    QTest::addRow("two sentences")
        << QStringLiteral("We go. They stay.")
        << QStringList{QStringLiteral("We go"), QStringLiteral(" They stay"), QString()};
    // A line end inside a paragraph separates two words like a blank.
    QTest::addRow("line end between words is a blank")
        << QStringLiteral("We go\r\nhome? Yes")
        << QStringList{QStringLiteral("We go home"), QStringLiteral(" Yes")};
    QTest::addRow("hard-wrapped paragraph")
        << QStringLiteral("Maria\nBertram had\nnot come to\nsee us.")
        << QStringList{QStringLiteral("Maria Bertram had not come to see us"), QString()};
    QTest::addRow("paragraph break")
        << QStringLiteral("Chapter 1\n\nIt was late.\r\n\r\nThe end")
        << QStringList{QStringLiteral("Chapter 1 It was late"), QStringLiteral(" The end")};
    QTest::addRow("line ends at the edges")
        << QStringLiteral("\n\nWe go\n") << QStringList{QStringLiteral("We go")};
    QTest::addRow("line end after the mark")
        << QStringLiteral("\uFEFF\nWe go.\nThey stay")
        << QStringList{QStringLiteral("\uFEFFWe go"), QStringLiteral(" They stay")};
    QTest::addRow("pairs of blanks collapse once")
        << QStringLiteral("a  b   c    d") << QStringList{QStringLiteral("a b  c  d")};
    QTest::addRow("blank pair across a joined line end")
        << QStringLiteral("a \n b") << QStringList{QStringLiteral("a  b")};
    QTest::addRow("line end beside a blank")
        << QStringLiteral("a \nb c\n d") << QStringList{QStringLiteral("a b c d")};
    QTest::addRow("bom kept") << QStringLiteral("\uFEFFHi. x")
                              << QStringList{QStringLiteral("\uFEFFHi"), QStringLiteral(" x")};
    QTest::addRow("empty file") << QString() << QStringList{QString()};
}

void TestExampleSearch::article_sentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);
    QCOMPARE(split_article_sentences(text), sentences);
}

void TestExampleSearch::smart_find_rule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<bool>("match");
    QTest::addRow("dialogue line, test 3")
        << QStringLiteral("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,I go home\n")
        << QStringLiteral("go") << true;
    QTest::addRow("before a line end")
        << QStringLiteral("I want to go\n") << QStringLiteral("go") << false;
    QTest::addRow("capitalised") << QStringLiteral("Go on\n") << QStringLiteral("go") << false;
    QTest::addRow("test 1 start") << QStringLiteral("go home") << QStringLiteral("go") << true;
    QTest::addRow("test 2 end") << QStringLiteral("We go") << QStringLiteral("go") << true;
    QTest::addRow("test 4 full stop") << QStringLiteral("I go.\n") << QStringLiteral("go") << true;
    QTest::addRow("test 5 comma") << QStringLiteral("I go, then") << QStringLiteral("go") << true;
    QTest::addRow("test 6 question") << QStringLiteral("Do I go?") << QStringLiteral("go") << true;
    QTest::addRow("exclamation") << QStringLiteral("I go!") << QStringLiteral("go") << false;
    QTest::addRow("semicolon then later match")
        << QStringLiteral("I go; you go home") << QStringLiteral("go") << true;
    QTest::addRow("part of a word")
        << QStringLiteral("ago going gone") << QStringLiteral("go") << false;
    QTest::addRow("text is the lemma") << QStringLiteral("go") << QStringLiteral("go") << false;
    QTest::addRow("after a tab") << QStringLiteral("I\tgo home") << QStringLiteral("go") << false;
}

void TestExampleSearch::smart_find_rule()
{
    QFETCH(QString, text);
    QFETCH(QString, lemma);
    QFETCH(bool, match);
    QCOMPARE(smart_find(text, lemma), match);
}

// Where ok is false the limit column is only a filler, since the test compares the number just for
// accepted fields.
void TestExampleSearch::parse_limit_field_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("limit");
    QTest::addRow("plain") << QStringLiteral("10") << true << 10;
    QTest::addRow("blanks and line ends") << QStringLiteral(" \t+5\n") << true << 5;
    QTest::addRow("negative") << QStringLiteral("-3") << true << -3;
    // Twenty digits do not fit in 64 bits either, so the clamp must also hold for numbers that a
    // plain 64-bit conversion would refuse.
    QTest::addRow("huge clamps") << QStringLiteral("99999999999999999999") << true << INT_MAX;
    QTest::addRow("huge negative clamps") << QStringLiteral("-99999999999") << true << INT_MIN;
    QTest::addRow("empty") << QString() << false << 0;
    QTest::addRow("sign only") << QStringLiteral("+") << false << 0;
    QTest::addRow("decimal point") << QStringLiteral("1.5") << false << 0;
    QTest::addRow("inner blank") << QStringLiteral("1 0") << false << 0;
    QTest::addRow("letters") << QStringLiteral("ten") << false << 0;
    // These are decimal digits in Unicode, yet only the ASCII ones count.
    QTest::addRow("fullwidth digits") << QStringLiteral("１０") << false << 0;
}

void TestExampleSearch::parse_limit_field()
{
    QFETCH(QString, field);
    QFETCH(bool, ok);
    QFETCH(int, limit);
    int parsed = 0;
    QCOMPARE(parse_limit(field, &parsed), ok);
    if (ok)
        QCOMPARE(parsed, limit);
}

void TestExampleSearch::limit_rule_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("beta");
    QTest::addColumn<int>("gamma");
    // alpha stands 3 times, beta 20 times, gamma only in the first entry.
    QTest::addRow("limit 10") << 10 << 3 << 10 << 1;
    QTest::addRow("limit 1") << 1 << 1 << 1 << 1;
    // The limit takes effect only after an entry has been tried. Gamma stands in entry 0 and is
    // recorded once; alpha and beta first appear later, so they get nothing. A negative limit acts
    // the same way.
    QTest::addRow("limit 0 tries the first entry") << 0 << 0 << 0 << 1;
    QTest::addRow("negative limit") << -4 << 0 << 0 << 1;
}

// Builds 31 entries with known hits and checks the counts for both search paths, then the order of
// the hits and the equality of the two results.
void TestExampleSearch::limit_rule()
{
    QFETCH(int, limit);
    QFETCH(int, alpha);
    QFETCH(int, beta);
    QFETCH(int, gamma);
    QStringList texts{QStringLiteral("gamma and more\n")};
    for (int i = 0; i < 30; ++i) {
        QString t = QStringLiteral("line %1\n").arg(i);
        // Alpha goes into i = 3, 13 and 23. This comes before the beta step, which puts its words
        // in front of the text, so i = 3 and 13 hold both words.
        if (i % 10 == 3)
            t = QStringLiteral("an alpha here\n");
        // Of the 30 values, ten leave a remainder of 2, and i < 6 lets 2 and 5 of those through.
        // Beta thus stands in 22 entries, enough for the limit of 10 to cut it short.
        if (i % 3 != 2 || i < 6)
            t = QStringLiteral("some beta, ") + t;
        texts << t;
    }
    const QVector<CorpusEntry> corpus = entries(texts);
    const QVector<WordPair> pairs{{QStringLiteral("alpha"), QStringLiteral("alpha")},
                                  {QStringLiteral("beta"), QStringLiteral("beta")},
                                  {QStringLiteral("gamma"), QStringLiteral("gamma")}};
    for (const Collected &c : {scan(pairs, corpus, limit), indexed(pairs, corpus, limit)}) {
        QMap<QString, int> counts;
        for (const ExampleRecord &r : c.records)
            ++counts[r.word];
        QCOMPARE(counts.value(QStringLiteral("alpha")), alpha);
        QCOMPARE(counts.value(QStringLiteral("beta")), beta);
        QCOMPARE(counts.value(QStringLiteral("gamma")), gamma);
        // Each record is announced by exactly one message.
        QCOMPARE(c.messages.size(), c.records.size());
    }
    // The first matches in corpus order.
    const Collected c = scan(pairs, corpus, limit);
    // Rows are found by text, and indexOf returns the first equal one. At limit 10 the last beta
    // hit is i = 10, so the texts are still distinct. A limit of 12 or more would reach i = 13,
    // whose text equals that of i = 3, and the order check would then fail.
    QVector<int> beta_rows;
    for (const ExampleRecord &r : c.records) {
        if (r.word == QLatin1String("beta"))
            beta_rows << texts.indexOf(r.text);
    }
    QVERIFY(std::is_sorted(beta_rows.begin(), beta_rows.end()));
    QCOMPARE(flatten(indexed(pairs, corpus, limit).records), flatten(c.records));
}

void TestExampleSearch::word_shown_not_lemma()
{
    const QVector<CorpusEntry> corpus =
        entries({QStringLiteral("I go home\n"), QStringLiteral("we go\n")},
                QStringLiteral("./电影字幕语料/a.ass"));
    // A repeated word is searched again; went is searched through go.
    const QVector<WordPair> pairs{{QStringLiteral("went"), QStringLiteral("go")},
                                  {QStringLiteral("went"), QStringLiteral("go")}};
    const Collected c = indexed(pairs, corpus, 10);
    QCOMPARE(c.messages, QStringList({QStringLiteral("查找：  went  I go home\n"),
                                      QStringLiteral("查找：  went  I go home\n")}));
    QCOMPARE(flatten(c.records),
             QStringList({QStringLiteral("went|I go home\n|./电影字幕语料/a.ass|go"),
                          QStringLiteral("went|I go home\n|./电影字幕语料/a.ass|go")}));
}

void TestExampleSearch::indexed_equals_scan_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("limit");
    QTest::addRow("small, limit 3") << 400 << 60 << 3;
    QTest::addRow("small, limit 0") << 400 << 60 << 0;
    // The limit is larger than the number of entries, so no word can reach it and the whole corpus
    // is gone through.
    QTest::addRow("small, no effective limit") << 400 << 60 << 100000;
    QTest::addRow("real size, limit 10") << 30000 << 400 << 10;
}

void TestExampleSearch::indexed_equals_scan()
{
    QFETCH(int, lines);
    QFETCH(int, words);
    QFETCH(int, limit);
    QRandomGenerator rng(7 + lines + limit);
    const QStringList vocabulary{"go", "goes", "went", "home",  "Go",   "ago",  "the",
                                 "a",  "I",    "you",  "run",   "runs", "time", "stay",
                                 "we", "they", "café", "naïve", "x",    "y"};
    const QStringList glue{" ", " ", " ", ", ", ". ", "? ", "! ", "; ", "  ", "\t", "-", "\""};
    // A first entry that many lemmas match, for the limit of 0.
    QVector<CorpusEntry> corpus{
        {QStringLiteral("go home, I run. we stay? x the time y\n"), QStringLiteral("./f")}};
    for (int i = 1; i < lines; ++i) {
        QString t;
        const int n = rng.bounded(0, 8);
        for (int k = 0; k < n; ++k)
            t += (k ? glue.at(rng.bounded(glue.size())) : QString()) +
                 vocabulary.at(rng.bounded(vocabulary.size()));
        const int end = rng.bounded(4);
        t += end == 0   ? QStringLiteral("\n")
             : end == 1 ? QStringLiteral(".")
             : end == 2 ? QStringLiteral(" ")
                        : QString();
        corpus.append({t, QStringLiteral("./f%1").arg(i % 7)});
    }
    // Lemmas that the index cannot serve must fall back to scanning.
    QStringList lemmas = vocabulary;
    lemmas << QString() << QStringLiteral("go home") << QStringLiteral("go.")
           << QStringLiteral("I,") << QStringLiteral("?") << QStringLiteral("go\n")
           << QStringLiteral("missing");
    QVector<WordPair> pairs;
    for (int i = 0; i < words; ++i) {
        const QString lemma = lemmas.at(rng.bounded(lemmas.size()));
        pairs.append({QStringLiteral("w%1").arg(i), lemma});
    }
    const Collected plain = scan(pairs, corpus, limit);
    const Collected fast = indexed(pairs, corpus, limit);
    QVERIFY(plain.records.size() > (limit > 0 ? words / 4 : 3));
    QCOMPARE(flatten(fast.records), flatten(plain.records));
    QCOMPARE(fast.messages, plain.messages);
}

void TestExampleSearch::readers_match_python_on_megabytes_data()
{
    QTest::addColumn<bool>("subtitles");
    QTest::addRow("subtitle lines") << true;
    QTest::addRow("article sentences") << false;
}

// Python writes a few megabytes of UTF-8 with a byte-order mark, all three
// line ends and invalid bytes, and reads it back its own way (text mode,
// invalid bytes ignored): our readers must give the same units.
void TestExampleSearch::readers_match_python_on_megabytes()
{
    QFETCH(bool, subtitles);
    StatsWorkspace ws;
    const QString script = QStringLiteral(R"(
import json, random, re, sys
rng = random.Random(11)
words = ["go", "home", "I", "we", "Go", "你好", "世界", "café", "\U0001F600", "{\\an8}", "\\N"]
bad = [b"\xff", b"\xe4\xbd", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\x80"]
ends = [b"\r\n", b"\n", b"\r"]
out = [b"\xef\xbb\xbf"]
for i in range(40000):
    text = " ".join(rng.choice(words) for _ in range(rng.randint(0, 12)))
    text += rng.choice(["", ".", "?", "  ", ". ", " . x"])
    line = ("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,," + text).encode()
    if rng.random() < 0.2:
        cut = rng.randint(0, len(line))
        line = line[:cut] + rng.choice(bad) + line[cut:]
    out.append(line + rng.choice(ends))
    if rng.random() < 0.05:
        out.append(rng.choice(ends))  # a paragraph break
out.append(b"last line without end")
with open("corpus.txt", "wb") as f:
    f.write(b"".join(out))
with open("corpus.txt", encoding="utf-8", errors="ignore", newline=None) as f:
    text = f.read()
if sys.argv[1] == "lines":
    parts = text.split("\n")
    units = [p + "\n" for p in parts[:-1]] + ([parts[-1]] if parts[-1] else [])
else:
    text = text.replace("  ", " ")
    # A run of line ends between two non-blank characters is one blank.
    out, last = [], 0
    for m in re.finditer(r"\n+", text):
        out.append(text[last:m.start()])
        i, e = m.start(), m.end()
        at_start = i == 0 or (i == 1 and text[0] == "\ufeff")
        if not at_start and e < len(text) and text[i - 1] != " " and text[e] != " ":
            out.append(" ")
        last = e
    out.append(text[last:])
    units = re.split(r"[.?]", "".join(out))
with open("expected.json", "w", encoding="utf-8") as f:
    json.dump(units, f)
)");
    QProcess py;
    py.start(corpus_fixture::python(),
             {QStringLiteral("-c"), script,
              subtitles ? QStringLiteral("lines") : QStringLiteral("sentences")});
    QVERIFY(py.waitForFinished(120000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QVERIFY(QFileInfo(QStringLiteral("corpus.txt")).size() > 2 * 1024 * 1024);
    QStringList expected;
    for (const QJsonValue &v :
         QJsonDocument::fromJson(StatsWorkspace::read_bytes(QStringLiteral("expected.json")))
             .array())
        expected << v.toString();
    QStringList units;
    QString error;
    QVERIFY(subtitles ? read_ass_files(QStringLiteral("corpus.txt"), &units, &error)
                      : read_file(QStringLiteral("corpus.txt"), &units, &error));
    QVERIFY(expected.size() > 20000);
    QVERIFY2(expected.first().startsWith(QChar(0xFEFF)), qPrintable(expected.first().left(40)));
    QCOMPARE(units.size(), expected.size());
    for (int i = 0; i < units.size(); ++i) {
        if (units.at(i) != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("unit %1 differs: %2 / %3")
                                 .arg(i)
                                 .arg(units.at(i), expected.at(i))));
    }
}

void TestExampleSearch::list_files_in_listing_order()
{
    StatsWorkspace ws;
    QDir().mkdir(QStringLiteral("c"));
    const QStringList names{"b.ass", "a.srt", ".hidden", "子目录", "Z.txt", "m.ass"};
    for (const QString &name : names) {
        if (name == QLatin1String("子目录"))
            QVERIFY(QDir(QStringLiteral("c")).mkdir(name));
        else
            QVERIFY(corpus_fixture::write_text(QStringLiteral("c/") + name, QStringLiteral("x")));
    }
    QProcess py;
    py.start(corpus_fixture::python(),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import os,sys\nsys.stdout.buffer.write('\\n'.join(os.listdir('c')).encode())")});
    QVERIFY(py.waitForFinished(60000));
    QStringList expected;
    for (const QString &name :
         QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n')))
        expected << QStringLiteral("./c/") + name;
    QStringList paths;
    QString error;
    QVERIFY(list_files(QStringLiteral("./c"), &paths, &error));
    QCOMPARE(paths, expected);
    QVERIFY(!list_files(QStringLiteral("./none"), &paths, &error));
    QVERIFY(error.contains(QStringLiteral("./none")));
}

void TestExampleSearch::whole_job_messages_in_order()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("went,go\n"));
    QVERIFY(corpus_fixture::write_text(QStringLiteral("words.txt"),
                                       QStringLiteral("\uFEFFWent home; zebra.\n")));
    QVERIFY(QDir().mkdir(QStringLiteral("电影字幕语料")));
    QVERIFY(StatsWorkspace::write_file(
        QStringLiteral("电影字幕语料/a.ass"),
        "[Events]\r\nDialogue: "
        "0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\an8}\xE4\xBD\xA0\xE5\xA5\xBD\\NI go home\r\n"
        "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Go on\r\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Back home \xFF"
        "again"));
    bool ok = false;
    QString error;
    const QStringList messages = run_job(kSubtitleMode, 10, &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    const QString line1 = QStringLiteral(
        "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\an8}你好\\NI go home\n");
    const QString line3 =
        QStringLiteral("Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Back home again");
    const QString dollars(66, QLatin1Char('$'));
    const QStringList expected{
        QStringLiteral("你已设置每个单词导出10个例句"),
        QStringLiteral("正在努力整理字幕文件例句"),
        QStringLiteral("正在努力统计单词中，请喝口茶稍等一会儿"),
        QStringLiteral("查找：  went  ") + line1,
        QStringLiteral("查找：  home  ") + line3,
        QStringLiteral("电影语料输出：went   你好   I go home"),
        QStringLiteral("电影语料输出：home      Back home again"),
        dollars,
        QStringLiteral("$$                    单词整理完成。                             $$"),
        QStringLiteral("$$  联系：test@example.invalid  $$"),
        dollars};
    QCOMPARE(messages, expected);
    QCOMPARE(corpus_fixture::files_starting(QStringLiteral("电影字幕语料整理结果")).size(), 1);
    // Nothing else is left in the folder: the temporary name was renamed.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestExampleSearch::open_cases_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing words.txt")
        << QByteArray() << true << false << QStringLiteral("找不到单词文件 ./words.txt");
    QTest::addRow("words.txt not UTF-8")
        << QByteArray("go \xC4\xE3") << true << false << QStringLiteral("不是 UTF-8 编码");
    QTest::addRow("missing folder")
        << QByteArray("go") << false << false << QStringLiteral("找不到语料文件夹 ./英语文章语料");
    QTest::addRow("unreadable corpus file")
        << QByteArray("go") << true << true
        << QStringLiteral("无法读取语料文件 ./英语文章语料/gone.txt");
}

void TestExampleSearch::open_cases()
{
    QFETCH(QByteArray, words);
    QFETCH(bool, folder);
    QFETCH(bool, dangling);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    if (!words.isEmpty())
        QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), words));
    if (folder) {
        QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
        QVERIFY(corpus_fixture::write_text(QStringLiteral("英语文章语料/a.txt"),
                                           QStringLiteral("We go.")));
    }
    if (dangling)
        QVERIFY(QFile::link(QStringLiteral("nowhere"), QStringLiteral("英语文章语料/gone.txt")));
    bool ok = true;
    QString error;
    const QStringList messages = run_job(kArticleMode, 10, &ok, &error);
    QVERIFY(!ok);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!messages.contains(QString(66, QLatin1Char('$'))));
    QVERIFY(corpus_fixture::files_starting(QStringLiteral("英语文章语料整理结果")).isEmpty());
}

void TestExampleSearch::sub_folder_is_skipped()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(corpus_fixture::write_text(QStringLiteral("words.txt"), QStringLiteral("go")));
    QVERIFY(QDir().mkpath(QStringLiteral("英语文章语料/old")));
    QVERIFY(corpus_fixture::write_text(QStringLiteral("英语文章语料/old/b.txt"),
                                       QStringLiteral("They go.")));
    QVERIFY(corpus_fixture::write_text(QStringLiteral("英语文章语料/a.txt"),
                                       QStringLiteral("We go. Fine.")));
    bool ok = false;
    QString error;
    const QStringList messages = run_job(kArticleMode, 10, &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(messages.contains(
        QStringLiteral("跳过子文件夹 ./英语文章语料/old：只读取语料文件夹里的文件。")));
    QVERIFY(messages.contains(QStringLiteral("查找：  go  We go")));
    QVERIFY(!messages.join(QLatin1Char('\n')).contains(QStringLiteral("They")));
    QCOMPARE(corpus_fixture::files_starting(QStringLiteral("英语文章语料整理结果")).size(), 1);
}

// Words at the end or start of a wrapped line stay words: "had" and "see"
// are found, and the sentence reads as written, not "hadnot" or "tosee".
void TestExampleSearch::wrapped_article_lines_match_at_their_ends()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(corpus_fixture::write_text(QStringLiteral("words.txt"), QStringLiteral("had see")));
    QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
    QVERIFY(corpus_fixture::write_text(
        QStringLiteral("英语文章语料/a.txt"),
        QStringLiteral("Maria Bertram had\r\nnot come to\r\nsee us.\r\n")));
    bool ok = false;
    QString error;
    const QStringList messages = run_job(kArticleMode, 10, &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    const QString sentence = QStringLiteral("Maria Bertram had not come to see us");
    QVERIFY2(messages.contains(QStringLiteral("查找：  had  ") + sentence),
             qPrintable(messages.join('\n')));
    QVERIFY(messages.contains(QStringLiteral("查找：  see  ") + sentence));
    QVERIFY(messages.contains(QStringLiteral("文章语料输出see   ") + sentence));
}

void TestExampleSearch::entries_refused_before_reading_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // a message of the job, or its reason
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero is skipped")
        << "zero" << true << "跳过 ./英语文章语料/zero.txt：不是普通文件。";
#endif
    QTest::addRow("file over the limit")
        << "big" << false << "语料文件 ./英语文章语料/big.txt 超过 256 MB，太大，未读取";
    QTest::addRow("folder over the limit")
        << "many" << false << "语料文件夹 ./英语文章语料 中的文件合计超过 1024 MB";
#ifdef Q_OS_UNIX
    QTest::addRow("words.txt a link to /dev/zero")
        << "zero words" << false << "无法读取单词文件 ./words.txt：不是普通文件";
#endif
    QTest::addRow("words.txt over the limit")
        << "big words" << false << "无法读取单词文件 ./words.txt：文件超过 256 MB";
}

// Devices are never opened and oversized files never read: sparse files
// stand for the large ones, so nothing here takes their space or memory.
void TestExampleSearch::entries_refused_before_reading()
{
    QFETCH(QString, setup);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
    QVERIFY(
        corpus_fixture::write_text(QStringLiteral("英语文章语料/a.txt"), QStringLiteral("We go.")));
    const auto sparse = [](const QString &path, qint64 size) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    };
    if (setup.endsWith(QLatin1String("words"))) {
        if (setup.startsWith(QLatin1String("zero")))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("words.txt")));
        else
            QVERIFY(sparse(QStringLiteral("words.txt"), kMaxCorpusFileBytes + 1));
    } else {
        QVERIFY(corpus_fixture::write_text(QStringLiteral("words.txt"), QStringLiteral("go")));
    }
    if (setup == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("英语文章语料/zero.txt")));
    if (setup == QLatin1String("big"))
        QVERIFY(sparse(QStringLiteral("英语文章语料/big.txt"), kMaxCorpusFileBytes + 1));
    for (int i = 0; setup == QLatin1String("many") && i < 5; ++i)
        QVERIFY(sparse(QStringLiteral("英语文章语料/part%1.txt").arg(i), kMaxCorpusBytes / 4 - 1));

    bool done = !ok;
    QString error;
    const QStringList messages = run_job(kArticleMode, 10, &done, &error);
    QCOMPARE(done, ok);
    if (ok) {
        QVERIFY2(messages.contains(text), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY(messages.contains(QStringLiteral("查找：  go  We go")));
        QCOMPARE(corpus_fixture::files_starting(QStringLiteral("英语文章语料整理结果")).size(), 1);
    } else {
        QVERIFY2(error.contains(text), qPrintable(error));
        QVERIFY(corpus_fixture::files_starting(QStringLiteral("英语文章语料整理结果")).isEmpty());
    }
}

// Builds a main() with QCoreApplication, so the tests need no display. The moc include after it is
// required because a class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestExampleSearch)
#include "tst_example_search.moc"
