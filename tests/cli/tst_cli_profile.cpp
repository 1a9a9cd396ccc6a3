// lexmora-cli profile as a user runs it: a separate process in a fresh
// working directory, its lines compared with the hand-worked profile.

#include "cli_runner.h"
#include "novel_text.h"
#include "profile_fixture.h"
#include "stats_workspace.h"

#include <QtTest>

namespace {

using cli_runner::Result;
using cli_runner::run_cli;

// Keeps the lines whose first field is kind, in their order. The tab added to kind prevents a
// match on a longer word, and kind may itself hold a tab, as in "band\toff-list". Each kept line
// gets its line end back, so counting '\n' in the result counts lines.
QByteArray lines_starting(const QByteArray &out, const QByteArray &kind)
{
    QByteArray picked;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(kind + '\t'))
            picked += line + '\n';
    }
    return picked;
}

} // namespace

class TestCliProfile : public QObject
{
    Q_OBJECT

private slots:
    void hand_worked_lines();
    void syllabus_and_file_input();
    void stdin_nul_is_a_separator();
    void known_words_list();
    void names_known();
    void novel_with_names_known();
    void failures_data();
    void failures();
    void real_size_document();
    void stdin_read_in_slices();
};

void TestCliProfile::hand_worked_lines()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const Result r = run_cli({"profile", "--stdin", "--known", "level:中考"},
                             QByteArray(profile_fixture::kText));
    QCOMPARE(r.status, 0);
    const QStringList books = QDir().entryList({QStringLiteral("词汇分布*.xlsx")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    QVERIFY(QFileInfo(books.first()).size() > 0);
    QByteArray bands = "band\t1-1000\t7\t43.75\t43.75\t5\t45.45\n"
                       "band\t1001-2000\t2\t12.50\t56.25\t1\t9.09\n"
                       "band\t2001-3000\t2\t12.50\t68.75\t1\t9.09\n";
    for (int b = 3; b < 20; ++b)
        bands += QStringLiteral("band\t%1-%2\t0\t0.00\t68.75\t0\t0.00\n")
                     .arg(b * 1000 + 1)
                     .arg((b + 1) * 1000)
                     .toUtf8();
    bands += "band\toff-list\t5\t31.25\t100.00\t4\t36.36\n";
    QCOMPARE(r.out, QByteArray("summary\t16\t11\n") + bands +
                        "level\t中考\t6\t37.50\t37.50\n"
                        "level\t高考\t2\t12.50\t50.00\n"
                        "level\t四级\t2\t12.50\t62.50\n"
                        "level\t六级\t0\t0.00\t62.50\n"
                        "level\t考研\t0\t0.00\t62.50\n"
                        "level\t托福\t0\t0.00\t62.50\n"
                        "level\t雅思\t0\t0.00\t62.50\n"
                        "level\tGRE\t1\t6.25\t68.75\n"
                        "known\t7\t43.75\t5\t45.45\n"
                        "next\t1\trun\t2\t56.25\n"
                        "next\t2\tblorf\t2\t68.75\n"
                        "next\t3\tdog\t2\t81.25\n"
                        "next\t4\ta\t1\t87.50\n"
                        "next\t5\tzebra\t1\t93.75\n"
                        "next\t6\todd\t1\t100.00\n");
}

// A NUL in standard input separates words like a space; the text after it
// is profiled.
void TestCliProfile::stdin_nul_is_a_separator()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QByteArray text(profile_fixture::kText);
    QByteArray with_nuls = text;
    const int middle = with_nuls.indexOf(' ', with_nuls.size() / 2);
    QVERIFY(middle > 0);
    with_nuls[middle] = '\0';
    with_nuls.prepend('\0');
    const Result plain = run_cli({"profile", "--stdin"}, text);
    QCOMPARE(plain.status, 0);
    QCOMPARE(lines_starting(plain.out, "summary"), QByteArray("summary\t16\t11\n"));
    const Result r = run_cli({"profile", "--stdin"}, with_nuls);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, plain.out);
}

// --known mine: the list 我的熟词.txt, lemmatized; a missing list knows
// nothing (where a missing syllabus fails).
void TestCliProfile::known_words_list()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QByteArray text(profile_fixture::kText);
    const Result none = run_cli({"profile", "--stdin", "--known", "mine"}, text);
    QVERIFY2(none.status == 0, none.err.constData());
    QCOMPARE(lines_starting(none.out, "known"), QByteArray("known\t0\t0.00\t0\t0.00\n"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("我的熟词.txt")));

    QVERIFY(ws.write_file(QStringLiteral("我的熟词.txt"), "Running\r\nzebras,blorf"));
    const Result r = run_cli({"profile", "--stdin", "--known", "mine", "--known", "top:1"}, text);
    QCOMPARE(r.status, 0);
    // run 2, zebra 1, blorf 2, and the 2 ranked first.
    QCOMPARE(lines_starting(r.out, "known"), QByteArray("known\t7\t43.75\t4\t36.36\n"));
    QVERIFY(!lines_starting(r.out, "next").contains("\trun\t"));
    // Not asked for, the list plays no part.
    QCOMPARE(run_cli({"profile", "--stdin"}, text).out, none.out);
}

// --names-known: name lines after the known line, names known; the same from
// standard input and from a document.
void TestCliProfile::names_known()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QByteArray text = "The Cats met Blorf. Then Blorf ran, and Cats ran.";
    QVERIFY(ws.write_file(QStringLiteral("names.txt"), text));
    const Result plain = run_cli({"profile", "--stdin"}, text);
    QCOMPARE(plain.status, 0);
    QVERIFY(lines_starting(plain.out, "name").isEmpty());
    QCOMPARE(lines_starting(plain.out, "known"), QByteArray("known\t0\t0.00\t0\t0.00\n"));
    // cats is a name (not cat); blorf too.
    const QByteArray expected_names = "name\tcats\t2\nname\tblorf\t2\n";
    for (const QStringList &args : {QStringList{"profile", "--names-known", "--stdin"},
                                    QStringList{"profile", "--names-known", "names.txt"}}) {
        const Result r = run_cli(args, text);
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(lines_starting(r.out, "summary"), QByteArray("summary\t10\t7\n"));
        QCOMPARE(lines_starting(r.out, "known"), QByteArray("known\t4\t40.00\t2\t28.57\n"));
        QCOMPARE(lines_starting(r.out, "name"), expected_names);
        QVERIFY(r.out.indexOf("known\t") < r.out.indexOf("name\t"));
        QVERIFY(r.out.indexOf("name\t") < r.out.indexOf("next\t"));
        QVERIFY(!lines_starting(r.out, "next").contains("\tcat\t"));
    }
}

// Emma from a file: its learn-next list is words once names are known.
void TestCliProfile::novel_with_names_known()
{
    QString error;
    const QString emma = novel_text::emma(&error);
    QVERIFY2(!emma.isEmpty(), qPrintable(error));
    StatsWorkspace ws;
    qunsetenv("LEXMORA_RESOURCE_DIR");
    QVERIFY(ws.write_file(QStringLiteral("emma.txt"), emma.toUtf8()));
    const Result today = run_cli({"profile", "--known", "level:四级", "emma.txt"});
    QCOMPARE(today.status, 0);
    QVERIFY(lines_starting(today.out, "next").startsWith("next\t1\tmr\t"));
    const Result r = run_cli({"profile", "--known", "level:四级", "--names-known", "emma.txt"});
    QCOMPARE(r.status, 0);
    // The same running words, read by the path that keeps the text.
    QCOMPARE(lines_starting(r.out, "summary").split('\t').value(1),
             lines_starting(today.out, "summary").split('\t').value(1));
    const QList<QByteArray> names = lines_starting(r.out, "name").split('\n');
    QVERIFY(names.size() > 100);
    QCOMPARE(names.at(0), QByteArray("name\tmr\t1154"));
    QCOMPARE(names.at(1), QByteArray("name\temma\t865"));
    QSet<QByteArray> name_forms;
    for (const QByteArray &line : names)
        name_forms.insert(line.split('\t').value(1));
    QVERIFY(name_forms.contains("bates"));
    const QList<QByteArray> next = lines_starting(r.out, "next").split('\n');
    for (int i = 0; i < 20; ++i)
        QVERIFY2(!name_forms.contains(next.at(i).split('\t').value(2)), next.at(i).constData());
    QVERIFY(!r.out.contains("\tbate\t"));
}

void TestCliProfile::syllabus_and_file_input()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    // The syllabus is read in the system code page, like the count reads it.
    QVERIFY(ws.write_file(QStringLiteral("我的大纲词汇.txt"), "blorf,Dogs a"));
    QVERIFY(ws.write_file(QStringLiteral("one.txt"), profile_fixture::kText));
    // zebra already occurs once in the first text, so the second file raises the running words
    // from 16 to 18 and leaves the distinct words at 11.
    QVERIFY(ws.write_file(QStringLiteral("two.txt"), " zebra zebra"));
    // Repeated --known options add up: the result is the union of the syllabus and the first
    // thousand words.
    const Result r =
        run_cli({"profile", "--known", "syllabus", "--known", "top:1000", "one.txt", "two.txt"});
    QCOMPARE(r.status, 0);
    QCOMPARE(lines_starting(r.out, "summary"), QByteArray("summary\t18\t11\n"));
    // Known: the 2, be, do, an, run 2 (top 1000) and blorf 2, dog 2, a (syllabus).
    QCOMPARE(lines_starting(r.out, "known"), QByteArray("known\t12\t66.67\t8\t72.73\n"));
    // Starting from 12 of 18 known, zebra adds 3 for 15 / 18 = 83.33, and cat adds 2 for 17 / 18 =
    // 94.44.
    QCOMPARE(lines_starting(r.out, "next"), QByteArray("next\t1\tzebra\t3\t83.33\n"
                                                       "next\t2\tcat\t2\t94.44\n"
                                                       "next\t3\todd\t1\t100.00\n"));

    // Without lemmatization cats and dogs stay apart; nothing known: no known line figures.
    const Result plain = run_cli({"profile", "--no-lemmatize", "one.txt"});
    QCOMPARE(plain.status, 0);
    // The running words stay at 16, but inflected forms now count separately, so the distinct
    // words rise from 11 to 14.
    QCOMPARE(lines_starting(plain.out, "summary"), QByteArray("summary\t16\t14\n"));
    QCOMPARE(lines_starting(plain.out, "known"), QByteArray("known\t0\t0.00\t0\t0.00\n"));
    // With nothing known, each of the 14 distinct words is listed as a next word.
    QCOMPARE(lines_starting(plain.out, "next").count('\n'), 14);
}

void TestCliProfile::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no input") << QStringList{"profile"}
                              << "give either --stdin or at least one FILE";
    QTest::addRow("both inputs") << QStringList{"profile", "--stdin", "a.txt"}
                                 << "give either --stdin or at least one FILE";
    QTest::addRow("bad level") << QStringList{"profile", "--stdin", "--known", "level:x"}
                               << "unknown level in level:x";
    QTest::addRow("bad top") << QStringList{"profile", "--stdin", "--known", "top:-3"}
                             << "top needs a positive whole number";
    QTest::addRow("no syllabus file") << QStringList{"profile", "--stdin", "--known", "syllabus"}
                                      << "syllabus file ./我的大纲词汇.txt is missing";
    QTest::addRow("missing document") << QStringList{"profile", "gone.txt"} << "“gone.txt”不存在";
    QTest::addRow("not a document")
        << QStringList{"profile", "a.csv"} << "not a .txt, .docx or .pdf";
    // A document that is refused or cannot be read is no empty text.
    QTest::addRow("second not a document")
        << QStringList{"profile", "cat.txt", "a.csv"} << "“a.csv”不是 txt、docx 或 pdf 文档";
    QTest::addRow("1 GiB, not UTF-8")
        << QStringList{"profile", "cat.txt", "huge.txt"} << "“huge.txt”超过 256 MB";
    QTest::addRow("text named pdf") << QStringList{"profile", "paper.pdf"} << "无法读取 PDF 文档";
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero") << QStringList{"profile", "zero.txt"} << "不是普通文件";
#endif
}

void TestCliProfile::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(ws.write_file(QStringLiteral("cat.txt"), "cat"));
    QVERIFY(ws.write_file(QStringLiteral("paper.pdf"), "cat"));
    {
        QFile huge(QStringLiteral("huge.txt"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(1) << 30));
        // A byte no UTF-8 text holds: read whole, so refused by size.
        QVERIFY(huge.seek(0) && huge.write("\xFF", 1) == 1);
    }
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("zero.txt")));
#endif
    const Result r = run_cli(args, "cat");
    QCOMPARE(r.status, 1);
    QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(QDir().entryList({QStringLiteral("*.xlsx*")}, QDir::Files).isEmpty());
}

void TestCliProfile::real_size_document()
{
    // The shipped data on a text of a few megabytes, in paragraphs.
    StatsWorkspace ws;
    // Without this variable the CLI uses the shipped word data instead of a folder named by the
    // environment.
    qunsetenv("LEXMORA_RESOURCE_DIR");
    const QByteArray paragraph =
        "It was the best of times, it was the worst of times; we didn't know what we'd find, "
        "and the children weren't sure the city would ever be the same again.\n";
    QByteArray text;
    // Only whole paragraphs are appended, so the text ends slightly above 3 MiB and the division
    // below has no remainder.
    while (text.size() < 3 * 1024 * 1024)
        text += paragraph;
    QVERIFY(ws.write_file(QStringLiteral("big.txt"), text));
    const Result r = run_cli({"profile", "--known", "top:2000", "big.txt"});
    QCOMPARE(r.status, 0);
    const int repeats = text.size() / paragraph.size();
    // 31 running words per paragraph: didn -> do, weren -> be, the pieces
    // t, d and t dropped.
    QCOMPARE(lines_starting(r.out, "summary").split('\t').value(1).toInt(), 31 * repeats);
    // Field 4 is the cumulative share, which must end at exactly 100.00 even with rounding over a
    // large text.
    const QList<QByteArray> off = lines_starting(r.out, "band\toff-list").split('\t');
    QCOMPARE(off.value(4), QByteArray("100.00"));
    QCOMPARE(lines_starting(r.out, "level").count('\n'), 8);
    // Twenty bands of a thousand words plus the off-list line, printed whether or not the text has
    // words in them.
    QCOMPARE(lines_starting(r.out, "band").count('\n'), 21);
}

void TestCliProfile::stdin_read_in_slices()
{
    // Megabytes of standard input, cut as they come: a NUL separates words
    // as any non-letter does, and every word after it counts.
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QByteArray line("cat\0dog cat ", 12);
    const int lines = 1000000;
    const Result r = run_cli({"profile", "--no-lemmatize", "--stdin"}, line.repeated(lines));
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(lines_starting(r.out, "summary"),
             "summary\t" + QByteArray::number(3 * lines) + "\t2\n");
}

QTEST_GUILESS_MAIN(TestCliProfile)
#include "tst_cli_profile.moc"
