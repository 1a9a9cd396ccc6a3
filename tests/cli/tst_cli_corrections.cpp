// The learner's lemma corrections through every job that lemmatizes, as a
// user runs them: count, example search, profile and deck, for a table of
// corrections files (absent, empty, comments, a malformed line, a lemma
// split, two joined). The document comparison, which takes tokens as they
// stand, stays as it is whatever the file holds.

#include "../formats/xls_dump.h"
#include "cli_runner.h"
#include "profile_fixture.h"
#include "stats_workspace.h"

#include <QtTest>

namespace {

using cli_runner::Result;
using cli_runner::run_cli;

// They left the leaves. Colour and colours and color.
const QByteArray kText = "They left the leaves. Colour and colours and color.";

// "word count" of the lines of one kind: a count's rows (frequency, word),
// the profile's next lines, the deck's notes.
QStringList counted(const QByteArray &out, const char *kind)
{
    QStringList got;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (qstrcmp(kind, "row") == 0 && f.size() == 8)
            got << QString::fromUtf8(f.at(2) + ' ' + f.at(1));
        else if (f.size() >= 4 && f.at(0) == kind)
            got << QString::fromUtf8(f.at(2) + ' ' + f.at(3));
    }
    return got;
}

// The examples found, "word: sentence", from the search's messages.
QStringList found(const QByteArray &out)
{
    QStringList got;
    for (const QByteArray &line : out.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QStringLiteral("查找：")))
            got << text.mid(3).simplified();
    }
    return got;
}

} // namespace

class TestCliCorrections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("LEXMORA_CORPUS_CONTACT", " contact "); }
    void every_job_data();
    void every_job();
};

void TestCliCorrections::every_job_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no corrections file
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lemmas"); // profile and deck, most frequent first
    QTest::addColumn<QStringList>("examples");
    QTest::addColumn<QString>("failure"); // a line number, for a malformed file

    const QStringList rows = {"leave 2", "colour 2", "they 1", "color 1"};
    const QStringList lemmas = {"leave 2", "colour 2", "and 2", "they 1", "the 1", "color 1"};
    const QStringList examples = {"left Please leave now", "colours The colour is red"};
    QTest::addRow("absent") << QByteArray() << rows << lemmas << examples << QString();
    QTest::addRow("empty") << QByteArray("") << rows << lemmas << examples << QString();
    QTest::addRow("only comments")
        << QByteArray("# 我的修正\n\n   # left,left\n") << rows << lemmas << examples << QString();
    QTest::addRow("malformed line") << QByteArray("# ok\nleft,left\nleft leave\n") << QStringList()
                                    << QStringList() << QStringList() << QStringLiteral("第3行");
    // left goes apart from leave, its shipped lemma.
    QTest::addRow("a lemma split")
        << QByteArray("left,left # 过去式另算\n")
        << QStringList{"colour 2", "they 1", "left 1", "leave 1", "color 1"}
        << QStringList{"colour 2", "and 2", "they 1", "left 1", "the 1", "leave 1", "color 1"}
        << QStringList{"left I left early", "colours The colour is red"} << QString();
    // colour and colours join color.
    QTest::addRow("two lemmas joined")
        << QByteArray("\xEF\xBB\xBF"
                      "Colour,color\r\ncolours , color\r\n")
        << QStringList{"color 3", "leave 2", "they 1"}
        << QStringList{"color 3", "leave 2", "and 2", "they 1", "the 1"}
        << QStringList{"left Please leave now", "colours A color chart"} << QString();
}

void TestCliCorrections::every_job()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lemmas);
    QFETCH(QStringList, examples);
    QFETCH(QString, failure);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(ws.write_lemma_map("left,leave\nleaves,leave\ncolours,colour\n"));
    if (!file.isNull())
        QVERIFY(ws.write_file(QStringLiteral("我的词形还原.txt"), file));
    QVERIFY(ws.write_file(QStringLiteral("words.txt"), "left colours"));
    QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
    QVERIFY(ws.write_file(QStringLiteral("英语文章语料/a.txt"),
                          "I left early. Please leave now. The colour is red. A color chart."));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), kText));
    QVERIFY(ws.write_file(QStringLiteral("b.txt"), "left color leave"));

    const Result count = run_cli({"count", "--stdin"}, kText);
    const Result profile = run_cli({"profile", "--stdin"}, kText);
    const Result deck = run_cli({"deck", "--stdin"}, kText);
    const Result search = run_cli({"examples", "--articles", "--limit", "1"});
    if (!failure.isEmpty()) {
        for (const Result *r : {&count, &profile, &deck, &search}) {
            QCOMPARE(r->status, 1);
            const QString err = QString::fromUtf8(r->err);
            QVERIFY2(err.contains(QStringLiteral("我的词形还原.txt")) && err.contains(failure),
                     r->err.constData());
        }
        // Nothing written but the count's log and stop words.
        QVERIFY(QDir()
                    .entryList({QStringLiteral("*.xls*"), QStringLiteral("*.apkg")}, QDir::Files)
                    .isEmpty());
    } else {
        for (const Result *r : {&count, &profile, &deck, &search})
            QVERIFY2(r->status == 0, r->err.constData());
        QCOMPARE(counted(count.out, "row"), rows);
        QCOMPARE(counted(profile.out, "next"), lemmas);
        QCOMPARE(counted(deck.out, "note"), lemmas);
        QCOMPARE(found(search.out), examples);
    }

    // The comparison of documents takes tokens as they stand: left and
    // color in both, leave in the second only, whatever the corrections.
    const Result compare = run_cli({"compare", "--docs", "a.txt", "b.txt"});
    QVERIFY2(compare.status == 0, compare.err.constData());
    const XlsDump dump = dump_xls(QString::fromUtf8(compare.out.trimmed()));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QStringList cells = dump.cell_lines(0);
    for (const char *cell : {"1,0=and", "4,0=leaves", "1,1=leave", "1,2=color", "2,2=left"})
        QVERIFY2(cells.contains(QLatin1String(cell)), cell);
    QVERIFY(!cells.contains(QStringLiteral("2,1=")));
}

QTEST_GUILESS_MAIN(TestCliCorrections)
#include "tst_cli_corrections.moc"
