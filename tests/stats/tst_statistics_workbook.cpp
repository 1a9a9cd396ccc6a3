#include "../formats/xls_dump.h"
#include "common/timestamp.h"
#include "stats/statistics_workbook.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// Builds one input row. The defaults stand for a word without optional marks: collins and dagang
// stay empty and show up as empty cells, while my_dagang is 否, which is why the expected lists
// contain lines such as "4,6=否" for rows that never passed that value.
ResultRow make_row(int line, const QString &frequency, const QString &word, const QString &yinbiao,
                   const QString &mean, const QString &collins = QString(),
                   const QString &dagang = QString(),
                   const QString &my_dagang = QStringLiteral("否"))
{
    ResultRow row;
    row.line = line;
    row.frequency = frequency;
    row.word = word;
    row.yinbiao = yinbiao;
    row.mean = mean;
    row.collins = collins;
    row.dagang = dagang;
    row.my_dagang = my_dagang;
    return row;
}

// Row 0 of the word sheet. Data rows therefore start at row 1, so the input row at index i is
// expected at sheet row i + 1. The second sheet has no such header, and its first line is the
// total in row 1.
const QStringList kHeaderLines = {
    QStringLiteral("0,0=出现个数"),   QStringLiteral("0,1=单词"),
    QStringLiteral("0,2=音标"),       QStringLiteral("0,3=词义"),
    QStringLiteral("0,4=柯林斯词频"), QStringLiteral("0,5=词典标注大纲"),
    QStringLiteral("0,6=自定义大纲")};

// Expected width of each column, keyed by column index. The word sheet, the class sheet and a
// sheet filled by write_excel alone are all compared with this one map, so a width changed for one
// of them has to change for the others or the map must be split.
const QMap<int, int> kWidths = {{0, 2560}, {1, 3840}, {2, 3840}, {3, 20480},
                                {4, 3840}, {5, 3840}, {6, 3840}};

// Summary lines in their order, each "code padded to 6" + text + "count
// padded to 5".
QStringList summary_lines(int total, const QVector<int> &counts)
{
    // This order decides what each position in counts means: index 5 is adv and index 6 is adj.
    // The groups further down the sheet come in another order, with adj before adv, so a list of
    // counts can't be read off the group order. The counts argument needs one entry per code, 11
    // in all.
    const QStringList codes = {
        QStringLiteral("n     "), QStringLiteral("v     "), QStringLiteral("vi    "),
        QStringLiteral("vt    "), QStringLiteral("a     "), QStringLiteral("adv   "),
        QStringLiteral("adj   "), QStringLiteral("prep  "), QStringLiteral("pron  "),
        QStringLiteral("conj  "), QStringLiteral("other ")};
    QStringList lines{QStringLiteral("1,3=总计词汇数量：%1").arg(total)};
    // The total takes row 1, so code i lands in row i + 2: n in row 2 and other in row 12. The
    // negative field width pads on the right, so a count of 1 is expected as "1" and four spaces.
    for (int i = 0; i < codes.size(); ++i)
        lines
            << QStringLiteral("%1,3=%2类词汇数量：%3").arg(i + 2).arg(codes[i]).arg(counts[i], -5);
    return lines;
}

// Lists hidden entries and directories too, not just .xls files. A size of 1 therefore shows that
// a save left its workbook and nothing else behind, and an empty list shows that a failed save
// left nothing at all.
QStringList workbooks_in_cwd()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// QtTest calls init and cleanup around each test function, and around each data row of the
// functions with a _data partner. Every run thus gets a directory of its own, and fixed file names
// such as group.xls can't clash between rows.
class TestStatisticsWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void classOfMeaning_data();
    void classOfMeaning();
    void writesBothSheets();
    void emptyCount();
    void classesFollowTheFinishedRows();
    void writeExcelPlacesGroup_data();
    void writeExcelPlacesGroup();
    void rowLimit_data();
    void rowLimit();
    void overlongWordIsShortened();

private:
    // Owns the directory of the running test. QTemporaryDir deletes its directory when destroyed,
    // so resetting the pointer is what removes the files written by the test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Working directory of the process before init changed it, kept so that cleanup can go back
    // there.
    QString m_old_cwd;
};

void TestStatisticsWorkbook::init()
{
    m_old_cwd = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The workbook is looked for in the current directory, so the switch must succeed before the
    // test body runs. A failed check in init makes QtTest skip that body, which keeps test files
    // out of the directory the program was started in.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestStatisticsWorkbook::cleanup()
{
    // Leave the directory before deleting it: some platforms, Windows among them, refuse to remove
    // the current directory of a running process.
    QDir::setCurrent(m_old_cwd);
    m_dir.reset();
}

// Each row gives a meaning text, the codes get_word_type should find in it, in text order, and the
// one class word_class should pick. The column names and types must match the QFETCH lines of
// classOfMeaning.
void TestStatisticsWorkbook::classOfMeaning_data()
{
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("wordClass");

    // The codes keep the order of the text, vt then vi, but the class follows a fixed order of
    // preference in which vi comes before vt. Taking the first code found would give vt here.
    QTest::addRow("vi before vt") << QStringLiteral("vt. 放弃 vi. 投降")
                                  << QStringList{QStringLiteral("vt"), QStringLiteral("vi")}
                                  << QStringLiteral("vi");
    // The Chinese semicolon lies outside the deleted character range, so it stays attached to the
    // next code as "；adv". That piece matches no class, and the row is classed by adj alone.
    QTest::addRow("code glued to Chinese semicolon")
        << QStringLiteral("adj. 好的；adv. 好地")
        << QStringList{QStringLiteral("adj"), QStringLiteral("；adv")} << QStringLiteral("adj");
    QTest::addRow("ellipsis removed before the split")
        << QStringLiteral("v. 做...事") << QStringList{QStringLiteral("v")} << QStringLiteral("v");
    QTest::addRow("unknown code") << QStringLiteral("abbr. 缩写")
                                  << QStringList{QStringLiteral("abbr")} << QStringLiteral("other");
    // Without a dot there is no code at all, and an empty code list falls into other. The
    // row-limit test uses this text to put every row into the last group.
    QTest::addRow("no dot") << QStringLiteral("--") << QStringList{} << QStringLiteral("other");
    QTest::addRow("n tested first")
        << QStringLiteral("n. 运行 v. 跑") << QStringList{QStringLiteral("n"), QStringLiteral("v")}
        << QStringLiteral("n");
    // The "\\a" in the source is one backslash and an a, so this row also needs the backslash to
    // go, or the last code would not be a plain "a". The code pl is listed but does not decide the
    // class; n does, although pl comes first.
    QTest::addRow("brackets, commas and parentheses removed")
        << QStringLiteral("[计] (pl.)n. 文件, 档案\\a. 好")
        << QStringList{QStringLiteral("pl"), QStringLiteral("n"), QStringLiteral("a")}
        << QStringLiteral("n");
    // Order matters here: taking out the spaces first turns the text into "pron....他", where three
    // dots can be removed as an ellipsis and one is left to end the code. Looking for "..." first
    // would find none, because the dots are still apart.
    QTest::addRow("spaces removed before the ellipsis")
        << QStringLiteral("pron. . . . 他") << QStringList{QStringLiteral("pron")}
        << QStringLiteral("pron");
    // U+9FA5 is the last deleted character; U+9FA6 stays and glues to the code.
    QTest::addRow("ends of the deleted range")
        << (QChar(0x9FA5) + QStringLiteral("n. ") + QChar(0x9FA6) + QStringLiteral("v. 好"))
        << QStringList{QStringLiteral("n"), QChar(0x9FA6) + QStringLiteral("v")}
        << QStringLiteral("n");
}

void TestStatisticsWorkbook::classOfMeaning()
{
    QFETCH(QString, mean);
    QFETCH(QStringList, codes);
    QFETCH(QString, wordClass);
    QCOMPARE(get_word_type(mean), codes);
    QCOMPARE(word_class(mean), wordClass);
}

void TestStatisticsWorkbook::writesBothSheets()
{
    // The rows cover different paths: two codes in one meaning, all optional fields set, an
    // unknown code, a glued code, and a row with neither yinbiao nor code. They fall into the
    // classes n, vi, other, adj and other, which gives the counts used for the second sheet.
    const QVector<ResultRow> rows = {
        make_row(0, QStringLiteral("5"), QStringLiteral("run"), QStringLiteral("rʌn"),
                 QStringLiteral("n. 运行 v. 跑"), QStringLiteral("★★★★★"),
                 QStringLiteral("高考 CET4")),
        make_row(1, QStringLiteral("3"), QStringLiteral("give"), QStringLiteral("ɡɪv"),
                 QStringLiteral("vt. 放弃 vi. 投降"), QString(), QStringLiteral("CET4"),
                 QStringLiteral("是我的大纲词汇")),
        make_row(2, QStringLiteral("2"), QStringLiteral("word"), QStringLiteral("wɜːd"),
                 QStringLiteral("abbr. 缩写"), QStringLiteral("★")),
        make_row(3, QStringLiteral("1"), QStringLiteral("good"), QStringLiteral("ɡʊd"),
                 QStringLiteral("adj. 好的；adv. 好地")),
        make_row(4, QStringLiteral("1"), QStringLiteral("xyz"), QString(), QStringLiteral("--")),
    };

    StatisticsWorkbook workbook;
    workbook.begin();
    for (const ResultRow &row : rows)
        workbook.add_row(row);
    // Taken on both sides of finish, because the file name carries a time that the test can't know
    // beforehand. The name must lie between the two values, and both ends are allowed since all
    // three may be equal.
    const QString before = timestamp_suffix();
    QString error;
    QVERIFY2(workbook.finish(rows, &error), qPrintable(error));
    const QString after = timestamp_suffix();

    const QStringList files = workbooks_in_cwd();
    QCOMPARE(files.size(), 1);
    const QRegularExpressionMatch name =
        QRegularExpression(
            QStringLiteral("^单词统计结果(\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d)\\.xls$"))
            .match(files.first());
    QVERIFY2(name.hasMatch(), qPrintable(files.first()));
    // Comparing the strings gives the order in time because the fields have fixed widths with
    // leading zeros and run from the largest unit to the smallest.
    QVERIFY(name.captured(1) >= before && name.captured(1) <= after);
    QCOMPARE(QFileInfo(workbook.saved_path()).fileName(), files.first());

    const XlsDump dump = dump_xls(files.first());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(),
             (QStringList{QStringLiteral("词频统计"), QStringLiteral("词汇分类")}));

    // Empty texts are empty cells (listed with nothing after "=").
    const QStringList word_sheet = kHeaderLines + QStringList{
                                                      QStringLiteral("1,0=5"),
                                                      QStringLiteral("1,1=run"),
                                                      QStringLiteral("1,2=[ rʌn ]"),
                                                      QStringLiteral("1,3=n. 运行 v. 跑"),
                                                      QStringLiteral("1,4=★★★★★"),
                                                      QStringLiteral("1,5=高考 CET4"),
                                                      QStringLiteral("1,6=否"),
                                                      QStringLiteral("2,0=3"),
                                                      QStringLiteral("2,1=give"),
                                                      QStringLiteral("2,2=[ ɡɪv ]"),
                                                      QStringLiteral("2,3=vt. 放弃 vi. 投降"),
                                                      QStringLiteral("2,4="),
                                                      QStringLiteral("2,5=CET4"),
                                                      QStringLiteral("2,6=是我的大纲词汇"),
                                                      QStringLiteral("3,0=2"),
                                                      QStringLiteral("3,1=word"),
                                                      QStringLiteral("3,2=[ wɜːd ]"),
                                                      QStringLiteral("3,3=abbr. 缩写"),
                                                      QStringLiteral("3,4=★"),
                                                      QStringLiteral("3,5="),
                                                      QStringLiteral("3,6=否"),
                                                      QStringLiteral("4,0=1"),
                                                      QStringLiteral("4,1=good"),
                                                      QStringLiteral("4,2=[ ɡʊd ]"),
                                                      QStringLiteral("4,3=adj. 好的；adv. 好地"),
                                                      QStringLiteral("4,4="),
                                                      QStringLiteral("4,5="),
                                                      QStringLiteral("4,6=否"),
                                                      QStringLiteral("5,0=1"),
                                                      QStringLiteral("5,1=xyz"),
                                                      QStringLiteral("5,2=[  ]"),
                                                      QStringLiteral("5,3=--"),
                                                      QStringLiteral("5,4="),
                                                      QStringLiteral("5,5="),
                                                      QStringLiteral("5,6=否"),
                                                  };
    // The word sheet wraps the yinbiao as "[ rʌn ]", and an empty one still gets its brackets, as
    // "[  ]" in row 5. The class sheet shows the bare text, so the same field is expected in two
    // forms.
    QCOMPARE(dump.cell_lines(0), word_sheet);

    // Groups from row 14 in the order n, v, vi, vt, a, adj, adv, prep, pron,
    // conj, other, each followed by one empty row.
    const QStringList class_sheet = summary_lines(5, {1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}) +
                                    QStringList{
                                        QStringLiteral("14,0=5"),
                                        QStringLiteral("14,1=run"),
                                        QStringLiteral("14,2=rʌn"),
                                        QStringLiteral("14,3=n. 运行 v. 跑"),
                                        QStringLiteral("14,4=★★★★★"),
                                        QStringLiteral("14,5=高考 CET4"),
                                        QStringLiteral("14,6=否"),
                                        QStringLiteral("17,0=3"),
                                        QStringLiteral("17,1=give"),
                                        QStringLiteral("17,2=ɡɪv"),
                                        QStringLiteral("17,3=vt. 放弃 vi. 投降"),
                                        QStringLiteral("17,4="),
                                        QStringLiteral("17,5=CET4"),
                                        QStringLiteral("17,6=是我的大纲词汇"),
                                        QStringLiteral("21,0=1"),
                                        QStringLiteral("21,1=good"),
                                        QStringLiteral("21,2=ɡʊd"),
                                        QStringLiteral("21,3=adj. 好的；adv. 好地"),
                                        QStringLiteral("21,4="),
                                        QStringLiteral("21,5="),
                                        QStringLiteral("21,6=否"),
                                        QStringLiteral("27,0=2"),
                                        QStringLiteral("27,1=word"),
                                        QStringLiteral("27,2=wɜːd"),
                                        QStringLiteral("27,3=abbr. 缩写"),
                                        QStringLiteral("27,4=★"),
                                        QStringLiteral("27,5="),
                                        QStringLiteral("27,6=否"),
                                        QStringLiteral("28,0=1"),
                                        QStringLiteral("28,1=xyz"),
                                        QStringLiteral("28,2="),
                                        QStringLiteral("28,3=--"),
                                        QStringLiteral("28,4="),
                                        QStringLiteral("28,5="),
                                        QStringLiteral("28,6=否"),
                                    };
    // An empty group still uses up one row, which explains the gaps. The n group fills row 14 and
    // leaves 15 blank, the empty v group takes 16, and vi starts at 17. Empty vt, a and the blank
    // after vi bring adj to 21; after five more empty groups, other fills 27 and 28. The row for
    // run has codes n and v but appears only under n.
    QCOMPARE(dump.cell_lines(1), class_sheet);

    for (int sheet : {0, 1}) {
        QCOMPARE(dump.widths(sheet), kWidths);
        // Every cell in the default format: regular font, no fill.
        for (const QJsonValue &value : dump.sheet(sheet).value(QStringLiteral("cells")).toArray()) {
            const QJsonArray cell = value.toArray();
            QVERIFY(!cell.at(4).toBool());
            QCOMPARE(cell.at(5).toInt(), 0);
        }
    }
}

void TestStatisticsWorkbook::emptyCount()
{
    StatisticsWorkbook workbook;
    workbook.begin();
    QString error;
    // A count without words is not an error: the file is still written, with the header, the
    // column widths and a full summary of zeros.
    QVERIFY2(workbook.finish({}, &error), qPrintable(error));

    const QStringList files = workbooks_in_cwd();
    QCOMPARE(files.size(), 1);
    const XlsDump dump = dump_xls(files.first());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(),
             (QStringList{QStringLiteral("词频统计"), QStringLiteral("词汇分类")}));
    QCOMPARE(dump.cell_lines(0), kHeaderLines);
    // The parentheses matter: QVector<int>(11, 0) is eleven zeros, one per code, while braces
    // would make a list of the two numbers 11 and 0. The comparison covers the whole sheet, so it
    // also shows that no group cells follow the summary.
    QCOMPARE(dump.cell_lines(1), summary_lines(0, QVector<int>(11, 0)));
    QCOMPARE(dump.widths(1), kWidths);
}

// The class of a row is found once, as add_row writes it; finish still
// groups the rows it is given by their own meanings, and a second run on the
// same workbook by that run's rows.
void TestStatisticsWorkbook::classesFollowTheFinishedRows()
{
    StatisticsWorkbook workbook;
    workbook.begin();
    workbook.add_row(make_row(0, QStringLiteral("2"), QStringLiteral("run"), QString(),
                              QStringLiteral("n. 运行")));
    workbook.add_row(make_row(1, QStringLiteral("1"), QStringLiteral("fast"), QString(),
                              QStringLiteral("adj. 快的")));
    // Row 0 given to finish with another meaning than add_row had.
    const QVector<ResultRow> finished = {make_row(0, QStringLiteral("2"), QStringLiteral("run"),
                                                  QString(), QStringLiteral("adv. 跑")),
                                         make_row(1, QStringLiteral("1"), QStringLiteral("fast"),
                                                  QString(), QStringLiteral("adj. 快的"))};
    QString error;
    QVERIFY2(workbook.finish(finished, &error), qPrintable(error));
    XlsDump dump = dump_xls(workbook.saved_path());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.cell_lines(1).mid(0, 12), summary_lines(2, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
    QVERIFY(QFile::remove(workbook.saved_path()));

    // The next run, on the same workbook, with rows of its own.
    workbook.begin();
    const QVector<ResultRow> second = {make_row(0, QStringLiteral("1"), QStringLiteral("give"),
                                                QString(), QStringLiteral("vt. 给"))};
    workbook.add_row(second.first());
    QVERIFY2(workbook.finish(second, &error), qPrintable(error));
    dump = dump_xls(workbook.saved_path());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.cell_lines(1).mid(0, 12), summary_lines(1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

void TestStatisticsWorkbook::writeExcelPlacesGroup_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");

    // The start value is the row before the group's first row. 13 is the value for the first group
    // of a real class sheet, whose rows begin at 14.
    QTest::addRow("empty group") << 13 << 0;
    QTest::addRow("three rows") << 40 << 3;
}

void TestStatisticsWorkbook::writeExcelPlacesGroup()
{
    QFETCH(int, start);
    QFETCH(int, count);

    QVector<ResultRow> group;
    for (int i = 0; i < count; ++i)
        group << make_row(i, QString::number(9 - i), QStringLiteral("w%1").arg(i),
                          QStringLiteral("p%1").arg(i), QStringLiteral("n. 词"));
    XlsWorkbook workbook;
    XlsSheet &sheet = workbook.add_sheet(QStringLiteral("词汇分类"));
    // The result is the blank row after the group and serves as the start of the next one. For
    // start 40 and three rows, the group fills 41 to 43 and the result is 44, so a following group
    // would begin at 45. An empty group moves on by one, from 13 to 14.
    QCOMPARE(write_excel(start, group, sheet), start + count + 1);

    QString error;
    QVERIFY2(workbook.save(QStringLiteral("group.xls"), &error), qPrintable(error));
    const XlsDump dump = dump_xls(QStringLiteral("group.xls"));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    // The test sets no widths itself, so they must come from write_excel, and that holds for the
    // empty group as well.
    QCOMPARE(dump.widths(0), kWidths);
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const int r = start + 1 + i;
        expected << QStringLiteral("%1,0=%2").arg(r).arg(9 - i)
                 << QStringLiteral("%1,1=w%2").arg(r).arg(i)
                 << QStringLiteral("%1,2=p%2").arg(r).arg(i) << QStringLiteral("%1,3=n. 词").arg(r)
                 << QStringLiteral("%1,4=").arg(r) << QStringLiteral("%1,5=").arg(r)
                 << QStringLiteral("%1,6=否").arg(r);
    }
    QCOMPARE(dump.cell_lines(0), expected);
}

void TestStatisticsWorkbook::rowLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<int>("firstGroupRow"); // where the one class's rows start
    QTest::addColumn<QStringList>("sheets");

    const QStringList two = {QStringLiteral("词频统计"), QStringLiteral("词汇分类")};
    // With every row in the last group, the part-of-speech sheet puts its
    // last row at count + 23: 65512 rows reach row 65535 exactly.
    QTest::addRow("part-of-speech sheet at the limit")
        << 65512 << QStringLiteral("--") << 24 << two;
    QTest::addRow("part-of-speech sheet past the limit")
        << 65513 << QStringLiteral("--") << 24 << two + QStringList{QStringLiteral("词汇分类2")};
    // The first group starts at row 14: 65535 rows fill the word sheet and
    // go past the part-of-speech sheet.
    QTest::addRow("word sheet at the limit")
        << 65535 << QStringLiteral("n. 词") << 14 << two + QStringList{QStringLiteral("词汇分类2")};
    QTest::addRow("word sheet past the limit")
        << 65536 << QStringLiteral("n. 词") << 14
        << QStringList{QStringLiteral("词频统计"), QStringLiteral("词频统计2"),
                       QStringLiteral("词汇分类"), QStringLiteral("词汇分类2")};
    QTest::addRow("three sheets each")
        << 140000 << QStringLiteral("n. 词") << 14
        << QStringList{QStringLiteral("词频统计"),  QStringLiteral("词频统计2"),
                       QStringLiteral("词频统计3"), QStringLiteral("词汇分类"),
                       QStringLiteral("词汇分类2"), QStringLiteral("词汇分类3")};
}

// A count of more words than an .xls sheet holds keeps its workbook: both
// sheets go on on further sheets (a word sheet with its header again, a
// part-of-speech sheet where the last left off), and the log says so.
void TestStatisticsWorkbook::rowLimit()
{
    QFETCH(int, count);
    QFETCH(QString, mean);
    QFETCH(int, firstGroupRow);
    QFETCH(QStringList, sheets);

    QVector<ResultRow> rows;
    rows.reserve(count);
    StatisticsWorkbook workbook;
    workbook.begin();
    workbook.expect_rows(count);
    for (int i = 0; i < count; ++i) {
        rows << make_row(i, QStringLiteral("1"), QStringLiteral("w%1").arg(i), QStringLiteral("x"),
                         mean);
        workbook.add_row(rows.last());
    }
    if (sheets.size() > 2)
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("statistics workbook: %1 rows, more "
                                                               "than one sheet holds")
                                                    .arg(count)));
    QString error;
    QVERIFY2(workbook.finish(rows, &error), qPrintable(error));
    const QStringList files = workbooks_in_cwd();
    QCOMPARE(files.size(), 1);
    const int edge = 30;
    const XlsDump dump = dump_xls(files.first(), edge);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), sheets);

    const int word_sheets = int(sheets.filter(QStringLiteral("词频统计")).size());
    const int per_word_sheet = 65535;
    for (int k = 0; k < word_sheets; ++k) {
        const int first = k * per_word_sheet;
        const int held = std::min(per_word_sheet, count - first);
        QCOMPARE(dump.sheet(k).value(QStringLiteral("nrows")).toInt(), held + 1);
        QCOMPARE(dump.widths(k), kWidths);
        QCOMPARE(dump.cell_lines(k).mid(0, 7), kHeaderLines);
        QCOMPARE(dump.cell(k, 1, 1).at(3).toString(), QStringLiteral("w%1").arg(first));
        QCOMPARE(dump.cell(k, held, 1).at(3).toString(),
                 QStringLiteral("w%1").arg(first + held - 1));
        QCOMPARE(dump.cell(k, held, 2).at(3).toString(), QStringLiteral("[ x ]"));
    }
    // The part-of-speech sheet as one long sheet, cut every 65,536 rows.
    const int last = firstGroupRow + count - 1;
    const int class_sheets = sheets.size() - word_sheets;
    QCOMPARE(class_sheets, last / 65536 + 1);
    const int code = mean == QLatin1String("--") ? 12 : 2;
    QCOMPARE(dump.cell(word_sheets, 1, 3).at(3).toString(),
             QStringLiteral("总计词汇数量：%1").arg(count));
    QCOMPARE(dump.cell(word_sheets, code, 3).at(3).toString().section(QStringLiteral("："), 1),
             QString::number(count).leftJustified(5));
    for (int k = 0; k < class_sheets; ++k) {
        const int index = word_sheets + k;
        const int first_row = std::max(k * 65536, firstGroupRow);
        const int last_row = std::min(k * 65536 + 65535, last);
        QCOMPARE(dump.sheet(index).value(QStringLiteral("nrows")).toInt(),
                 last_row - k * 65536 + 1);
        QCOMPARE(dump.widths(index), kWidths);
        QCOMPARE(dump.cell(index, first_row - k * 65536, 1).at(3).toString(),
                 QStringLiteral("w%1").arg(first_row - firstGroupRow));
        QCOMPARE(dump.cell(index, last_row - k * 65536, 1).at(3).toString(),
                 QStringLiteral("w%1").arg(last_row - firstGroupRow));
        // Without brackets here.
        QCOMPARE(dump.cell(index, last_row - k * 65536, 2).at(3).toString(), QStringLiteral("x"));
    }
}

void TestStatisticsWorkbook::overlongWordIsShortened()
{
    // A base64 blob pasted with the text: one "word" of 40,000 letters.
    QString blob;
    // The step of 7 runs through all 26 letters, starting a, h, o, v, c. Neighbouring letters
    // differ, so comparing with the start of the blob would show a cut that began one letter off,
    // which a run of equal letters would hide.
    for (int i = 0; i < 40000; ++i)
        blob += QChar(QLatin1Char('a').unicode() + (i * 7) % 26);
    const QVector<ResultRow> rows = {
        make_row(0, QStringLiteral("3"), QStringLiteral("dog"), QStringLiteral("dɒg"),
                 QStringLiteral("n. 狗")),
        make_row(1, QStringLiteral("1"), blob, QStringLiteral("---"), QStringLiteral("--")),
        make_row(2, QStringLiteral("1"), QStringLiteral("cat"), QStringLiteral("kæt"),
                 QStringLiteral("n. 猫"))};
    StatisticsWorkbook workbook;
    workbook.begin();
    // Each sheet names the row it shortened; the rest of the workbook is saved.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("词频统计, row 2, column 1: text of "
                                                           "40000 characters shortened to 32767")));
    // Both messages are announced before add_row is called, because QtTest must know of them
    // before they are printed. It also fails the test if an announced message never comes, so
    // these calls check that each sheet gives its warning.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("词汇分类, row \\d+, column 1: text of "
                                                           "40000 characters shortened")));
    for (const ResultRow &row : rows)
        workbook.add_row(row);
    QString error;
    QVERIFY2(workbook.finish(rows, &error), qPrintable(error));

    const QStringList files = workbooks_in_cwd();
    QCOMPARE(files.size(), 1);
    const XlsDump dump = dump_xls(files.first());
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.cell(0, 1, 1).at(3).toString(), QStringLiteral("dog"));
    // A cell in an .xls file holds at most 32767 characters, so the first 32767 letters must
    // survive unchanged. The next checks show that the other cells of this row and the row after
    // it are unharmed.
    QCOMPARE(dump.cell(0, 2, 1).at(3).toString(), blob.left(32767));
    QCOMPARE(dump.cell(0, 2, 2).at(3).toString(), QStringLiteral("[ --- ]"));
    QCOMPARE(dump.cell(0, 3, 1).at(3).toString(), QStringLiteral("cat"));
    QStringList second_sheet_words;
    for (const QString &line : dump.cell_lines(1)) {
        // Only the group rows have a cell in column 1, since the summary lines sit in column 3.
        // The part after the first "=" is the word, and 40 letters are enough to recognise the
        // blob without flooding a failure message.
        if (line.contains(QStringLiteral(",1=")))
            second_sheet_words << line.section(QLatin1Char('='), 1).left(40);
    }
    // The order differs from the input: dog and cat share the n group, and the blob, whose meaning
    // has no code, comes last under other.
    QCOMPARE(second_sheet_words,
             (QStringList{QStringLiteral("dog"), QStringLiteral("cat"), blob.left(40)}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestStatisticsWorkbook)
#include "tst_statistics_workbook.moc"
