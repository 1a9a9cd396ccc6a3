// The comparison jobs: list logic, workbooks from xlwt/openpyxl in, the
// comparison workbook read back with xlrd, failures, and the worker.

#include "../formats/xls_dump.h"
#include "../process_wait.h"
#include "../stats/text_read_fault.h"
#include "compare/compare_jobs.h"
#include "compare/word_list_comparison.h"
#include "stats/document_reader.h"
#include "stats/run_thread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// The interpreter for the helper scripts; LEXMORA_PYTHON overrides the default where another one
// has the needed modules.
QString python()
{
    return qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3"));
}

// Writes a word list with xlwt or openpyxl (see make_list.py).
bool make_list(const QString &path, const QByteArray &cells_json)
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python(), {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/compare/make_list.py"), path,
                           QString::fromUtf8(cells_json)});
    return wait_for_end(maker, 60000) && maker.exitStatus() == QProcess::NormalExit &&
           maker.exitCode() == 0;
}

// A short write counts as failure. The file is closed on return, so the code under test can open
// it straight away.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Looks in the current directory, where the jobs save their result. Tests use it both to find the
// one workbook and to show that a failed job left none.
QStringList comparison_files()
{
    return QDir::current().entryList({QStringLiteral("单词文件对比结果*.xls")}, QDir::Files);
}

// The columns of one sheet as xlrd reads them: row 0 is the header, then
// the entries down to the column's last cell, "" for an empty cell.
QVector<QStringList> sheet_columns(const XlsDump &dump, int sheet)
{
    QVector<QStringList> columns;
    for (const QJsonValue &value : dump.sheet(sheet).value(QStringLiteral("cells")).toArray()) {
        const QJsonArray cell = value.toArray();
        const int row = cell.at(0).toInt();
        const int col = cell.at(1).toInt();
        // Cells name their column, so a column without any cell to the left of a filled one still
        // gets its place, as an empty list.
        if (columns.size() <= col)
            columns.resize(col + 1);
        QStringList &column = columns[col];
        // Fills skipped rows with "": in a column that holds only its header, a next cell in row 3
        // first adds empty entries for rows 1 and 2. Empty cells below the last filled one leave
        // no trace.
        while (column.size() <= row)
            column.append(QString());
        column[row] = cell.at(3).toString();
    }
    return columns;
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void compareLists_data();
    void compareLists();
    void compareExcel_data();
    void compareExcel();
    void excelFailures_data();
    void excelFailures();
    void helperProgramsInARow();
    void failedSaveWritesNothing();
    void compareDocuments_data();
    void compareDocuments();
    void realSizeDocxAgainstPdf();
    void failedDocumentReadWritesNothing_data();
    void failedDocumentReadWritesNothing();
    void refusedDocumentFailsTheJob_data();
    void refusedDocumentFailsTheJob();
    void textPastTheWholeLimitIsCompared();
    void longListsContinueOnNextSheet();
    void workerReports_data();
    void workerReports();
    void repeatedTextsShareStorage();
    void longTokenNamesTheDocument();
    void memoryLimits_data();
    void memoryLimits();

private:
    QString m_oldCurrent;
    std::unique_ptr<QTemporaryDir> m_work;
};

// The jobs save under a bare file name, so each test and data row gets an empty working directory;
// otherwise an earlier workbook would be counted by comparison_files.
void TestCompare::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
}

// Leaves the directory before deleting it, so the process is not left in a folder that is gone.
void TestCompare::cleanup()
{
    QDir::setCurrent(m_oldCurrent);
    m_work.reset();
}

void TestCompare::compareLists_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<QStringList>("inAnotB");
    QTest::addColumn<QStringList>("inBnotA");
    QTest::addColumn<QStringList>("inAinB");

    // The comparison itself is case-sensitive, so Apple and apple share nothing; lower case
    // matters only for the order.
    QTest::addRow("case counts") << QStringList{"Apple"} << QStringList{"apple"}
                                 << QStringList{"Apple"} << QStringList{"apple"} << QStringList{};
    // Each entry of A is looked up in B on its own: three "go" in A give three in the
    // intersection, not one, and not six from pairing them with the two in B.
    QTest::addRow("repeats of A kept, B's do not multiply")
        << QStringList{"go", "go", "go"} << QStringList{"go", "go"} << QStringList{}
        << QStringList{} << QStringList{"go", "go", "go"};
    QTest::addRow("sorted lists") << QStringList{"pear", "apple", "kiwi"}
                                  << QStringList{"kiwi", "banana"} << QStringList{"apple", "pear"}
                                  << QStringList{"banana"} << QStringList{"kiwi"};
    // An empty entry is treated as a word: it is not in B, so it lands among A's own and sorts
    // before "x".
    QTest::addRow("empty entry sorts first")
        << QStringList{"x", "", "b"} << QStringList{"b"} << QStringList{"", "x"} << QStringList{}
        << QStringList{"b"};
    // Equal lower-case forms keep their order; the key is the lower-case form.
    QTest::addRow("stable by lower-case form")
        << QStringList{"banana", "apple", "Apple", "APPLE", "Banana"} << QStringList{}
        << QStringList{"apple", "Apple", "APPLE", "banana", "Banana"} << QStringList{}
        << QStringList{};
    // Code points, not UTF-16 units: U+E000 comes before U+1F600, and
    // 'z' (U+007A) before 'é' (U+00E9).
    QTest::addRow("code point order")
        << QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\uE000"), QStringLiteral("éa"),
                       QStringLiteral("Zebra"), QStringLiteral("apple")}
        << QStringList{}
        << QStringList{QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("éa"),
                       QStringLiteral("\uE000"), QStringLiteral("\U0001F600")}
        << QStringList{} << QStringList{};
    // Full lower-casing: U+0130 becomes "i" and U+0307, which sorts after "i"
    // alone and before "ia".
    QTest::addRow("full lower-case mapping")
        << QStringList{QStringLiteral("ia"), QStringLiteral("\u0130"), QStringLiteral("i")}
        << QStringList{}
        << QStringList{QStringLiteral("i"), QStringLiteral("ia"), QStringLiteral("\u0130")}
        << QStringList{} << QStringList{};
}

void TestCompare::compareLists()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(QStringList, inAnotB);
    QFETCH(QStringList, inBnotA);
    QFETCH(QStringList, inAinB);

    const compare::Comparison result = compare::compare_word_lists(a, b);
    QCOMPARE(result.inAnotB, inAnotB);
    QCOMPARE(result.inBnotA, inBnotA);
    QCOMPARE(result.inAinB, inAinB);
    // The union is the three lists one after the other, not sorted again and with repeats kept.
    QCOMPARE(result.all_wd, inAnotB + inBnotA + inAinB);
}

void TestCompare::compareExcel_data()
{
    QTest::addColumn<QString>("fileA");
    QTest::addColumn<QByteArray>("cellsA");
    QTest::addColumn<QString>("fileB");
    QTest::addColumn<QByteArray>("cellsB");
    QTest::addColumn<QStringList>("column0");
    QTest::addColumn<QStringList>("column1");
    QTest::addColumn<QStringList>("column2");

    QTest::addRow("xls against xlsx")
        << "a.xls" << QByteArray(R"(["pear", "apple", "kiwi"])") << "b.xlsx"
        << QByteArray(R"(["kiwi", "banana"])") << QStringList{"apple", "pear"}
        << QStringList{"banana"} << QStringList{"kiwi"};
    QTest::addRow("case counts") << "a.xlsx" << QByteArray(R"(["Apple"])") << "b.xls"
                                 << QByteArray(R"(["apple"])") << QStringList{"Apple"}
                                 << QStringList{"apple"} << QStringList{};
    // Only U+0020 goes: the tab stays, so "to\tgo" matches nothing.
    QTest::addRow("spaces removed, nothing else")
        << "a.xls" << QByteArray(R"(["ice cream", " Apple ", "to\tgo"])") << "b.xls"
        << QByteArray(R"(["icecream", "Apple", "togo"])") << QStringList{"to\tgo"}
        << QStringList{"togo"} << QStringList{"Apple", "icecream"};
    QTest::addRow("go three times against once")
        << "a.xlsx" << QByteArray(R"(["go", "go", "go"])") << "b.xlsx" << QByteArray(R"(["go"])")
        << QStringList{} << QStringList{} << QStringList{"go", "go", "go"};
    // A gap in column A is an empty entry; a row below the last word that
    // only column B uses is none.
    QTest::addRow("empty cells give empty entries")
        << "a.xls" << QByteArray(R"(["x", null, "y", {"b": "beside"}])") << "b.xlsx"
        << QByteArray(R"(["y"])") << QStringList{"", "x"} << QStringList{} << QStringList{"y"};
}

void TestCompare::compareExcel()
{
    QFETCH(QString, fileA);
    QFETCH(QByteArray, cellsA);
    QFETCH(QString, fileB);
    QFETCH(QByteArray, cellsB);
    QFETCH(QStringList, column0);
    QFETCH(QStringList, column1);
    QFETCH(QStringList, column2);

    // Absolute paths, because the path as given becomes part of the column header checked below.
    const QString first = QDir::current().absoluteFilePath(fileA);
    const QString second = QDir::current().absoluteFilePath(fileB);
    QVERIFY(make_list(first, cellsA));
    QVERIFY(make_list(second, cellsB));

    QString saved;
    QString error;
    QVERIFY2(compare::compare_excel(first, second, &saved, &error), qPrintable(error));
    // There must be exactly one result file, and `saved` must be its bare name, without a
    // directory.
    QCOMPARE(comparison_files(), QStringList{saved});
    // The name carries the time down to the second, so the test checks its shape and not its
    // value.
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^单词文件对比结果\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d\\.xls$"))
            .match(saved)
            .hasMatch(),
        qPrintable(saved));

    const XlsDump dump = dump_xls(saved);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), QStringList{QStringLiteral("word")});
    const QMap<int, int> widths = dump.widths(0);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(widths.value(c), 5120);
    // Only the four columns in use get a width of their own; an entry for a fifth would mean that
    // the layout reaches too far.
    QVERIFY(!widths.contains(4));

    const QStringList headers = {first + QStringLiteral("专有单词"),
                                 second + QStringLiteral("专有单词"), QStringLiteral("两文件交集"),
                                 QStringLiteral("两文件并集")};
    for (int c = 0; c < 4; ++c) {
        const QJsonArray cell = dump.cell(0, 0, c);
        QCOMPARE(cell.at(3).toString(), headers.at(c));
        QVERIFY(cell.at(4).toBool());    // bold
        QCOMPARE(cell.at(5).toInt(), 1); // solid fill
        QCOMPARE(cell.at(6).toInt(), 3); // palette index 3
    }
    const QVector<QStringList> columns = sheet_columns(dump, 0);
    // The header cells keep all four columns present, so a list without entries shows up as a
    // column of size 1 and not as a missing one.
    QCOMPARE(columns.size(), 4);
    // mid(1) drops the header. In the row with empty cells the two empty entries sort first, so
    // "x" stands in row 3 and sheet_columns fills rows 1 and 2 with "", which gives "", "", "x"
    // again.
    QCOMPARE(columns.at(0).mid(1), column0);
    QCOMPARE(columns.at(1).mid(1), column1);
    QCOMPARE(columns.at(2).mid(1), column2);
    QCOMPARE(columns.at(3).mid(1), column0 + column1 + column2);
    // Entries carry the default style; an empty entry has no cell at all.
    for (const QJsonValue &value : dump.sheet(0).value(QStringLiteral("cells")).toArray()) {
        const QJsonArray cell = value.toArray();
        // Row 0 is left out because the headers are bold on purpose.
        if (cell.at(0).toInt() > 0) {
            QVERIFY(!cell.at(4).toBool());
            QCOMPARE(cell.at(2).toString(), QStringLiteral("text"));
            // An empty entry must leave its cell out altogether; a cell holding empty text would
            // fail here.
            QVERIFY(!cell.at(3).toString().isEmpty());
        }
    }
}

void TestCompare::excelFailures_data()
{
    QTest::addColumn<QByteArray>("cellsB"); // empty: b.xls is not a workbook
    QTest::addColumn<QString>("reason");

    // Row numbers in the messages count from 1, as a spreadsheet shows them: 12.5 is the second
    // entry and is reported in row 2.
    QTest::addRow("number cell") << QByteArray(R"(["kiwi", 12.5])")
                                 << "第一列第 2 行是数字（12.5）";
    // A date is stored in a workbook as a number with a date format, so this row makes sure it is
    // reported as a date and not as a bare number.
    QTest::addRow("date cell") << QByteArray(R"([{"date": "2021-03-15"}])")
                               << "第一列第 1 行是日期（2021-03-15）";
    QTest::addRow("truth value") << QByteArray(R"(["a", "b", true])") << "第 3 行是逻辑值（TRUE）";
    QTest::addRow("not a workbook") << QByteArray() << "不是 Excel 工作簿";
}

void TestCompare::excelFailures()
{
    QFETCH(QByteArray, cellsB);
    QFETCH(QString, reason);

    const QString first = QDir::current().absoluteFilePath(QStringLiteral("a.xlsx"));
    const QString second = QDir::current().absoluteFilePath(QStringLiteral("b.xls"));
    QVERIFY(make_list(first, R"(["kiwi"])"));
    // Plain text under an .xls name: the content has to be refused even though the extension fits.
    if (cellsB.isEmpty())
        QVERIFY(write_file(second, "kiwi\nbanana\n"));
    else
        QVERIFY(make_list(second, cellsB));

    QString saved;
    QString error;
    QVERIFY(!compare::compare_excel(first, second, &saved, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Only the second file is bad, so the message must name that one for the user to know which to
    // mend.
    QVERIFY2(error.contains(second), qPrintable(error));
    QVERIFY(saved.isEmpty());
    QCOMPARE(comparison_files(), QStringList());
}

// The lists and the readers here are Python programs, a few for each row:
// ending one after another, they must leave this process sound (under Wine,
// waiting with QProcess::waitForFinished corrupted the heap now and then;
// see process_wait.h).
void TestCompare::helperProgramsInARow()
{
    for (int i = 0; i < 150; ++i) {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(python(), {QStringLiteral("-c"), QStringLiteral("pass")});
        QVERIFY2(wait_for_end(helper, 60000), qPrintable(QString::number(i)));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        // Allocations of the notifier's size, where a late write would land.
        std::vector<std::unique_ptr<QObject>> objects;
        for (int j = 0; j < 64; ++j)
            objects.push_back(std::make_unique<QObject>());
    }
}

void TestCompare::failedSaveWritesNothing()
{
    // A working folder that is gone: the save cannot create its file.
    const QString lists = m_work->path();
    // The input goes to the test's own folder, outside the one about to vanish, so that reading it
    // still works and the save is what fails.
    QVERIFY(make_list(lists + QStringLiteral("/a.xls"), R"(["kiwi"])"));
    QTemporaryDir doomed;
    // The process enters the folder first and removes it afterwards, which leaves it with a
    // working directory in which no file can be created.
    QVERIFY(QDir::setCurrent(doomed.path()));
    QVERIFY(doomed.remove());

    QString saved;
    QString error;
    QVERIFY(!compare::compare_excel(lists + QStringLiteral("/a.xls"),
                                    lists + QStringLiteral("/a.xls"), &saved, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(saved.isEmpty());
    // Back to an existing folder before looking for results, as comparison_files lists the current
    // directory.
    QVERIFY(QDir::setCurrent(lists));
    QCOMPARE(comparison_files(), QStringList());
}

void TestCompare::compareDocuments_data()
{
    QTest::addColumn<QByteArray>("textA");
    QTest::addColumn<QByteArray>("textB");
    // In order: words only in A, only in B, in both, the union of these three, then all words of A
    // and all words of B.
    QTest::addColumn<QVector<QStringList>>("columns"); // entries of columns 0-5

    // Words are lower-cased and listed once, so "The" and "the" give one entry and two equal texts
    // leave the first two columns empty.
    QTest::addRow("identical documents")
        << QByteArray("The cat saw the Dog.") << QByteArray("The cat saw the Dog.")
        << QVector<QStringList>{{},
                                {},
                                {"cat", "dog", "saw", "the"},
                                {"cat", "dog", "saw", "the"},
                                {"cat", "dog", "saw", "the"},
                                {"cat", "dog", "saw", "the"}};
    // Chinese characters form no words, so everything of B is its own. The apostrophe separates:
    // "don't" gives "don" and "t", and its repeat adds nothing.
    QTest::addRow("Chinese only has no tokens")
        << QByteArray("苹果和香蕉都是水果。") << QByteArray("don't stop, don't")
        << QVector<QStringList>{{}, {"don", "stop", "t"}, {}, {"don", "stop", "t"},
                                {}, {"don", "stop", "t"}};
    // "Kiwi" and "KIWI" both become "kiwi" and so match A. The union keeps the order of its parts,
    // which puts "banana" after "pear", while the last two columns are sorted as a whole.
    QTest::addRow("distinct tokens, sorted")
        << QByteArray("pear apple kiwi apple") << QByteArray("Kiwi banana KIWI")
        << QVector<QStringList>{{"apple", "pear"},
                                {"banana"},
                                {"kiwi"},
                                {"apple", "pear", "banana", "kiwi"},
                                {"apple", "kiwi", "pear"},
                                {"banana", "kiwi"}};
}

void TestCompare::compareDocuments()
{
    QFETCH(QByteArray, textA);
    QFETCH(QByteArray, textB);
    QFETCH(QVector<QStringList>, columns);

    const QString first = QDir::current().absoluteFilePath(QStringLiteral("first.txt"));
    const QString second = QDir::current().absoluteFilePath(QStringLiteral("second.txt"));
    QVERIFY(write_file(first, textA));
    QVERIFY(write_file(second, textB));

    QString saved;
    QString error;
    QVERIFY2(compare::compare_txt(first, second, &saved, &error), qPrintable(error));
    const XlsDump dump = dump_xls(saved);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.widths(0).size(), 6);
    const QVector<QStringList> got = sheet_columns(dump, 0);
    QCOMPARE(got.size(), 6);
    // The two columns added for documents carry the full path inside their header, each that of
    // its own document.
    QCOMPARE(got.at(4).first(), QStringLiteral("整理前【%1】的单词").arg(first));
    QCOMPARE(got.at(5).first(), QStringLiteral("整理前【%1】的单词").arg(second));
    QCOMPARE(dump.cell(0, 0, 5).at(6).toInt(), 3);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(got.at(c).mid(1), columns.at(c));
}

void TestCompare::realSizeDocxAgainstPdf()
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python(), {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/compare/make_documents.py"),
                           QDir::currentPath()});
    QVERIFY(wait_for_end(maker, 120000));
    QCOMPARE(maker.exitCode(), 0);
    QFile expectedFile(QStringLiteral("expected.json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
    auto list = [&expected](const char *name) {
        QStringList words;
        for (const QJsonValue &v : expected.value(QLatin1String(name)).toArray())
            words << v.toString();
        return words;
    };
    QVERIFY(list("inAnotB").size() > 500 && list("inAinB").size() > 500);

    const QString first = QDir::current().absoluteFilePath(QStringLiteral("words.docx"));
    const QString second = QDir::current().absoluteFilePath(QStringLiteral("words.pdf"));
    QString saved;
    QString error;
    QVERIFY2(compare::compare_txt(first, second, &saved, &error), qPrintable(error));
    const XlsDump dump = dump_xls(saved);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QVector<QStringList> got = sheet_columns(dump, 0);
    QCOMPARE(got.size(), 6);
    QCOMPARE(got.at(0).mid(1), list("inAnotB"));
    QCOMPARE(got.at(1).mid(1), list("inBnotA"));
    QCOMPARE(got.at(2).mid(1), list("inAinB"));
    QCOMPARE(got.at(3).mid(1), list("inAnotB") + list("inBnotA") + list("inAinB"));
    QCOMPARE(got.at(4).mid(1), list("words_1"));
    QCOMPARE(got.at(5).mid(1), list("words_2"));
}

void TestCompare::failedDocumentReadWritesNothing_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("utf8"); // read from its bytes; else Latin-1, read whole
    QTest::addColumn<int>("reading");
    QTest::addRow("first document")
        << QStringLiteral("first.txt") << false << int(TextReading::Whole);
    QTest::addRow("second document")
        << QStringLiteral("second.txt") << false << int(TextReading::Whole);
    QTest::addRow("first document, from its bytes")
        << QStringLiteral("first.txt") << true << int(TextReading::Check);
    QTest::addRow("second document, from its bytes")
        << QStringLiteral("second.txt") << true << int(TextReading::Tokens);
}

void TestCompare::failedDocumentReadWritesNothing()
{
    // A disk error while reading either document: no workbook, the
    // system's reason passed on.
    QFETCH(QString, failing);
    QFETCH(bool, utf8);
    QFETCH(int, reading);
    QByteArray text;
    while (text.size() < 3 * 1024 * 1024)
        text += utf8 ? "alpha beta gamma delta " : "alpha b\xE9ta gamma delta ";
    QVERIFY(write_file(QStringLiteral("first.txt"), text));
    QVERIFY(write_file(QStringLiteral("second.txt"), text + "omega"));

    TextReadFault fault(failing, TextReading(reading), 0, QStringLiteral("Input/output error"));
    QString saved;
    QString error;
    QVERIFY(!compare::compare_txt(QStringLiteral("first.txt"), QStringLiteral("second.txt"), &saved,
                                  &error));
    QCOMPARE(fault.hits(), 1);
    QVERIFY2(error.contains(QStringLiteral("Input/output error")), qPrintable(error));
    QVERIFY(saved.isEmpty());
    QCOMPARE(comparison_files(), QStringList());
}

void TestCompare::refusedDocumentFailsTheJob_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the second path
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // part of the reason
    QTest::addRow("1.1 GB, not UTF-8") << "sparse"
                                       << "huge.txt"
                                       << "256 MB";
    QTest::addRow("5 GiB") << "sparse5"
                           << "vast.txt"
                           << "4000 MB";
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero") << "zero"
                                       << "zero.txt"
                                       << "不是普通文件";
#endif
    QTest::addRow("missing") << "missing"
                             << "gone.txt"
                             << "不存在";
    QTest::addRow("not a document") << "text"
                                    << "list.rtf"
                                    << "不是 txt、docx 或 pdf 文档";
    QTest::addRow("text named pdf") << "text"
                                    << "list.pdf"
                                    << "无法读取 PDF 文档";
    QTest::addRow("truncated pdf") << "truncated"
                                   << "cut.pdf"
                                   << "无法读取 PDF 文档";
    QTest::addRow("damaged docx") << "text"
                                  << "list.docx"
                                  << "无法读取 Word 文档";
}

// A document that is refused or cannot be read fails the comparison: its
// words compared as an empty list would put every word of the other
// document in that one's own column and pass for a result.
void TestCompare::refusedDocumentFailsTheJob()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(write_file(QStringLiteral("first.txt"), "kiwi pear apple"));
    if (kind.startsWith(QLatin1String("sparse"))) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kind == QLatin1String("sparse5") ? qint64(5) << 30
                                                             : qint64(1100) * 1000 * 1000));
        // A byte no UTF-8 text holds: read whole, so refused by size.
        QVERIFY(file.seek(0) && file.write("\xFF", 1) == 1);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(write_file(name, "kiwi banana"));
    } else if (kind == QLatin1String("truncated")) {
        // ReportLab's PDF cut in half, as a download cut short leaves it.
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(python(),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys\n"
                                    "from reportlab.pdfgen import canvas\n"
                                    "c = canvas.Canvas('whole.pdf')\n"
                                    "for p in range(3):\n"
                                    "    c.drawString(72, 720, 'kiwi banana page %d' % p)\n"
                                    "    c.showPage()\n"
                                    "c.save()\n"
                                    "data = open('whole.pdf', 'rb').read()\n"
                                    "open(sys.argv[1], 'wb').write(data[:len(data) // 2])\n"),
                     name});
        QVERIFY(wait_for_end(maker, 60000));
        QCOMPARE(maker.exitCode(), 0);
        QString whole_saved;
        QString whole_error;
        QVERIFY2(compare::compare_txt(QStringLiteral("first.txt"), QStringLiteral("whole.pdf"),
                                      &whole_saved, &whole_error),
                 qPrintable(whole_error)); // the PDF as written reads
        QVERIFY(QFile::remove(whole_saved));
    }
    for (const bool second : {true, false}) {
        const QString a = second ? QStringLiteral("first.txt") : name;
        const QString b = second ? name : QStringLiteral("first.txt");
        QString saved;
        QString error;
        QVERIFY(!compare::compare_txt(a, b, &saved, &error));
        QVERIFY2(error.contains(reason) && error.contains(name), qPrintable(error));
        QVERIFY(saved.isEmpty());
        QCOMPARE(comparison_files(), QStringList());
    }
}

// A UTF-8 text larger than any document read whole is compared from its
// bytes: only its distinct words are held.
void TestCompare::textPastTheWholeLimitIsCompared()
{
    const QByteArray line = "the cat met a dog, and the dog met the café owl — 中文\n";
    {
        QFile big(QStringLiteral("big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray block = line.repeated(4096);
        while (big.size() <= kMaxDocumentBytes)
            QCOMPARE(big.write(block), qint64(block.size()));
        QVERIFY(big.write("zebra") == 5);
    }
    QVERIFY(write_file(QStringLiteral("small.txt"), "owl zebra yak"));
    QString saved;
    QString error;
    QVERIFY2(compare::compare_txt(QStringLiteral("big.txt"), QStringLiteral("small.txt"), &saved,
                                  &error),
             qPrintable(error));
    const XlsDump dump = dump_xls(saved);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QVector<QStringList> got = sheet_columns(dump, 0);
    QCOMPARE(got.size(), 6);
    const QStringList only_big = {"a", "and", "caf", "cat", "dog", "met", "the"};
    QCOMPARE(got.at(0).mid(1), only_big);
    QCOMPARE(got.at(1).mid(1), QStringList{"yak"});
    QCOMPARE(got.at(2).mid(1), (QStringList{"owl", "zebra"}));
    QCOMPARE(got.at(4).mid(1),
             (QStringList{"a", "and", "caf", "cat", "dog", "met", "owl", "the", "zebra"}));
}

void TestCompare::longListsContinueOnNextSheet()
{
    // 70,000 distinct tokens against none: more than one sheet holds.
    const int count = 70000;
    QStringList words;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        QString word;
        // Writes i as four base-26 digits with the lowest prepended first: 0 gives "aaaa", 27
        // gives "aabb". There are 456,976 such words, so 70,000 stay distinct, and the fixed width
        // makes the order of numbers the alphabetical one.
        for (int n = i, k = 0; k < 4; ++k, n /= 26)
            word.prepend(QChar('a' + n % 26));
        words << word;
        text += word.toLatin1() + (i % 10 == 9 ? '\n' : ' ');
    }
    QVERIFY(write_file(QStringLiteral("many.txt"), text));
    // Holds no word the tokenizer takes, so all of the first document's words end up in A's own
    // column.
    QVERIFY(write_file(QStringLiteral("none.txt"), "没有英文"));

    QString saved;
    QString error;
    QVERIFY2(compare::compare_txt(QStringLiteral("many.txt"), QStringLiteral("none.txt"), &saved,
                                  &error),
             qPrintable(error));
    const XlsDump dump = dump_xls(saved, 3);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), (QStringList{"word", "word2"}));
    // 65,536 rows is the limit of an xls sheet. One is the header, which leaves 65,535 entries
    // here and 4,465 for the next sheet, 4,466 rows with its header.
    QCOMPARE(dump.sheet(0).value(QStringLiteral("nrows")).toInt(), 65536);
    QCOMPARE(dump.sheet(1).value(QStringLiteral("nrows")).toInt(), count - 65535 + 1);
    // The next sheet must be readable by itself: the same headers, bold again, and the same column
    // widths.
    for (int sheet = 0; sheet < 2; ++sheet) {
        QCOMPARE(dump.cell(sheet, 0, 3).at(3).toString(), QStringLiteral("两文件并集"));
        QVERIFY(dump.cell(sheet, 0, 3).at(4).toBool());
        QCOMPARE(dump.widths(sheet).value(5), 5120);
    }
    // words are in sorted order already: first and last rows of each sheet.
    QCOMPARE(dump.cell(0, 1, 0).at(3).toString(), words.at(0));
    // Row r of the first sheet holds words[r - 1] and row r of the second words[65534 + r], so no
    // word is lost or repeated where the sheets meet.
    QCOMPARE(dump.cell(0, 65535, 0).at(3).toString(), words.at(65534));
    QCOMPARE(dump.cell(1, 1, 0).at(3).toString(), words.at(65535));
    // The last row of the second sheet is 4,465, which holds words[69999]. Column 4 lists all
    // words of A and so has to break at the same place as column 0.
    QCOMPARE(dump.cell(1, count - 65535, 4).at(3).toString(), words.last());
    QCOMPARE(dump.cell(1, 1, 1).size(), 0); // B's column holds only its header
}

void TestCompare::workerReports_data()
{
    QTest::addColumn<int>("threadId");
    QTest::addColumn<bool>("withJobs");
    QTest::addColumn<QString>("second");  // content of b: a word list or plain text
    QTest::addColumn<QString>("failure"); // empty: success expected

    QTest::addRow("workbooks") << 2 << true << "list" << QString();
    QTest::addRow("documents") << 4 << true << "text" << QString();
    QTest::addRow("workbook that is text") << 2 << true << "text"
                                           << "不是 Excel 工作簿";
    QTest::addRow("no jobs attached") << 2 << false << "list"
                                      << "没有可用的对比功能";
    QTest::addRow("document missing") << 4 << true << "missing"
                                      << "不存在";
}

namespace {
// Filled on the worker's thread without a lock. This works because the test clears it before the
// start and reads it only after wait has returned.
QStringList g_logged;
void record_message(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only info records are kept, as that is the level at which the worker's "error" line is
    // expected.
    if (type == QtInfoMsg)
        g_logged << text;
}
} // namespace

void TestCompare::workerReports()
{
    QFETCH(int, threadId);
    QFETCH(bool, withJobs);
    QFETCH(QString, second);
    QFETCH(QString, failure);

    QVERIFY(make_list(QStringLiteral("a.xls"), R"(["kiwi", "pear"])"));
    if (second == QLatin1String("list"))
        QVERIFY(make_list(QStringLiteral("b.xls"), R"(["kiwi"])"));
    else
        QVERIFY(write_file(QStringLiteral("b.xls"), "kiwi banana"));
    if (threadId == 4)
        QVERIFY(write_file(QStringLiteral("a.txt"), "kiwi pear"));
    const QStringList paths = {threadId == 4 ? QStringLiteral("a.txt") : QStringLiteral("a.xls"),
                               threadId == 4 ? QStringLiteral("b.txt") : QStringLiteral("b.xls")};
    if (threadId == 4 && second != QLatin1String("missing"))
        QVERIFY(write_file(QStringLiteral("b.txt"), "kiwi banana"));

    RunThread worker(paths, threadId);
    if (withJobs)
        compare::attach_compare_jobs(worker);
    QSignalSpy saved(&worker, &RunThread::save_compare_file_signal);
    QSignalSpy failed(&worker, &RunThread::compare_failed_signal);
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_message);
    worker.start();
    const bool finished = worker.wait(60000);
    qInstallMessageHandler(previous);
    QVERIFY(finished);
    QCoreApplication::processEvents();

    if (failure.isEmpty()) {
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), QStringLiteral("1"));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(comparison_files().size(), 1);
        QVERIFY(!g_logged.contains(QStringLiteral("error")));
    } else {
        QCOMPARE(saved.size(), 0);
        QCOMPARE(failed.size(), 1);
        const QString reason = failed.first().first().toString();
        QVERIFY2(reason.contains(failure), qPrintable(reason));
        QCOMPARE(comparison_files(), QStringList());
        QVERIFY(g_logged.contains(QStringLiteral("error")));
    }
}

// Equal entries come out of normalising and comparing as one text, not a
// copy per row: what keeps a long text repeated on every row small.
void TestCompare::repeatedTextsShareStorage()
{
    const QString with_spaces = QStringLiteral("ice cream ").repeated(3000);
    const QString other = QStringLiteral("Apple pie ").repeated(3000);
    QStringList rows;
    for (int i = 0; i < 4000; ++i)
        rows << (i % 3 == 0 ? other : with_spaces);
    const QStringList normal = compare::normalise_entries(rows);
    QCOMPARE(normal.size(), rows.size());
    QCOMPARE(normal.at(1), compare::normalise_entry(with_spaces));
    QCOMPARE(normal.at(0), compare::normalise_entry(other));
    for (int i = 3; i < normal.size(); ++i)
        QVERIFY(normal.at(i).constData() == normal.at(i % 3 == 0 ? 0 : 1).constData());

    const compare::Comparison result = compare::compare_word_lists(normal, {normal.at(0)});
    QCOMPARE(result.inAinB.size(), 1334);
    QCOMPARE(result.inAnotB.size(), 2666);
    for (const QString &entry : result.inAnotB)
        QVERIFY(entry.constData() == normal.at(1).constData());
    for (const QString &entry : result.all_wd)
        QVERIFY(entry.constData() == normal.at(0).constData() ||
                entry.constData() == normal.at(1).constData());
}

// A run of letters longer than a cell holds fails with the document's name
// and the word's length, not the output sheet's row and column.
void TestCompare::longTokenNamesTheDocument()
{
    QVERIFY(write_file(QStringLiteral("short.txt"), "apple pear"));
    QVERIFY(write_file(QStringLiteral("long.txt"), "apple " + QByteArray(40000, 'z') + " kiwi"));
    QString saved;
    QString error;
    QVERIFY(!compare::compare_txt(QStringLiteral("short.txt"), QStringLiteral("long.txt"), &saved,
                                  &error));
    QVERIFY2(error.contains(QStringLiteral("“long.txt”中有一个 40000 个字母的单词")),
             qPrintable(error));
    QCOMPARE(comparison_files(), QStringList());
}

void TestCompare::memoryLimits_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("limit"); // address space for the program, bytes
    QTest::addColumn<bool>("saves");
    // 65,000 rows of one 32,000-character shared string: once held per
    // row (sort keys, copies) this took over 10 GB.
    QTest::addRow("one long text on every row, in 2 GB")
        << "shared" << 65000 << qint64(2000) * 1000 * 1000 << true;
    // 7,000 distinct texts of 32,000 characters need about 1 GB: with less
    // the job fails with a reason, writes nothing and does not crash.
    QTest::addRow("distinct long texts, in 700 MB")
        << "distinct" << 7000 << qint64(700) * 1000 * 1000 << false;
}

// lexmora-cli compare under an address-space limit (prlimit), on lists
// made by make_long_list.py and checked with xlrd.
void TestCompare::memoryLimits()
{
#if defined(__SANITIZE_ADDRESS__) || !defined(Q_OS_LINUX)
    QSKIP("an address-space limit needs a Linux build without AddressSanitizer");
#else
    QFETCH(QString, mode);
    QFETCH(int, rows);
    QFETCH(qint64, limit);
    QFETCH(bool, saves);
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python(), {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/compare/make_long_list.py"),
                           QStringLiteral("long.xlsx"), mode, QString::number(rows),
                           QStringLiteral("32000")});
    QVERIFY(wait_for_end(maker, 120000));
    QCOMPARE(maker.exitCode(), 0);
    QVERIFY(make_list(QStringLiteral("other.xlsx"), R"(["kiwi"])"));

    QProcess cli;
    cli.start(QStringLiteral("prlimit"),
              {QStringLiteral("--as=%1").arg(limit), QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"),
               QStringLiteral("compare"), QStringLiteral("--xls"), QStringLiteral("long.xlsx"),
               QStringLiteral("other.xlsx")});
    QVERIFY(wait_for_end(cli, 300000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    if (!saves) {
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("内存不足，无法完成对比")), qPrintable(err));
        QCOMPARE(comparison_files(), QStringList());
        return;
    }
    QVERIFY2(cli.exitCode() == 0, qPrintable(err));
    const QString saved = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    QCOMPARE(comparison_files(), QStringList{saved});
    // Column 0 (only in A) holds the text on every row; the union (column
    // 3) the same and then B's word, one row more.
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(python(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "col = lambda c: [s.cell_value(r, c) for r in range(1, s.nrows)]\n"
                                 "a, u = [v for v in col(0) if v], col(3)\n"
                                 "print(s.nrows, len(set(a)), len(a[0]), a == u[:len(a)],"
                                 " u[len(a)], s.cell_value(1, 1))\n"),
                  saved});
    QVERIFY(wait_for_end(reader, 120000));
    QCOMPARE(reader.exitCode(), 0);
    // make_long_list.py's text, without its spaces.
    const int length =
        compare::normalise_entry(QStringLiteral("lorem ipsum ").repeated(2667).left(31992)).size() +
        8;
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             QStringLiteral("%1 1 %2 True kiwi kiwi").arg(rows + 2).arg(length));
#endif
}

QTEST_GUILESS_MAIN(TestCompare)
#include "tst_compare.moc"
