// lexmora-cli as a user runs it: a separate process in a fresh working
// directory, its output read byte for byte.

#include "stats/document_reader.h"
#include "stats_workspace.h"
#include "../formats/xls_dump.h"

#include <QProcess>
#include <QtTest>

#include "../small_filesystem.h"

namespace {

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

const char note[] = "（大词典更全）";

Result run_cli(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess cli;
    cli.setWorkingDirectory(QDir::currentPath());
    cli.start(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), args);
    Result result;
    if (!cli.waitForStarted())
        return result;
    cli.write(input);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(120000))
        return result;
    result.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

QByteArray column(const QByteArray &out, int index)
{
    QList<QByteArray> values;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            values.append(line.split('\t').value(index));
    }
    return values.join(' ');
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("LEXMORA_DICT_NOTFOUND_NOTE", note); }
    void count_stdin_prints_rows_and_progress();
    void count_documents_data();
    void count_documents();
    void failed_jobs_data();
    void failed_jobs();
    void text_prints_reader_text_data();
    void text_prints_reader_text();
    void count_on_full_disk_fails_and_leaves_nothing();
};

void TestCli::count_stdin_prints_rows_and_progress()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    QVERIFY(ws.make_small_dict(QStringLiteral(
        "INSERT INTO englishwords VALUES ('cat', 'kæt', 'n. 猫' || char(9) || 'x' || char(13) "
        "|| char(10) || 'y');\n")));
    const Result r =
        run_cli({"count", "--stdin", "--no-frequency"}, QByteArray("The CATS, the cat; dog.\n"));
    QCOMPARE(r.status, 0);
    // Tab, CR and LF inside a field each become one space; the default stop
    // words (the) are gone; the frequency flag does not apply to pasted text.
    QCOMPARE(r.out, QByteArray("0\t2\tcat\tkæt\tn. 猫 x  y\t-\t-\t否\n"
                               "1\t1\tdog\t---\t牛津词典查无此词") +
                        note + "\t---\t---\t否\n");
    QByteArrayList stage2;
    for (const QByteArray &line : r.err.split('\n')) {
        if (line.startsWith("progress") && line.endsWith("\t2"))
            stage2.append(line);
    }
    QCOMPARE(stage2, (QByteArrayList{"progress\t1\t2\t2", "progress\t2\t2\t2", "progress\t3\t2\t2",
                                     "progress\t2\t2\t2"}));
    // As the window does: the stop-word file is made before the count, and
    // the log gets the stop-word list.
    QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("stopword.txt")),
             QByteArray("add stop words like the a and so on"));
    QVERIFY(StatsWorkspace::read_bytes(QStringLiteral("example.log"))
                .contains(":INFO:['add', 'stop', 'words', 'like', 'the', 'a', 'and', 'so', 'on']"));

    // The same statistics workbook as a window count, read by xlrd.
    const QStringList books = QDir().entryList({QStringLiteral("单词统计结果*.xls")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    const XlsDump book = dump_xls(books.first());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheet_names(), QStringList({"词频统计", "词汇分类"}));
    const QStringList cells = book.cell_lines(0);
    QVERIFY2(cells.contains(QStringLiteral("1,1=cat")) && cells.contains(QStringLiteral("2,1=dog")),
             qPrintable(cells.join(QLatin1Char(' '))));
}

void TestCli::count_documents_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QByteArray>("counts");
    // one.txt "Dogs end", two.txt "ing cats cat the a": joined, "end" + "ing"
    // make one word. stopword.txt (the user's) holds "the".
    QTest::addRow("defaults") << QStringList{} << QByteArray("cat dog ending")
                              << QByteArray("2 1 1");
    QTest::addRow("no lemmatize") << QStringList{"--no-lemmatize"}
                                  << QByteArray("dogs ending cats cat") << QByteArray("1 1 1 1");
    QTest::addRow("no frequency, lemmatized anyway, every token")
        << QStringList{"--no-lemmatize", "--no-frequency"} << QByteArray("dog ending cat cat the a")
        << QByteArray("1 1 1 1 1 1");
}

void TestCli::count_documents()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, words);
    QFETCH(QByteArray, counts);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\ndogs,dog\n"));
    QVERIFY(
        ws.make_small_dict(QStringLiteral("INSERT INTO englishwords VALUES ('cat', 'k', 'm');")));
    QVERIFY(ws.write_file(QStringLiteral("one.txt"), "Dogs end"));
    QVERIFY(ws.write_file(QStringLiteral("two.txt"), "ing cats cat the a"));
    QVERIFY(ws.write_file(QStringLiteral("stopword.txt"), "the\r\n"));
    const Result r = run_cli(QStringList{"count"} + options + QStringList{"one.txt", "two.txt"});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(column(r.out, 2), words);
    QCOMPARE(column(r.out, 1), counts);
    QCOMPARE(column(r.out, 0).split(' ').size(), words.split(' ').size());
    QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("stopword.txt")), QByteArray("the\r\n"));
    QVERIFY(!QFile::exists(QStringLiteral("我的大纲词汇.txt")));
}

void TestCli::failed_jobs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("big_data"); // contents of big_data.rsf, if any
    QTest::addColumn<QByteArray>("reason");
    QTest::addRow("dictionary is no database")
        << QStringList{"count", "--stdin"} << QByteArray("plain text, not SQLite")
        << QByteArray("not a database");
    QTest::addRow("first file without a marker")
        << QStringList{"count", "Notes.TXT", "one.txt"} << QByteArray()
        << QByteArray(".txt, .docx or .pdf");
    QTest::addRow("unknown option")
        << QStringList{"count", "--fast", "one.txt"} << QByteArray() << QByteArray("'fast'");
    QTest::addRow("stdin and files")
        << QStringList{"count", "--stdin", "one.txt"} << QByteArray() << QByteArray("--stdin");
    QTest::addRow("no command") << QStringList{} << QByteArray() << QByteArray("no command");
}

void TestCli::failed_jobs()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, big_data);
    QFETCH(QByteArray, reason);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    QVERIFY(ws.write_file(QStringLiteral("one.txt"), "words words"));
    if (!big_data.isEmpty())
        QVERIFY(ws.write_file(QStringLiteral("big_data.rsf"), big_data));
    const Result r = run_cli(args, "some words");
    QVERIFY(r.status > 0);
    QCOMPARE(r.out, QByteArray());
    const QByteArray last = r.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("lexmora-cli: ") && last.contains(reason), r.err.constData());
    if (!big_data.isEmpty()) {
        QVERIFY(
            StatsWorkspace::read_bytes(QStringLiteral("example.log")).contains(":INFO:error\n"));
        QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("big_data.rsf")), big_data);
    }
}

void TestCli::text_prints_reader_text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("UTF-8 with BOM: no BOM, nothing added")
        << "note.txt" << QByteArray("\xEF\xBB\xBFh\xC3\xA9llo\r\nworld")
        << QByteArray("h\xC3\xA9llo\r\nworld");
    QTest::addRow("no marker gives nothing") << "note.TXT" << QByteArray("hello") << QByteArray();
}

void TestCli::text_prints_reader_text()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    StatsWorkspace ws;
    QVERIFY(ws.write_file(name, bytes));
    const Result r = run_cli({"text", name});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, expected);
    QCOMPARE(r.out, read_file(name).toUtf8());
}

void TestCli::count_on_full_disk_fails_and_leaves_nothing()
{
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status =
            small_fs::run_on_small_fs(QStringLiteral("count_on_full_disk_fails_and_leaves_nothing"),
                                      &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }

    // On the small file system now: the working folder is on it.
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    QVERIFY(ws.make_small_dict(
        QStringLiteral("INSERT INTO englishwords VALUES ('cat', 'kæt', 'n. 猫');\n")));
    QVERIFY(QDir::setCurrent(dir));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("stopword.txt"), "the"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("x.txt"), "the cats dog cat"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("example.log"), ""));
    QVERIFY(small_fs::fill_up(dir));
    const QStringList before = QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name);

    const Result r = run_cli({"count", "x.txt"});
    // The rows were counted and printed, but the workbook could not be
    // written: a failure with the system's reason, and no empty workbook.
    QCOMPARE(column(r.out, 2), QByteArray("cat dog"));
    QVERIFY2(r.status != 0, r.err.constData());
    QVERIFY2(r.err.contains(small_fs::no_space_text().toUtf8()), r.err.constData());
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
