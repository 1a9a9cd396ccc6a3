// lexmora-cli as a user runs it: a separate process in a fresh working
// directory, its output read byte for byte.

#include "../env_text.h"
#include "../formats/xls_dump.h"
#include "../small_filesystem.h"
#include "cli_runner.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using cli_runner::Result;
using cli_runner::run_cli;

// Placed in this process's environment by initTestCase and inherited by the CLI, which appends it
// to the text for a word missing from the dictionary. The expected outputs use the same constant.
const char note[] = "（大词典更全）";

// Takes one tab-separated field from each non-empty line and joins the fields with spaces:
// "0\t2\tcat\n1\t1\tdog\n" with index 2 gives "cat dog". A line with too few fields contributes an
// empty value, since QList::value does not fail on a bad index.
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
    void initTestCase() { put_env_text("LEXMORA_DICT_NOTFOUND_NOTE", QString::fromUtf8(note)); }
    void usage_data();
    void usage();
    void count_stdin_prints_rows_and_progress();
    void count_prints_progress_once_per_percent();
    void count_stdin_keeps_text_after_nul_data();
    void count_stdin_keeps_text_after_nul();
    void count_prints_thousands_of_rows_as_utf8_data();
    void count_prints_thousands_of_rows_as_utf8();
    void count_documents_data();
    void count_documents();
    void failed_jobs_data();
    void failed_jobs();
    void count_refuses_documents_data();
    void count_refuses_documents();
    void count_reads_upper_case_extensions();
    void count_stdin_read_in_slices();
    void count_past_one_sheet_keeps_the_workbook();
    void text_prints_reader_text_data();
    void text_prints_reader_text();
    void count_on_full_disk_fails_and_leaves_nothing();
    void compare_writes_workbook_data();
    void compare_writes_workbook();
    void compare_failures_data();
    void compare_failures();
};

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    // Asked for, the usage is the whole answer: standard output, status 0.
    QTest::addRow("--help") << QStringList{"--help"} << 0 << QByteArray();
    QTest::addRow("-h") << QStringList{"-h"} << 0 << QByteArray();
    QTest::addRow("help") << QStringList{"help"} << 0 << QByteArray();
    QTest::addRow("nothing") << QStringList{} << 1 << QByteArray("no command given");
    QTest::addRow("unknown") << QStringList{"bogus"} << 1 << QByteArray("unknown command bogus");
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    const Result r = run_cli(args);
    QCOMPARE(r.status, status);
    const QByteArray usage_stream = status == 0 ? r.out : r.err;
    QVERIFY2(usage_stream.startsWith("usage: lexmora-cli VERB"), usage_stream.constData());
    for (const char *verb : {"count", "examples", "compile", "profile"})
        QVERIFY2(usage_stream.contains(QByteArray("\n  ") + verb + ' '), verb);
    if (status == 0) {
        QCOMPARE(r.err, QByteArray());
    } else {
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.endsWith("lexmora-cli: " + reason + '\n'), r.err.constData());
    }
}

void TestCli::count_stdin_prints_rows_and_progress()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    // SQLite's char() puts a real tab, CR and LF into the stored meaning, which would break the
    // tab-separated row if they were printed as they are.
    QVERIFY(ws.make_small_dict(QStringLiteral(
        "INSERT INTO englishwords VALUES ('cat', 'kæt', 'n. 猫' || char(9) || 'x' || char(13) "
        "|| char(10) || 'y');\n")));
    // The lemma map turns CATS into cat, so cat counts 2 and dog 1. If --no-frequency took effect
    // here, each token would have its own row with count 1, as in count_documents.
    const Result r =
        run_cli({"count", "--stdin", "--no-frequency"}, QByteArray("The CATS, the cat; dog.\n"));
    QCOMPARE(r.status, 0);
    // Tab, CR and LF inside a field each become one space; the default stop
    // words (the) are gone; the frequency flag does not apply to pasted text.
    QCOMPARE(r.out, QByteArray("0\t2\tcat\tkæt\tn. 猫 x  y\t-\t-\t否\n"
                               "1\t1\tdog\t---\t牛津词典查无此词") +
                        note + "\t---\t---\t否\n");
    // Standard error carries other lines too; only progress lines whose last field is stage 2 are
    // kept.
    QByteArrayList stage2;
    for (const QByteArray &line : r.err.split('\n')) {
        if (line.startsWith("progress") && line.endsWith("\t2"))
            stage2.append(line);
    }
    // Two rows give four steps: the counter runs one past its maximum, to 3 of 2, and then closes
    // at 2 of 2.
    QCOMPARE(stage2, (QByteArrayList{"progress\t1\t2\t2", "progress\t2\t2\t2", "progress\t3\t2\t2",
                                     "progress\t2\t2\t2"}));
    // As the window does: the stop-word file is made before the count, and
    // the log gets the stop-word list.
    QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("stopword.txt")),
             QByteArray("add stop words like the a and so on"));
    // The sentence in the stop-word file is itself the list: split at spaces it gives nine words,
    // "the" among them, which is why "the" has no row.
    QVERIFY(StatsWorkspace::read_bytes(QStringLiteral("example.log"))
                .contains(":INFO:['add', 'stop', 'words', 'like', 'the', 'a', 'and', 'so', 'on']"));

    // The same statistics workbook as a window count, read by xlrd.
    const QStringList books = QDir().entryList({QStringLiteral("单词统计结果*.xls")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    const XlsDump book = dump_xls(books.first());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheet_names(), QStringList({"词频统计", "词汇分类"}));
    // A line reads row,column=text, both counted from zero. The first counted word is in row 1,
    // below the headings in row 0.
    const QStringList cells = book.cell_lines(0);
    QVERIFY2(cells.contains(QStringLiteral("1,1=cat")) && cells.contains(QStringLiteral("2,1=dog")),
             qPrintable(cells.join(QLatin1Char(' '))));
}

void TestCli::count_prints_progress_once_per_percent()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    // 300 distinct words, once each: 300 rows, 302 stage-2 steps.
    QByteArray text;
    // Two letters written in base 26 keep the words distinct: i = 0 gives "waax", i = 27 "wbbx"
    // and i = 299 "wlnx".
    for (int i = 0; i < 300; ++i)
        text += QByteArray("w") + char('a' + i / 26 % 26) + char('a' + i % 26) + "x ";
    const Result r = run_cli({"count", "--stdin"}, text);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.count('\n'), 300);
    QVector<QVector<int>> steps;
    for (const QByteArray &line : r.err.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 4 && f.at(0) == "progress" && f.at(3) == "2")
            steps.append({f.at(1).toInt(), f.at(2).toInt()});
    }
    // The values 1 to 300 pass through the whole percents 0 to 100, which makes 101 lines; the
    // overshoot to 301 and the closing 300 add two, so about 103 are due. Printing each step would
    // give 302.
    QVERIFY2(steps.size() >= 100 && steps.size() <= 104, qPrintable(QString::number(steps.size())));
    // The first step is printed although it is still at 0 percent: 1 * 100 / 300 is 0 in whole
    // numbers.
    QCOMPARE(steps.first(), (QVector<int>{1, 300}));
    // Every value at or past the maximum is printed, the closing one last.
    QCOMPARE(steps.mid(steps.size() - 3),
             (QVector<QVector<int>>{{300, 300}, {301, 300}, {300, 300}}));
    // Each printed step must reach a higher whole percent than the one before. The loop stops
    // short of the last three, because 301 of 300 is still 100 percent and the closing value falls
    // back.
    for (int i = 1; i + 3 < steps.size(); ++i)
        QVERIFY(steps.at(i).at(0) * 100 / 300 > steps.at(i - 1).at(0) * 100 / 300);
}

void TestCli::count_stdin_keeps_text_after_nul_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("words"); // the rows' words, in order
    QTest::addRow("one NUL") << QByteArray("apple banana\0 cherry", 20)
                             << QByteArray("apple banana cherry");
    QTest::addRow("NUL between two letters")
        << QByteArray("apple\0banana", 12) << QByteArray("apple banana");
    QTest::addRow("NULs first and last")
        << QByteArray("\0\0cherry pie\0", 13) << QByteArray("cherry pie");
}

// A NUL separates words like any other byte that is no letter; the text
// after it is counted.
void TestCli::count_stdin_keeps_text_after_nul()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, words);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    const Result r = run_cli({"count", "--stdin"}, input);
    QCOMPARE(r.status, 0);
    QCOMPARE(column(r.out, 2), words);
}

void TestCli::count_prints_thousands_of_rows_as_utf8_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("repeats");
    QTest::newRow("3,000 rows") << 3000 << 1;
    // Twenty times the 22,000 words: a text of over 2 MB, and rows enough
    // to fill the print buffer many times over.
    QTest::newRow("22,000 rows") << 22000 << 20;
}

// Fields with characters of every UTF-8 length, a surrogate pair among them,
// and tab, CR and LF inside: each row is printed as the fields' own UTF-8
// with those three made spaces.
void TestCli::count_prints_thousands_of_rows_as_utf8()
{
    QFETCH(int, n);
    QFETCH(int, repeats);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QStringList words;
    // One transaction: a commit per row would make the fixture slow.
    QString inserts = QStringLiteral("CREATE UNIQUE INDEX words ON englishwords (word);\nBEGIN;\n");
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        QString word = QStringLiteral("q") + QChar('a' + i / 676 % 26) + QChar('a' + i / 26 % 26) +
                       QChar('a' + i % 26);
        if (i >= 17576)
            word += QChar('a' + i / 17576);
        words.append(word);
        text += word.toLatin1() + (i % 10 == 9 ? "\n" : " ");
        if (i % 4 != 3) // every fourth word is missing from the dictionary
            inserts += QStringLiteral("INSERT INTO englishwords VALUES ('%1', 'ˈ%1' || "
                                      "char(9) || 'æ', 'n. %1 词' || char(119070) || char(13) || "
                                      "char(10) || '%2' || char(9) || 'é');\n")
                           .arg(word)
                           .arg(i);
    }
    QVERIFY(ws.make_small_dict(inserts + QStringLiteral("COMMIT;\n")));
    const Result r = run_cli({"count", "--stdin"}, text.repeated(repeats));
    QCOMPARE(r.status, 0);

    QByteArray expected;
    const QString not_found = QStringLiteral("---\t牛津词典查无此词") + QString::fromUtf8(note) +
                              QStringLiteral("\t---\t---");
    for (int i = 0; i < n; ++i) {
        const QString &word = words.at(i);
        const QString fields = i % 4 == 3 ? not_found
                                          : QStringLiteral("ˈ%1 æ\tn. %1 词%2  %3 é\t-\t-")
                                                .arg(word, QString::fromUcs4(U"\U0001D11E"))
                                                .arg(i);
        expected +=
            QStringLiteral("%1\t%2\t%3\t%4\t否\n").arg(i).arg(repeats).arg(word, fields).toUtf8();
    }
    QCOMPARE(r.out.count('\n'), n);
    QCOMPARE(r.out, expected);
}

void TestCli::count_documents_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("words");
    // The lemma map gives dog once and cat twice, from "cats" and "cat". The single "a" has no row
    // either, although the user's list does not hold it.
    QTest::addColumn<QByteArray>("counts");
    // one.txt "Dogs end", two.txt "ing cats cat the a": joined, "end" + "ing"
    // make one word. stopword.txt (the user's) holds "the".
    QTest::addRow("defaults") << QStringList{} << QByteArray("cat dog ending")
                              << QByteArray("2 1 1");
    QTest::addRow("no lemmatize") << QStringList{"--no-lemmatize"}
                                  << QByteArray("dogs ending cats cat") << QByteArray("1 1 1 1");
    // Each token gets its own row with count 1, so cat appears twice, and "the" and "a" are listed
    // although the counted rows leave them out.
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
    // The file order matters: "end" closes one.txt and "ing" opens two.txt, so swapping them would
    // not give "ending".
    const Result r = run_cli(QStringList{"count"} + options + QStringList{"one.txt", "two.txt"});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(column(r.out, 2), words);
    QCOMPARE(column(r.out, 1), counts);
    QCOMPARE(column(r.out, 0).split(' ').size(), words.split(' ').size());
    // A stop-word file that already exists must come through unchanged, its CR LF included; the
    // default text is only for a folder without one.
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
    QTest::addRow("first file not a document") << QStringList{"count", "Notes.rtf", "one.txt"}
                                               << QByteArray() << QByteArray(".txt, .docx or .pdf");
    QTest::addRow("text of a file that is not a document")
        << QStringList{"text", "one.rtf"} << QByteArray()
        << QByteArray("不是 txt、docx 或 pdf 文档");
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
    // Written after make_small_dict, so that the bytes of this row are the ones the CLI finds as
    // its dictionary.
    if (!big_data.isEmpty())
        QVERIFY(ws.write_file(QStringLiteral("big_data.rsf"), big_data));
    const Result r = run_cli(args, "some words");
    // Greater than zero, not merely unequal to it: run_cli returns -1 for a child that did not
    // start or finish in time and -2 for a crash, and neither may pass for an orderly failure.
    QVERIFY(r.status > 0);
    QCOMPARE(r.out, QByteArray());
    // Log or progress lines may come first, so the reason is looked for in the last line.
    // Splitting yields at least one item even for empty output, which keeps last() valid.
    const QByteArray last = r.err.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("lexmora-cli: ") && last.contains(reason), r.err.constData());
    if (!big_data.isEmpty()) {
        QVERIFY(
            StatsWorkspace::read_bytes(QStringLiteral("example.log")).contains(":INFO:error\n"));
        // A file that is not a database must be left as it was, not replaced or extended by the
        // attempt to open it.
        QCOMPARE(StatsWorkspace::read_bytes(QStringLiteral("big_data.rsf")), big_data);
    }
}

void TestCli::count_refuses_documents_data()
{
    QTest::addColumn<QString>("kind"); // what stands at `name`
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason"); // part of the failure line
    QTest::addRow("1 GiB, not UTF-8") << "sparse"
                                      << "huge.txt" << QByteArray("256 MB");
    QTest::addRow("5 GiB") << "sparse5"
                           << "vast.txt" << QByteArray("4000 MB");
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero") << "zero"
                                       << "zero.txt" << QByteArray("不是普通文件");
#endif
    QTest::addRow("missing") << "missing"
                             << "gone.txt" << QByteArray("不存在");
    QTest::addRow("text named pdf") << "text"
                                    << "paper.pdf" << QByteArray("无法读取 PDF 文档");
    QTest::addRow("not a document") << "text"
                                    << "notes.rtf" << QByteArray("不是 txt、docx 或 pdf 文档");
}

// A document that is refused or cannot be read fails the count: status 1,
// the reason as the failure line, no rows and no workbook.
void TestCli::count_refuses_documents()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    QVERIFY(ws.write_file(QStringLiteral("one.txt"), "words words"));
    if (kind.startsWith(QLatin1String("sparse"))) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kind == QLatin1String("sparse5") ? qint64(5) << 30 : qint64(1) << 30));
        // A byte no UTF-8 text holds: read whole, so refused by size.
        QVERIFY(file.seek(0) && file.write("\xFF", 1) == 1);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(ws.write_file(name, "words words"));
    }
    for (const QStringList &files : {QStringList{"one.txt", name}, QStringList{name}}) {
        if (!document_count_accepts(files))
            continue; // refused by its name before the count (failed_jobs)
        const Result r = run_cli(QStringList{"count"} + files);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QByteArray());
        const QByteArray last = r.err.trimmed().split('\n').last();
        QVERIFY2(last.startsWith("lexmora-cli: ") && last.contains(reason) &&
                     last.contains(name.toUtf8()),
                 r.err.constData());
        QCOMPARE(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files), QStringList());
        QVERIFY(
            StatsWorkspace::read_bytes(QStringLiteral("example.log")).contains(":INFO:error\n"));
    }
}

void TestCli::count_reads_upper_case_extensions()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    QVERIFY(ws.write_file(QStringLiteral("LESSON.TXT"), "kiwi kiwi pear"));
    QVERIFY(ws.write_file(QStringLiteral("Two.Txt"), " pear plum"));
    const Result r = run_cli({"count", "LESSON.TXT", "Two.Txt"});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(column(r.out, 2), QByteArray("kiwi pear plum"));
    QCOMPARE(column(r.out, 1), QByteArray("2 2 1"));
}

// Standard input is cut into tokens as it comes, slice by slice: a
// character cut by a slice's end is joined again, and a NUL is one more
// separator, as it is in a document.
void TestCli::count_stdin_read_in_slices()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    const int slice = 1 << 20;
    // The Kelvin sign (three bytes) lower-cases to k: "Kiwi" with it is
    // "kiwi", cut in two it would be "iwi".
    const QByteArray kelvin_kiwi = "\xE2\x84\xAAiwi ";
    QByteArray input(slice - 1, ' ');
    input += kelvin_kiwi;
    input += QByteArray(slice - 2 - kelvin_kiwi.size() + 1, ' ');
    input += kelvin_kiwi;
    const QByteArray line = QByteArray("apple banana\0 cherry caf\xC3\xA9 ", 26) + kelvin_kiwi;
    const int lines = 400000; // about 12 MB
    input += line.repeated(lines);
    const Result r = run_cli({"count", "--stdin", "--no-lemmatize"}, input);
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(column(r.out, 2), QByteArray("kiwi apple banana cherry caf"));
    const QByteArray n = QByteArray::number(lines);
    QCOMPARE(column(r.out, 1),
             QByteArray::number(lines + 2) + ' ' + n + ' ' + n + ' ' + n + ' ' + n);
}

// A vocabulary past what one .xls sheet holds: every row printed, the
// workbook saved with its sheets continued, and the log saying so.
void TestCli::count_past_one_sheet_keeps_the_workbook()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.make_small_dict(QString()));
    const int count = 70000;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += 'x';
        for (int n = i, k = 0; k < 4; ++k, n /= 26)
            text += char('a' + n % 26);
        text += i % 12 == 11 ? '\n' : ' ';
    }
    QVERIFY(ws.write_file(QStringLiteral("vocabulary.txt"), text));
    const Result r = run_cli({"count", "vocabulary.txt"});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out.count('\n'), count);
    QVERIFY2(r.err.contains("statistics workbook: 70000 rows, more than one sheet holds"),
             r.err.constData());
    QVERIFY(StatsWorkspace::read_bytes(QStringLiteral("example.log"))
                .contains("INFO:statistics workbook: 70000 rows"));
    const QStringList books = QDir().entryList({QStringLiteral("单词统计结果*.xls")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    const XlsDump book = dump_xls(books.first(), 3);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheet_names(), QStringList({"词频统计", "词频统计2", "词汇分类", "词汇分类2"}));
    QCOMPARE(book.sheet(0).value(QStringLiteral("nrows")).toInt(), 65536);
    QCOMPARE(book.sheet(1).value(QStringLiteral("nrows")).toInt(), count - 65535 + 1);
    QCOMPARE(book.cell(1, 0, 1).at(3).toString(), QStringLiteral("单词"));
    const QByteArray last_word = r.out.split('\n').at(count - 1).split('\t').at(2);
    QCOMPARE(book.cell(1, count - 65535, 1).at(3).toString(), QString::fromUtf8(last_word));
}

void TestCli::text_prints_reader_text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("UTF-8 with BOM: no BOM, nothing added")
        << "note.txt" << QByteArray("\xEF\xBB\xBFh\xC3\xA9llo\r\nworld")
        << QByteArray("h\xC3\xA9llo\r\nworld");
    // Short UTF-8 is UTF-8, ASCII is ASCII, whatever the detector says.
    for (const char *text :
         {"We met at the caf\xC3\xA9 near the station.", "And it\xE2\x80\x99s time to go home.",
          "~{<:Ky2;S{#,NpJ)l6HK!#~} hello"})
        QTest::addRow("as it stands: %s", text)
            << "short.txt" << QByteArray(text) << QByteArray(text);
    QTest::addRow("one NUL in 16 bytes") << "nul_byte.txt" << QByteArray("apple banana\0 ch", 16)
                                         << QByteArray("apple banana\0 ch", 16);
    QTest::addRow("upper-case extension")
        << "NOTE.TXT" << QByteArray("hello") << QByteArray("hello");
    QTest::addRow("empty file, empty text") << "empty.txt" << QByteArray() << QByteArray();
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
    // The same file read in this process must give the same bytes, which ties the command to the
    // reader itself and not only to the table.
    QCOMPARE(r.out, read_file(name).toUtf8());
}

void TestCli::count_on_full_disk_fails_and_leaves_nothing()
{
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(
            QStringLiteral("count_on_full_disk_fails_and_leaves_nothing"), &log);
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

namespace {

// Runs the Python script that writes a workbook from a JSON array of cells. It returns true only
// if the script ends within 60 seconds with exit code 0; a script that cannot start gives false.
// Forwarded channels show its own error messages in the test output.
bool make_list(const QString &path, const QByteArray &cells_json)
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/compare/make_list.py"), path,
                 QString::fromUtf8(cells_json)});
    return maker.waitForFinished(60000) && maker.exitCode() == 0;
}

// The full name of a result is not known beforehand, so it is found in the current folder by its
// fixed beginning.
QStringList comparison_files()
{
    return QDir().entryList({QStringLiteral("单词文件对比结果*.xls")}, QDir::Files);
}

} // namespace

void TestCli::compare_writes_workbook_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("columns");
    QTest::addRow("workbooks") << "--xls" << 4;
    QTest::addRow("documents") << "--docs" << 6;
}

void TestCli::compare_writes_workbook()
{
    QFETCH(QString, option);
    QFETCH(int, columns);

    StatsWorkspace ws;
    const bool docs = option == QLatin1String("--docs");
    const QString a = docs ? QStringLiteral("a.txt") : QStringLiteral("a.xls");
    const QString b = docs ? QStringLiteral("b.txt") : QStringLiteral("b.xlsx");
    if (docs) {
        QVERIFY(StatsWorkspace::write_file(a, "pear apple kiwi"));
        QVERIFY(StatsWorkspace::write_file(b, "kiwi banana"));
    } else {
        QVERIFY(make_list(a, R"(["pear", "apple", "kiwi"])"));
        QVERIFY(make_list(b, R"(["kiwi", "banana"])"));
    }

    const Result r = run_cli({"compare", option, a, b});
    QCOMPARE(r.status, 0);
    const QStringList books = comparison_files();
    QCOMPARE(books.size(), 1);
    QCOMPARE(QString::fromUtf8(r.out), books.first() + QLatin1Char('\n'));

    const XlsDump dump = dump_xls(books.first());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QStringList cells = dump.cell_lines(0);
    // Headers name the files by absolute path, as the window's dialog does.
    const QString first = QDir::current().absoluteFilePath(a);
    QVERIFY2(cells.contains(QStringLiteral("0,0=%1专有单词").arg(first)),
             qPrintable(cells.join(QLatin1Char(' '))));
    QCOMPARE(cells.filter(QRegularExpression(QStringLiteral("^0,"))).size(), columns);
    for (const char *cell :
         {"1,0=apple", "2,0=pear", "1,1=banana", "1,2=kiwi", "1,3=apple", "4,3=kiwi"})
        QVERIFY2(cells.contains(QLatin1String(cell)), cell);
}

void TestCli::compare_failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("reason");
    QTest::addRow("number cell") << QStringList{"compare", "--xls", "a.xls", "b.xls"}
                                 << QByteArray("第一列第 2 行是数字（7），不是文本");
    QTest::addRow("document is no workbook")
        << QStringList{"compare", "--xls", "a.xls", "c.txt"} << QByteArray("不是 Excel 工作簿");
    QTest::addRow("no mode") << QStringList{"compare", "a.xls", "b.xls"}
                             << QByteArray("exactly one of --xls and --docs");
    QTest::addRow("both modes") << QStringList{"compare", "--xls", "--docs", "a.xls", "b.xls"}
                                << QByteArray("exactly one of --xls and --docs");
    QTest::addRow("one file") << QStringList{"compare", "--docs", "c.txt"}
                              << QByteArray("exactly two files");
    // A document that is refused or cannot be read is no empty list.
    QTest::addRow("1.1 GB, not UTF-8") << QStringList{"compare", "--docs", "c.txt", "huge.txt"}
                                       << QByteArray("huge.txt”超过 256 MB");
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero") << QStringList{"compare", "--docs", "zero.txt", "c.txt"}
                                       << QByteArray("zero.txt”不是普通文件");
#endif
    QTest::addRow("text named pdf")
        << QStringList{"compare", "--docs", "c.txt", "cut.pdf"} << QByteArray("无法读取 PDF 文档");
}

void TestCli::compare_failures()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, reason);

    StatsWorkspace ws;
    QVERIFY(make_list(QStringLiteral("a.xls"), R"(["kiwi"])"));
    QVERIFY(make_list(QStringLiteral("b.xls"), R"(["kiwi", 7])"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("c.txt"), "kiwi"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("cut.pdf"), "kiwi"));
    {
        QFile huge(QStringLiteral("huge.txt"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(1100) * 1000 * 1000));
        // A byte no UTF-8 text holds: read whole, so refused by size.
        QVERIFY(huge.seek(0) && huge.write("\xFF", 1) == 1);
    }
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("zero.txt")));
#endif
    const Result r = run_cli(args);
    QVERIFY(r.status > 0);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(reason), r.err.constData());
    QVERIFY(comparison_files().isEmpty());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
