// lexmora-cli examples as a user runs it: a separate process in a fresh
// working directory, its standard output compared byte for byte.

#include "cli_runner.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using cli_runner::Result;
using cli_runner::run_cli;

QStringList workbooks()
{
    // The pattern must match the whole name, so a file ending in .xlsx would not be counted.
    return QDir::current().entryList({QStringLiteral("*.xls")}, QDir::Files);
}

// The closing block that a finished run prints. Its contact line depends on the value set in
// initTestCase(), whose outer spaces form the gaps beside the dollar signs; change the two
// together.
const QByteArray banner = QByteArray(66, '$') +
                          "\n$$                    单词整理完成。                             $$\n"
                          "$$ example contact $$\n" +
                          QByteArray(66, '$') + "\n";

} // namespace

class TestCliExamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("LEXMORA_CORPUS_CONTACT", " example contact "); }
    void subtitles_print_every_message();
    void articles_with_limit();
    void refused_data();
    void refused();
    void pipes_are_not_opened_data();
    void pipes_are_not_opened();
    void out_of_memory_is_a_message();
};

void TestCliExamples::subtitles_print_every_message()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("went,go\n"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "went"));
    QVERIFY(QDir().mkdir(QStringLiteral("电影字幕语料")));
    QVERIFY(StatsWorkspace::write_file(
        QStringLiteral("电影字幕语料/a.ass"),
        "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\an8}\xE4\xBD\xA0\xE5\xA5\xBD\\NI go "
        "home\r\n"));
    const Result r = run_cli({QStringLiteral("examples"), QStringLiteral("--subtitles")});
    QCOMPARE(r.status, 0);
    // The match's message ends with the line's own line end: an empty line follows.
    QCOMPARE(r.out, QByteArray("你已设置每个单词导出10个例句\n"
                               "正在努力整理字幕文件例句\n"
                               "正在努力统计单词中，请喝口茶稍等一会儿\n"
                               "查找：  went  Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,"
                               "{\\an8}你好\\NI go home\n\n"
                               "电影语料输出：went   你好   I go home\n") +
                        banner);
    const QStringList books = workbooks();
    QCOMPARE(books.size(), 1);
    QVERIFY(books.first().startsWith(QStringLiteral("电影字幕语料整理结果")));
    // An independent reader opens it.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import openpyxl,sys\nws=openpyxl.load_workbook(open(sys.argv[1],'rb')).active\n"
                  "print(ws['A3'].value, ws['B3'].value, ws['C3'].value, ws['D3'].value)"),
              books.first()});
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
             QStringLiteral("went 你好 I go home a.ass"));
}

void TestCliExamples::articles_with_limit()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "go go"));
    QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("英语文章语料/a.txt"),
                                       "We go. I go home.\nThey go"));
    const Result r = run_cli({QStringLiteral("examples"), QStringLiteral("--articles"),
                              QStringLiteral("--limit"), QStringLiteral("1")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("你已设置每个单词导出1个例句\n"
                               "正在努力整理字幕文件例句\n"
                               "正在努力统计单词中，请喝口茶稍等一会儿\n"
                               "查找：  go  We go\n"
                               "查找：  go  We go\n"
                               "文章语料输出go   We go\n"
                               "文章语料输出go   We go\n") +
                        banner);
    QCOMPARE(workbooks().size(), 1);
}

void TestCliExamples::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QByteArray>("reason");
    const QString examples = QStringLiteral("examples");
    const QString subtitles = QStringLiteral("--subtitles");
    QTest::addRow("no mode") << QStringList{examples} << true << QByteArray("--subtitles");
    QTest::addRow("both modes") << QStringList{examples, subtitles, QStringLiteral("--articles")}
                                << true << QByteArray("exactly one");
    QTest::addRow("limit not a number")
        << QStringList{examples, subtitles, QStringLiteral("--limit"), QStringLiteral("1.5")}
        << true << QByteArray("whole number");
    QTest::addRow("missing words.txt")
        << QStringList{examples, subtitles} << false << QByteArray("words.txt");
    QTest::addRow("missing corpus folder") << QStringList{examples, QStringLiteral("--articles")}
                                           << true << QByteArray("./英语文章语料");
}

void TestCliExamples::refused()
{
    QFETCH(QStringList, args);
    QFETCH(bool, words);
    QFETCH(QByteArray, reason);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(QDir().mkdir(QStringLiteral("电影字幕语料")));
    if (words)
        QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "go"));
    const Result r = run_cli(args);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(reason), r.err.constData());
    // Progress lines may already have been printed before the refusal, so only the closing block,
    // recognised by its dollar signs, is ruled out.
    QVERIFY(!r.out.contains("$$"));
    QVERIFY(workbooks().isEmpty());
}

void TestCliExamples::pipes_are_not_opened_data()
{
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("in the corpus folder")
        << "电影字幕语料/p.ass" << 0 << QByteArray("跳过 ./电影字幕语料/p.ass：不是普通文件。\n");
    QTest::addRow("as words.txt") << "words.txt" << 1
                                  << QByteArray("无法读取单词文件 ./words.txt：不是普通文件");
}

// Opening a pipe waits for a writer: the job must not, and says why.
void TestCliExamples::pipes_are_not_opened()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes in a folder are a Unix thing");
#else
    QFETCH(QString, pipe);
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(QDir().mkdir(QStringLiteral("电影字幕语料")));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("电影字幕语料/a.ass"), "I go home\n"));
    if (pipe != QLatin1String("words.txt"))
        QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "go"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    cli_runner::Options options;
    options.timeout_ms = 30000;
    const Result r = run_cli({QStringLiteral("examples"), QStringLiteral("--subtitles")}, options);
    QCOMPARE(r.status, status);
    QVERIFY2((status == 0 ? r.out : r.err).contains(text), QByteArray(r.out + r.err).constData());
    QCOMPARE(workbooks().size(), status == 0 ? 1 : 0);
    if (status == 0)
        QVERIFY(r.out.contains("查找：  go  I go home"));
#endif
}

// Memory running out while the corpus is read ends the job with a message
// instead of aborting the program. The address space is limited with
// ulimit; AddressSanitizer reports an exhausted heap and aborts instead of
// throwing, so its build cannot show this.
void TestCliExamples::out_of_memory_is_a_message()
{
#if defined(__SANITIZE_ADDRESS__) || !defined(Q_OS_UNIX)
    QSKIP("needs a heap that throws std::bad_alloc under ulimit -v");
#else
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "go"));
    QVERIFY(QDir().mkdir(QStringLiteral("电影字幕语料")));
    // 200 MB of one line (sparse): within the file limit, but the decoded
    // text needs 400 MB more than the 500 MB address space allows.
    QFile big(QStringLiteral("电影字幕语料/big.ass"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(200 * 1024 * 1024));
    big.close();
    cli_runner::Options options;
    options.program = QStringLiteral("/bin/sh");
    const Result r =
        run_cli({QStringLiteral("-c"),
                 QStringLiteral("ulimit -v 500000 && exec \"$0\" examples --subtitles"),
                 QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli")},
                options);
    QVERIFY2(r.status == 1, QByteArray(r.out + r.err).constData());
    QVERIFY2(r.err.contains("内存不足"), r.err.constData());
    QVERIFY(!r.out.contains("$$"));
    QVERIFY(workbooks().isEmpty());
#endif
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCliExamples)
#include "tst_cli_examples.moc"
