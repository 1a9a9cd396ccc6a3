// lexmora-cli count and profile when a document's reading fails part-way:
// a non-zero status, the reason on standard error, no workbook. The verbs
// run in failing_read_cli, which makes the chosen read fail.

#include "cli_runner.h"
#include "profile_fixture.h"
#include "stats/document_reader.h"
#include "stats/tokens.h"
#include "stats_workspace.h"

#include <QtTest>

namespace {

using cli_runner::Result;

Result run_failing(const QString &name, TextReading reading, qint64 offset, const QStringList &args,
                   const QMap<QString, QString> &environment = {},
                   const QByteArray &input = QByteArray())
{
    cli_runner::Options options;
    options.program = QStringLiteral(LEXMORA_BIN_DIR "/failing_read_cli");
    options.environment = environment;
    options.input = input;
    return cli_runner::run_cli(
        QStringList{name, QString::number(int(reading)), QString::number(offset)} + args, options);
}

// Two slices of UTF-8 with non-ASCII letters, read from their bytes; Latin-1
// is not UTF-8, so it is decoded whole.
bool write_documents(StatsWorkspace &ws)
{
    QByteArray book;
    while (book.size() < Tokenizer::kSliceBytes * 3 / 2)
        book += "the café cats met a dog — 中文\n";
    return ws.write_file(QStringLiteral("book.txt"), book) &&
           ws.write_file(QStringLiteral("latin.txt"),
                         QByteArray("caf\xE9 cats, na\xEFve dog\n").repeated(50));
}

// The workbooks, and a deck's package.
QStringList workbooks()
{
    return QDir().entryList(
        {QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.apkg")}, QDir::Files);
}

} // namespace

class TestCliReadFailure : public QObject
{
    Q_OBJECT

private slots:
    void read_failure_fails_the_verb_data();
    void read_failure_fails_the_verb();
    void allocation_failure_fails_the_verb_data();
    void allocation_failure_fails_the_verb();
    void standard_input_is_bounded_data();
    void standard_input_is_bounded();
};

void TestCliReadFailure::read_failure_fails_the_verb_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("reading");
    QTest::addColumn<qint64>("offset");
    const qint64 slice = Tokenizer::kSliceBytes;
    for (const char *verb : {"count", "profile"}) {
        QTest::addRow("%s: UTF-8 bytes, second slice cut", verb)
            << QString::fromLatin1(verb) << "book.txt" << int(TextReading::Tokens) << slice;
        QTest::addRow("%s: UTF-8 bytes checked", verb)
            << QString::fromLatin1(verb) << "book.txt" << int(TextReading::Check) << qint64(0);
        QTest::addRow("%s: Latin-1 text read whole", verb)
            << QString::fromLatin1(verb) << "latin.txt" << int(TextReading::Whole) << qint64(0);
    }
    // Names need the text: every document is read whole.
    QTest::addRow("profile --names-known: UTF-8 text read whole")
        << "profile --names-known"
        << "book.txt" << int(TextReading::Whole) << qint64(0);
    QTest::addRow("profile --names-known: Latin-1 text read whole")
        << "profile --names-known"
        << "latin.txt" << int(TextReading::Whole) << qint64(0);
}

void TestCliReadFailure::read_failure_fails_the_verb()
{
    QFETCH(QString, verb);
    QFETCH(QString, document);
    QFETCH(int, reading);
    QFETCH(qint64, offset);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws)); // serves the count as well
    QVERIFY(write_documents(ws));
    const QStringList args = verb.split(QLatin1Char(' '))
                             << QStringLiteral("book.txt") << QStringLiteral("latin.txt");

    // Without the fault (it waits for a document of another name) the verb
    // succeeds and writes its workbook.
    const Result fine =
        run_failing(QStringLiteral("other.txt"), TextReading(reading), offset, args);
    QCOMPARE(fine.status, 99);       // the fault never fired...
    QCOMPARE(workbooks().size(), 1); // ...and the job itself went through
    for (const QString &name : workbooks())
        QVERIFY(QFile::remove(name));

    const Result r = run_failing(document, TextReading(reading), offset, args);
    QVERIFY2(r.status > 0 && r.status != 99, r.err.constData());
    const QByteArray last = r.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("lexmora-cli: ") && last.contains(document.toUtf8()),
             r.err.constData());
    QVERIFY2(r.err.contains("Input/output error"), r.err.constData());
    QCOMPARE(workbooks(), QStringList());
    QCOMPARE(r.out, QByteArray());
}

void TestCliReadFailure::allocation_failure_fails_the_verb_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("reading");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("reason"); // how the failure line begins
    const qint64 slice = Tokenizer::kSliceBytes;
    const QStringList both{"book.txt", "latin.txt"};
    const QString verb_edge = QStringLiteral("lexmora-cli: out of memory");
    QTest::addRow("count, from the bytes") << QStringList{"count"} + both << "book.txt"
                                           << int(TextReading::Tokens) << slice << verb_edge;
    QTest::addRow("count, read whole") << QStringList{"count"} + both << "latin.txt"
                                       << int(TextReading::Whole) << qint64(0) << verb_edge;
    QTest::addRow("profile") << QStringList{"profile"} + both << "book.txt"
                             << int(TextReading::Check) << qint64(0) << verb_edge;
    QTest::addRow("deck") << QStringList{"deck"} + both << "latin.txt" << int(TextReading::Whole)
                          << qint64(0) << verb_edge;
    // The comparison catches it at its own edge, in the user's language.
    QTest::addRow("compare documents")
        << QStringList{"compare", "--docs"} + both << "latin.txt" << int(TextReading::Whole)
        << qint64(0) << QStringLiteral("lexmora-cli: 内存不足，无法完成对比");
}

// Memory running out inside a job (here: at a chosen read) ends the verb
// with a reason and a status, never the program with an uncaught exception.
void TestCliReadFailure::allocation_failure_fails_the_verb()
{
    QFETCH(QStringList, args);
    QFETCH(QString, document);
    QFETCH(int, reading);
    QFETCH(qint64, offset);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(write_documents(ws));
    const Result r = run_failing(document, TextReading(reading), offset, args,
                                 {{QStringLiteral("FAILING_READ_THROWS"), QStringLiteral("1")}});
    QCOMPARE(r.status, 1);
    const QByteArray last = r.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith(reason.toUtf8()), r.err.constData());
    QCOMPARE(workbooks(), QStringList());
    QCOMPARE(r.out, QByteArray());
    // The profile keeps no log.
    if (args.first() != QLatin1String("profile"))
        QVERIFY(
            StatsWorkspace::read_bytes(QStringLiteral("example.log")).contains(":INFO:error\n"));
}

void TestCliReadFailure::standard_input_is_bounded_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("size"); // bytes of standard input
    QTest::addColumn<bool>("taken");
    // The limit lowered to 3 MiB: the input is read in slices of 1 MiB.
    const int limit = 3 << 20;
    // Names need the text whole: it is held, up to the same limit; so is
    // the text of a deck, which quotes its sentences.
    for (const char *verb : {"count", "profile", "profile --names-known", "deck"}) {
        QTest::addRow("%s: at the limit", verb) << QString::fromLatin1(verb) << limit << true;
        QTest::addRow("%s: one byte past it", verb)
            << QString::fromLatin1(verb) << limit + 1 << false;
    }
}

// No more standard input than the limit is taken, whether a verb cuts it as
// it comes or holds it: past it the verb fails without a workbook.
void TestCliReadFailure::standard_input_is_bounded()
{
    QFETCH(QString, verb);
    QFETCH(int, size);
    QFETCH(bool, taken);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QByteArray input = QByteArray("cats dogs ").repeated(size / 10 + 1);
    input.resize(size);
    const Result r = run_failing(
        QStringLiteral("-"), TextReading::Whole, 0,
        verb.split(QLatin1Char(' ')) << QStringLiteral("--stdin"),
        {{QStringLiteral("FAILING_READ_STDIN_LIMIT"), QString::number(3 << 20)}}, input);
    if (taken) {
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(workbooks().size(), 1);
        QVERIFY(!r.out.isEmpty());
        return;
    }
    QCOMPARE(r.status, 1);
    const QByteArray last = r.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("lexmora-cli: standard input is larger than 3 MB"), r.err.constData());
    QCOMPARE(workbooks(), QStringList());
    QCOMPARE(r.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestCliReadFailure)
#include "tst_cli_read_failure.moc"
