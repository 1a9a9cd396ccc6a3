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

Result run_failing(const QString &name, TextReading reading, qint64 offset, const QStringList &args)
{
    cli_runner::Options options;
    options.program = QStringLiteral(LEXMORA_BIN_DIR "/failing_read_cli");
    return cli_runner::run_cli(
        QStringList{name, QString::number(int(reading)), QString::number(offset)} + args, options);
}

QStringList workbooks()
{
    return QDir().entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx")}, QDir::Files);
}

} // namespace

class TestCliReadFailure : public QObject
{
    Q_OBJECT

private slots:
    void read_failure_fails_the_verb_data();
    void read_failure_fails_the_verb();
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
}

void TestCliReadFailure::read_failure_fails_the_verb()
{
    QFETCH(QString, verb);
    QFETCH(QString, document);
    QFETCH(int, reading);
    QFETCH(qint64, offset);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws)); // serves the count as well
    // Two slices of UTF-8 with non-ASCII letters, read from their bytes;
    // Latin-1 is not UTF-8, so it is decoded whole.
    QByteArray book;
    while (book.size() < Tokenizer::kSliceBytes * 3 / 2)
        book += "the café cats met a dog — 中文\n";
    QVERIFY(ws.write_file(QStringLiteral("book.txt"), book));
    QVERIFY(ws.write_file(QStringLiteral("latin.txt"),
                          QByteArray("caf\xE9 cats, na\xEFve dog\n").repeated(50)));
    const QStringList args{verb, QStringLiteral("book.txt"), QStringLiteral("latin.txt")};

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

QTEST_GUILESS_MAIN(TestCliReadFailure)
#include "tst_cli_read_failure.moc"
