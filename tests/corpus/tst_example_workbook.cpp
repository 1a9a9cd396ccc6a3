// The example workbooks: the subtitle cutting, the marked run of the example
// cell, and the files themselves read back from their XML by xlsx_dump.py.

#include "../small_filesystem.h"
#include "corpus/example_workbook.h"
#include "corpus_fixture.h"
#include "example_records.h"
#include "lock_holder.h"
#include "xlsxwriter_reference.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace search_word;

namespace {

// Two layers are exercised here. Table-driven tests feed single strings to the cutting and marking
// functions, and the later tests write whole workbooks from small record lists and read them back.
// Subtitle lines go through get_ch_en first, and get_ch and get_en then split its result, while
// example_runs divides a sentence into the text before, at and after the marked word. The workbook
// tests create a StatsWorkspace before anything else, because the writers put their file into the
// current directory and hand back only its name. What they wrote is then compared cell by cell
// through dump_xlsx, or through openpyxl for the large one.
QJsonArray run(const QString &text, bool bold, const QString &color = QString())
{
    // An empty colour becomes JSON null, not an empty string, so that the triple equals what the
    // dump gives for a run without a colour of its own.
    return QJsonArray{text, bold, color.isEmpty() ? QJsonValue() : QJsonValue(color)};
}

// The columns as "min-max:width"; the file stores a width in characters
// plus the cell padding (20 is written as 20.7109375).
QString column_widths(const QJsonObject &book)
{
    QStringList out;
    for (const QJsonValue &col : book.value("cols").toArray()) {
        const QJsonArray c = col.toArray();
        out << QStringLiteral("%1-%2:%3")
                   .arg(c.at(0).toInt())
                   .arg(c.at(1).toInt())
                   .arg(int(c.at(2).toDouble()));
    }
    return out.join(QLatin1Char(' '));
}

// Gives a name only when exactly one file matches. With none or with several the result is empty,
// so comparing it with the path a writer reported also fails when a second file was left behind.
QString written_workbook(const QString &prefix)
{
    const QStringList files = corpus_fixture::files_starting(prefix);
    return files.size() == 1 ? files.first() : QString();
}

} // namespace

class TestExampleWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void cut_subtitle_line_data();
    void cut_subtitle_line();
    void marked_run_data();
    void marked_run();
    void long_text_is_shortened_data();
    void long_text_is_shortened();

    void subtitle_workbook_rows_and_runs();
    void article_workbook_and_messages();
    void empty_records_still_write_a_workbook();
    void real_size_workbook();
    void same_cells_as_libxlsxwriter_data();
    void same_cells_as_libxlsxwriter();
    void no_temporary_file_per_record();
    void failed_save_leaves_nothing();
    void stale_temporary_files_removed_data();
    void stale_temporary_files_removed();
    void new_workbook_gets_plain_permissions_data();
    void new_workbook_gets_plain_permissions();
    void full_disk_gives_the_reason_data();
    void full_disk_gives_the_reason();
    void lock_holder();
};

void TestExampleWorkbook::cut_subtitle_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::addRow("override, \\N and Chinese")
        << QStringLiteral(
               "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\an8}你好，世界。\\NHello, "
               "world.\n")
        << QStringLiteral("你好，世界。Hello, world.\n") << QStringLiteral("你好 世界")
        << QStringLiteral("Hello, world.");
    QTest::addRow("commas in the text stay")
        << QStringLiteral("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,go on, go\n")
        << QStringLiteral("go on, go\n") << QString() << QStringLiteral("go on, go");
    QTest::addRow("fewer commas: after the last")
        << QStringLiteral("a,b,c go") << QStringLiteral("c go") << QString()
        << QStringLiteral("c go");
    QTest::addRow("no comma: whole line")
        << QStringLiteral("I go home") << QStringLiteral("I go home") << QString()
        << QStringLiteral("I go home");
    QTest::addRow("only two override blocks deleted")
        << QStringLiteral(",,,,,,,,,{\\i1}{\\b1}We {\\c}go\n") << QStringLiteral("We {\\c}go\n")
        << QString() << QStringLiteral("Wego");
    QTest::addRow("a block does not cross a line end")
        << QStringLiteral("{a\n}b") << QStringLiteral("{a\n}b") << QString() << QStringLiteral("a");
    QTest::addRow("two blanks join words")
        << QStringLiteral(",,,,,,,,,Hello  world\n") << QStringLiteral("Hello  world\n")
        << QString() << QStringLiteral("Helloworld");
    QTest::addRow("English before Chinese keeps its line")
        << QStringLiteral(",,,,,,,,,[ok] 我们走\n") << QStringLiteral("[ok] 我们走\n")
        << QStringLiteral("我们走") << QStringLiteral("ok]");
    QTest::addRow("no Latin letter")
        << QStringLiteral(",,,,,,,,,你好！！\n") << QStringLiteral("你好！！\n")
        << QStringLiteral("你好") << QString();
    QTest::addRow("two characters stay") << QStringLiteral(",,,,,,,,,好!") << QStringLiteral("好!")
                                         << QStringLiteral("好") << QStringLiteral("!");
    QTest::addRow("plus signs in the text split too")
        << QStringLiteral(",,,,,,,,,a+++b go") << QStringLiteral("b go") << QString()
        << QStringLiteral("b go");
    // One blank per code point: an emoji is one character, not two.
    QTest::addRow("emoji is one character")
        << QStringLiteral(",,,,,,,,,你😀😀好") << QStringLiteral("你😀😀好") << QStringLiteral("你 好")
        << QString();
}

// The halves are cut from the result of get_ch_en, not from the raw line. QCOMPARE leaves the
// function on a mismatch, so a wrong field is reported before the halves are looked at.
void TestExampleWorkbook::cut_subtitle_line()
{
    QFETCH(QString, line);
    QFETCH(QString, field);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    const QString cut = get_ch_en(line);
    QCOMPARE(cut, field);
    QCOMPARE(trim_and_collapse(get_ch(cut)), chinese);
    QCOMPARE(trim_and_collapse(get_en(cut)), english);
}

void TestExampleWorkbook::marked_run_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QStringList>("runs");
    QTest::addRow("first of two") << QStringLiteral("go on, go") << QStringLiteral("go")
                                  << QStringList{QString(), QStringLiteral("go"),
                                                 QStringLiteral(" on, go")};
    QTest::addRow("inside") << QStringLiteral("Hello, world.") << QStringLiteral("world")
                            << QStringList{QStringLiteral("Hello, "), QStringLiteral("world"),
                                           QStringLiteral(".")};
    QTest::addRow("case-sensitive")
        << QStringLiteral("Go on") << QStringLiteral("go") << QStringList();
    QTest::addRow("later lower-case")
        << QStringLiteral("Go, go") << QStringLiteral("go")
        << QStringList{QStringLiteral("Go, "), QStringLiteral("go"), QString()};
    QTest::addRow("not inside words")
        << QStringLiteral("ago going go_on 2go goé") << QStringLiteral("go") << QStringList();
    QTest::addRow("Chinese letters are word characters")
        << QStringLiteral("中go go") << QStringLiteral("go")
        << QStringList{QStringLiteral("中go "), QStringLiteral("go"), QString()};
    QTest::addRow("taken literally")
        << QStringLiteral("a.b axb") << QStringLiteral("a.b")
        << QStringList{QString(), QStringLiteral("a.b"), QStringLiteral(" axb")};
    QTest::addRow("whole text") << QStringLiteral("go") << QStringLiteral("go")
                                << QStringList{QString(), QStringLiteral("go"), QString()};
}

void TestExampleWorkbook::marked_run()
{
    QFETCH(QString, text);
    QFETCH(QString, lemma);
    QFETCH(QStringList, runs);
    const ExampleRuns got = example_runs(text, lemma);
    // Without a mark only the middle part is checked; what example_runs puts into the outer parts
    // in that case is left open.
    if (runs.isEmpty()) {
        QVERIFY(got.marked.isEmpty());
        return;
    }
    QCOMPARE((QStringList{got.before, got.marked, got.after}), runs);
}

void TestExampleWorkbook::long_text_is_shortened_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addRow("word near the start") << 10 << 50000;
    QTest::addRow("word near the end") << 50000 << 10;
    QTest::addRow("word in the middle") << 30000 << 30000;
    // The text around the word adds four units for " go ", so the total is (kCellLimit - 5) + 4 +
    // 1 = kCellLimit. This is the longest text that must come back unchanged.
    QTest::addRow("just fits") << kCellLimit - 5 << 1;
}

void TestExampleWorkbook::long_text_is_shortened()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // Emoji (two UTF-16 units each) so that a cut could split one.
    auto filler = [](int n) {
        QString s;
        for (int i = 0; s.size() < n; ++i)
            s += i % 7 == 0 ? QStringLiteral("😀") : QStringLiteral("a ");
        return s.left(n).endsWith(QChar(0xD83D)) ? s.left(n - 1) + QLatin1Char('b') : s.left(n);
    };
    const QString text = filler(before) + QStringLiteral(" go ") + filler(after);
    const ExampleRuns runs = example_runs(text, QStringLiteral("go"));
    QCOMPARE(runs.marked, QStringLiteral("go"));
    const QString joined = runs.before + runs.marked + runs.after;
    QVERIFY(joined.size() <= kCellLimit);
    QVERIFY(joined.size() >= kCellLimit - 1 || text.size() <= kCellLimit);
    if (text.size() <= kCellLimit) {
        QCOMPARE(joined, text);
        return;
    }
    // What is kept is the text around the word, each cut marked.
    const QString before_kept =
        runs.before.startsWith(QChar(0x2026)) ? runs.before.mid(1) : runs.before;
    const QString after_kept =
        runs.after.endsWith(QChar(0x2026)) ? runs.after.chopped(1) : runs.after;
    QVERIFY(text.left(text.indexOf(QStringLiteral(" go ")) + 1).endsWith(before_kept));
    QVERIFY(text.mid(text.indexOf(QStringLiteral(" go ")) + 3).startsWith(after_kept));
    for (const QString &part : {runs.before, runs.after}) {
        QVERIFY(part.isEmpty() || !part.at(0).isLowSurrogate());
        QVERIFY(part.isEmpty() || !part.at(part.size() - 1).isHighSurrogate());
    }
    QCOMPARE(fit_cell(text).size(), kCellLimit);
    QVERIFY(fit_cell(text).endsWith(QChar(0x2026)));
}

void TestExampleWorkbook::subtitle_workbook_rows_and_runs()
{
    StatsWorkspace ws;
    const QString folder = QStringLiteral("./电影字幕语料/");
    const QString dialogue = QStringLiteral("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,");
    const QVector<ExampleRecord> records{
        {QStringLiteral("world"),
         dialogue + QStringLiteral("{\\an8}你好，世界。\\NHello, world.\n"),
         folder + QStringLiteral("a.ass"), QStringLiteral("world")},
        {QStringLiteral("world"), dialogue + QStringLiteral("The World is big\n"),
         folder + QStringLiteral("b.ass"), QStringLiteral("world")},
        {QStringLiteral("went"), dialogue + QStringLiteral("go on, go\n"),
         folder + QStringLiteral("c d.ass"), QStringLiteral("go")},
        {QStringLiteral("went"), dialogue + QStringLiteral("go\n"),
         folder + QStringLiteral("e.ass"), QStringLiteral("go")},
        {QStringLiteral("x"), dialogue + QStringLiteral("a \x01 x <b>&amp;\n"),
         folder + QStringLiteral("f.ass"), QStringLiteral("x")}};
    QStringList messages;
    QString path;
    QString error;
    QVERIFY2(excel_color(
                 records, [&](const QString &m) { messages << m; }, &path, &error),
             qPrintable(error));
    QCOMPARE(path, written_workbook(QStringLiteral("电影字幕语料整理结果")));
    QVERIFY(
        QRegularExpression(
            QStringLiteral("^电影字幕语料整理结果\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d\\.xls$"))
            .match(path)
            .hasMatch());
    QCOMPARE(messages,
             QStringList({QStringLiteral("电影语料输出：world   你好 世界   Hello, world."),
                          QStringLiteral("电影语料输出：world      The World is big"),
                          QStringLiteral("电影语料输出：went      go on, go"),
                          QStringLiteral("电影语料输出：went      go"),
                          QStringLiteral("电影语料输出：x      a \x01 x <b>&amp;")}));

    const QJsonObject book = corpus_fixture::dump_xlsx(path);
    QCOMPARE(book.value("sheets").toArray(), QJsonArray{"Sheet1"});
    QCOMPARE(column_widths(book), QStringLiteral("1-1:20 2-4:60"));
    const QJsonObject cells = book.value("cells").toObject();
    // Rows 3-4 (1-based) hold world, row 5 stays empty, rows 6-7 went, row 9 x.
    QCOMPARE(cells.keys(), QStringList({"A3", "A4", "A6", "A7", "A9", "B3", "C3", "C6", "C7", "C9",
                                        "D3", "D4", "D6", "D7", "D9"}));
    QCOMPARE(cells.value("A6").toObject().value("text").toString(), QStringLiteral("went"));
    QCOMPARE(cells.value("B3").toObject().value("text").toString(), QStringLiteral("你好 世界"));
    QCOMPARE(cells.value("D6").toObject().value("text").toString(), QStringLiteral("c d.ass"));
    const QString red = QStringLiteral("FFFF0000");
    QCOMPARE(cells.value("C3").toObject().value("runs").toArray(),
             (QJsonArray{run("Hello, ", false), run("world", true, red), run(".", false)}));
    QCOMPARE(cells.value("C6").toObject().value("runs").toArray(),
             (QJsonArray{run("go", true, red), run(" on, go", false)}));
    // A marked word alone is a red bold cell.
    const QJsonObject whole = cells.value("C7").toObject();
    QCOMPARE(whole.value("text").toString(), QStringLiteral("go"));
    QVERIFY(whole.value("runs").isNull());
    QCOMPARE(whole.value("bold").toBool(), true);
    QCOMPARE(whole.value("color").toString(), red);
    // Characters XML cannot carry do not spoil the file.
    QCOMPARE(cells.value("C9").toObject().value("runs").toArray(),
             (QJsonArray{run(QStringLiteral("a \uFFFD "), false), run("x", true, red),
                         run(" <b>&amp;", false)}));
}

void TestExampleWorkbook::article_workbook_and_messages()
{
    StatsWorkspace ws;
    const QString folder = QStringLiteral("./英语文章语料/");
    const QVector<ExampleRecord> records{
        {QStringLiteral("alpha"), QStringLiteral("  An  alpha {x}test  "),
         folder + QStringLiteral("a.txt"), QStringLiteral("alpha")},
        {QStringLiteral("alpha"), QStringLiteral(" Alpha male"), folder + QStringLiteral("a.txt"),
         QStringLiteral("alpha")},
        {QStringLiteral("beta"), QStringLiteral(" the beta"), folder + QStringLiteral("sub/b.txt"),
         QStringLiteral("beta")}};
    QStringList messages;
    QString path;
    QString error;
    QVERIFY2(output_excel_article(
                 records, [&](const QString &m) { messages << m; }, &path, &error),
             qPrintable(error));
    QVERIFY(path.startsWith(QStringLiteral("英语文章语料整理结果")));
    QCOMPARE(messages, QStringList({QStringLiteral("文章语料输出alpha   An alpha   test"),
                                    QStringLiteral("文章语料输出alpha   Alpha male"),
                                    QStringLiteral("文章语料输出beta   the beta")}));
    const QJsonObject book = corpus_fixture::dump_xlsx(path);
    QCOMPARE(column_widths(book), QStringLiteral("1-1:20 2-3:60"));
    const QJsonObject cells = book.value("cells").toObject();
    QCOMPARE(cells.keys(), QStringList({"A3", "A4", "A6", "B3", "B6", "C3", "C4", "C6"}));
    QCOMPARE(
        cells.value("B3").toObject().value("runs").toArray(),
        (QJsonArray{run("An ", false), run("alpha", true, "FFFF0000"), run("   test", false)}));
    QCOMPARE(cells.value("C6").toObject().value("text").toString(), QStringLiteral("sub/b.txt"));
}

void TestExampleWorkbook::empty_records_still_write_a_workbook()
{
    StatsWorkspace ws;
    QString path;
    QString error;
    QStringList messages;
    QVERIFY(excel_color(
        {}, [&](const QString &m) { messages << m; }, &path, &error));
    QVERIFY(messages.isEmpty());
    const QJsonObject book = corpus_fixture::dump_xlsx(path);
    QCOMPARE(book.value("cols").toArray().size(), 2);
    QVERIFY(book.value("cells").toObject().isEmpty());
}

void TestExampleWorkbook::real_size_workbook()
{
    StatsWorkspace ws;
    QVector<ExampleRecord> records;
    for (int w = 0; w < 500; ++w) {
        for (int k = 0; k < 10; ++k) {
            const QString word = QStringLiteral("w%1").arg(w);
            records.append({word, QStringLiteral("sentence %1 with %2 inside").arg(k).arg(word),
                            QStringLiteral("./英语文章语料/f%1.txt").arg(w % 13), word});
        }
    }
    // One sentence far longer than a cell holds, the word at its end.
    records.append({QStringLiteral("tail"),
                    QString(40000, QLatin1Char('z')) + QStringLiteral(" tail"),
                    QStringLiteral("./英语文章语料/long.txt"), QStringLiteral("tail")});
    QString path;
    QString error;
    int sent = 0;
    QVERIFY2(output_excel_article(
                 records, [&](const QString &) { ++sent; }, &path, &error),
             qPrintable(error));
    QCOMPARE(sent, records.size());
    QProcess py;
    py.start(
        corpus_fixture::python(),
        {QStringLiteral("-c"),
         QStringLiteral("import openpyxl,sys\n"
                        "ws=openpyxl.load_workbook(open(sys.argv[1],'rb')).active\n"
                        "rows=[r for r in ws.iter_rows(values_only=True) if any(r)]\n"
                        "last=rows[-1][1]\n"
                        "print(len(rows), ws.max_row, rows[0][1], 30000 < len(last) <= 32767,\n"
                        "      last[0], last[-6:])\n"),
         path});
    QVERIFY(py.waitForFinished(120000));
    QCOMPARE(py.exitCode(), 0);
    // 5001 records in 501 groups from row 3, one empty row between groups;
    // the long sentence keeps its end and the marked word.
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
             QStringLiteral("5001 5503 sentence 0 with w0 inside True … z tail"));
}

void TestExampleWorkbook::same_cells_as_libxlsxwriter_data()
{
    QTest::addColumn<bool>("articles");
    QTest::addRow("subtitles") << false;
    QTest::addRow("articles") << true;
}

// What a reader sees of our workbook is what it sees of libxlsxwriter's,
// given the same cells: every cell's text, font and rich-text runs, the
// sheet and the column widths (openpyxl and the raw XML).
void TestExampleWorkbook::same_cells_as_libxlsxwriter()
{
    QFETCH(bool, articles);
    StatsWorkspace ws;
    const QVector<ExampleRecord> records = example_records::real_size(articles);
    QVERIFY2(records.size() > 5000, qPrintable(QString::number(records.size())));
    QString path;
    QString error;
    const bool written = articles ? output_excel_article(
                                        records, [](const QString &) {}, &path, &error)
                                  : excel_color(
                                        records, [](const QString &) {}, &path, &error);
    QVERIFY2(written, qPrintable(error));
    QVERIFY2(QFileInfo(path).size() > (articles ? 500000 : 200000),
             qPrintable(QString::number(QFileInfo(path).size())));
    const QString reference = QStringLiteral("reference.xlsx");
    QVERIFY2(xlsxwriter_reference::write_workbook(articles, records, reference, &error),
             qPrintable(error));

    QProcess py;
    py.start(
        corpus_fixture::python(),
        {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/corpus/compare_workbooks.py"), reference, path});
    QVERIFY(py.waitForFinished(300000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QJsonObject compared = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    QCOMPARE(compared.value("differences").toArray(), QJsonArray());
    // Every record has its word, example and file cells (and a subtitle its
    // Chinese one); most examples are rich text of several runs.
    QVERIFY(compared.value("cells").toInt() >= records.size() * (articles ? 3 : 4) * 9 / 10);
    QVERIFY(compared.value("rich").toInt() >= records.size() * 9 / 10);
    QVERIFY(compared.value("runs").toInt() > compared.value("rich").toInt() * 2);
}

// Writing a workbook makes its own temporary file and lock beside the
// target, and nothing else: no file per record, in the system's temporary
// folder or anywhere else.
void TestExampleWorkbook::no_temporary_file_per_record()
{
#ifndef Q_OS_LINUX
    QSKIP("watches the folders with inotify");
#else
    StatsWorkspace ws;
    const QVector<ExampleRecord> records = example_records::real_size(false);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const auto restore = qScopeGuard([&old_tmpdir] {
        if (old_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", old_tmpdir);
    });
    QCOMPARE(QDir::tempPath(), tmp.path());

    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    const auto close_watcher = qScopeGuard([watcher] { ::close(watcher); });
    const int in_tmp =
        inotify_add_watch(watcher, QFile::encodeName(tmp.path()).constData(), IN_CREATE);
    const int in_work =
        inotify_add_watch(watcher, QFile::encodeName(ws.work()).constData(), IN_CREATE);
    QVERIFY(in_tmp >= 0 && in_work >= 0);

    QString path;
    QString error;
    QVERIFY2(excel_color(
                 records, [](const QString &) {}, &path, &error),
             qPrintable(error));

    QStringList made_in_tmp;
    QStringList made_in_work;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(watcher, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            const QString name = QFile::decodeName(event->len ? event->name : "");
            (event->wd == in_tmp ? made_in_tmp : made_in_work) << name;
            at += sizeof(inotify_event) + event->len;
        }
    }
    QCOMPARE(made_in_tmp.size(), 0);
    made_in_work.sort();
    QCOMPARE(made_in_work.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.lexmora-\\w{6}\\.part$"))
                 .match(made_in_work.at(0))
                 .hasMatch(),
             qPrintable(made_in_work.join(QLatin1Char(' '))));
    QCOMPARE(made_in_work.at(1), made_in_work.at(0) + QStringLiteral(".lock"));
#endif
}

void TestExampleWorkbook::failed_save_leaves_nothing()
{
    StatsWorkspace ws;
    // A working directory that has gone away: nothing can be written there.
    QVERIFY(QDir().mkdir(QStringLiteral("gone")));
    QVERIFY(QDir::setCurrent(QStringLiteral("gone")));
    QVERIFY(QDir(ws.work()).rmdir(QStringLiteral("gone")));
    QString path;
    QString error;
    const QVector<ExampleRecord> records{{QStringLiteral("go"), QStringLiteral("I go home"),
                                          QStringLiteral("./英语文章语料/a.txt"),
                                          QStringLiteral("go")}};
    QVERIFY(!output_excel_article(
        records, [](const QString &) {}, &path, &error));
    QVERIFY(error.startsWith(QStringLiteral("例句工作簿保存失败：")));
    QVERIFY(path.isEmpty());
    QVERIFY(QDir(ws.work())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
}

void TestExampleWorkbook::stale_temporary_files_removed_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("kept");
    // A save killed half-way leaves its file and its lock; an older build
    // left files without locks.
    QTest::addRow("no lock") << "none" << true << false;
    QTest::addRow("killed save") << "dead" << true << false;
    QTest::addRow("killed save, lock only") << "dead" << false << false;
    QTest::addRow("save running in another process") << "live" << true << true;
}

// A later save removes the leftovers of earlier ones, and never the file of
// a save that is still running; files of other kinds stay.
void TestExampleWorkbook::stale_temporary_files_removed()
{
    QFETCH(QString, owner);
    QFETCH(bool, file);
    QFETCH(bool, kept);
    StatsWorkspace ws;
    const QString part = QStringLiteral(".lexmora-Ab3dE9.part");
    const QString lock = part + QStringLiteral(".lock");
    const QStringList others{QStringLiteral(".lexmora-notes.part"), QStringLiteral("x.part"),
                             QStringLiteral("profile-Ab3dE9.xlsx.part"),
                             QStringLiteral(".lexmora-Ab3dE9.txt")};
    for (const QString &name : others)
        QVERIFY(StatsWorkspace::write_file(name, "keep"));
    if (file)
        QVERIFY(StatsWorkspace::write_file(part, "PK half a workbook"));
    lock_holder::Holder holder;
    if (owner != QLatin1String("none"))
        QVERIFY(holder.start(QDir::current().filePath(lock)));
    if (owner == QLatin1String("dead"))
        holder.kill();
    QCOMPARE(QFileInfo::exists(lock), owner != QLatin1String("none"));

    QString path;
    QString error;
    QVERIFY2(excel_color(
                 {}, [](const QString &) {}, &path, &error),
             qPrintable(error));

    QCOMPARE(QFileInfo::exists(part), kept && file);
    QCOMPARE(QFileInfo::exists(lock), kept);
    QStringList expected = others;
    expected << path;
    if (kept)
        expected << part << lock;
    expected.sort();
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestExampleWorkbook::new_workbook_gets_plain_permissions_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::addRow("umask 022") << 022 << 0644;
    QTest::addRow("umask 027") << 027 << 0640;
}

// The permissions a plain new file gets, not those of a private temporary
// file (0600), whatever the save went through.
void TestExampleWorkbook::new_workbook_gets_plain_permissions()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix thing");
#else
    QFETCH(int, mask);
    QFETCH(int, mode);
    StatsWorkspace ws;
    const mode_t old_mask = ::umask(mode_t(mask));
    QString path;
    QString error;
    const bool saved = output_excel_article(
        {{QStringLiteral("go"), QStringLiteral("I go"), QStringLiteral("./英语文章语料/a.txt"),
          QStringLiteral("go")}},
        [](const QString &) {}, &path, &error);
    ::umask(old_mask);
    QVERIFY2(saved, qPrintable(error));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), mode);
#endif
}

void TestExampleWorkbook::full_disk_gives_the_reason_data()
{
    QTest::addColumn<int>("room"); // bytes left free when the save starts
    QTest::addRow("no room") << 0;
    QTest::addRow("room for part of the workbook") << 12 * 1024;
}

// A workbook that does not fit: the system's reason in Chinese, nothing left.
void TestExampleWorkbook::full_disk_gives_the_reason()
{
    QFETCH(int, room);
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(QStringLiteral("full_disk_gives_the_reason:") +
                                                         QString::fromUtf8(QTest::currentDataTag()),
                                                     &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    StatsWorkspace ws;
    QVERIFY(QDir::setCurrent(dir));
    QVERIFY(small_fs::fill_up(dir));
    QFile filler(dir + QStringLiteral("/filler"));
    QVERIFY(filler.resize(filler.size() - room));
    const QStringList before =
        QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Random words compress badly: far more than the room left.
    QRandomGenerator rng(5);
    QVector<ExampleRecord> records;
    for (int i = 0; i < 2000; ++i) {
        QString text = QStringLiteral("go");
        for (int k = 0; k < 12; ++k)
            text += QLatin1Char(' ') + QString::number(rng.generate(), 36);
        records.append({QStringLiteral("go"), text, QStringLiteral("./英语文章语料/a.txt"),
                        QStringLiteral("go")});
    }
    QString path;
    QString error;
    QVERIFY(!output_excel_article(
        records, [](const QString &) {}, &path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("例句工作簿保存失败：")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("磁盘空间不足（") + small_fs::no_space_text()),
             qPrintable(error));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void TestExampleWorkbook::lock_holder()
{
    if (!lock_holder::hold_lock_when_asked())
        QSKIP("runs only as the save in another process of stale_temporary_files_removed");
}

QTEST_GUILESS_MAIN(TestExampleWorkbook)
#include "tst_example_workbook.moc"
