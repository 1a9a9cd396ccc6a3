#include "formats/word_column.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Workbooks come from tests/fixtures/workbooks/make_workbooks.py (xlwt,
// openpyxl), generated afresh for every run.
class WordColumnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsColumn_data();
    void readsColumn();
    void refusesDamaged_data();
    void refusesDamaged();
    void realSizeLists_data();
    void realSizeLists();
    void partSizeLimit();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QString damaged(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_fixtures;
};

namespace {

QString kind_letter(WordCell::Kind kind)
{
    switch (kind) {
    case WordCell::Kind::Text:
        return QStringLiteral("T");
    case WordCell::Kind::Empty:
        return QStringLiteral("E");
    case WordCell::Kind::Number:
        return QStringLiteral("N");
    case WordCell::Kind::Date:
        return QStringLiteral("D");
    case WordCell::Kind::Boolean:
        return QStringLiteral("B");
    case WordCell::Kind::Error:
        return QStringLiteral("X");
    }
    return QStringLiteral("?");
}

// One "kind:text" line per cell, so that a mismatch prints readably.
QStringList describe(const QVector<WordCell> &cells)
{
    QStringList lines;
    for (const WordCell &cell : cells)
        lines << kind_letter(cell.kind) + QLatin1Char(':') + cell.text;
    return lines;
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void WordColumnTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks/make_workbooks.py"),
                 m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(300000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

QString WordColumnTest::damaged(const QString &name, const QByteArray &bytes)
{
    const QString path = m_fixtures.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void WordColumnTest::readsColumn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    const QStringList plain = {
        QStringLiteral("T:apple"),
        QStringLiteral("T: ice cream "),
        QStringLiteral("E:"),
        QStringLiteral("T:苹果"),
    };
    // A gap above the last word is an empty entry; a formatted blank and
    // rows that only other columns use below it end nothing.
    QTest::addRow("xls from xlwt") << "basic.xls" << plain;
    QTest::addRow("xls kinds of cells")
        << "kinds.xls"
        << QStringList{"T:word", "N:12.5", "N:7", "D:2021-03-15", "B:TRUE", "B:FALSE", "X:#DIV/0!"};
    QTest::addRow("xls formula results")
        << "formulas.xls" << QStringList{"T:word", "N:2", "B:TRUE", "X:#N/A", "T:"};
    QTest::addRow("xlsx from openpyxl")
        << "openpyxl.xlsx"
        << (plain + QStringList{"N:3.5", "D:2021-03-15", "B:TRUE", "X:#N/A", "N:42"});
    QTest::addRow("xlsx chosen by content, not name")
        << "list-without-extension"
        << (plain + QStringList{"N:3.5", "D:2021-03-15", "B:TRUE", "X:#N/A", "N:42"});
    QTest::addRow("xlsx shared, rich and inline strings")
        << "handmade.xlsx"
        << QStringList{QStringLiteral("T:pear"),
                       QStringLiteral("T:ice cream"),
                       QStringLiteral("E:"),
                       QStringLiteral("E:"),
                       QStringLiteral("T:漢字"),
                       QStringLiteral("E:"),
                       QStringLiteral("T:banana"),
                       QStringLiteral("T:grape"),
                       QStringLiteral("N:5"),
                       QStringLiteral("D:2021-03-15"),
                       QStringLiteral("D:2021-03-15 12:00:00"),
                       QStringLiteral("E:"),
                       QStringLiteral("T:kiwi")};
}

void WordColumnTest::readsColumn()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);

    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(file), &cells, &error), qPrintable(error));
    QCOMPARE(describe(cells), expected);
}

void WordColumnTest::refusesDamaged_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason"); // a part of the message

    const QByteArray xls = read_all(fixture(QStringLiteral("basic.xls")));
    const QByteArray xlsx = read_all(fixture(QStringLiteral("handmade.xlsx")));
    QVERIFY(!xls.isEmpty() && !xlsx.isEmpty());

    QTest::addRow("missing file") << fixture(QStringLiteral("nowhere.xls")) << "无法打开";
    QTest::addRow("text file") << fixture(QStringLiteral("words.txt")) << "不是 Excel 工作簿";
    QTest::addRow("empty file") << damaged(QStringLiteral("empty.xls"), QByteArray())
                                << "不是 Excel 工作簿";
    QTest::addRow("xls cut in half")
        << damaged(QStringLiteral("half.xls"), xls.left(xls.size() / 2)) << "无法读取 .xls";
    QTest::addRow("xlsx cut in half")
        << damaged(QStringLiteral("half.xlsx"), xlsx.left(xlsx.size() / 2)) << ".xlsx";

    // A zip that is no workbook, and one whose column refers to a shared
    // string that is not there: rebuilt from the hand-made parts.
    QProcess python;
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "src = zipfile.ZipFile(sys.argv[1])\n"
        "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
        "    z.writestr('word/document.xml', '<x/>')\n"
        "with zipfile.ZipFile(sys.argv[3], 'w') as z:\n"
        "    for n in src.namelist():\n"
        "        data = src.read(n)\n"
        "        if n == 'xl/worksheets/data.xml':\n"
        "            data = data.replace(b'<v>3</v>', b'<v>99</v>')\n"
        "        z.writestr(n, data)\n"
        "with zipfile.ZipFile(sys.argv[4], 'w') as z:\n"
        "    for n in src.namelist():\n"
        "        data = src.read(n)\n"
        "        if n == 'xl/worksheets/data.xml':\n"
        "            data = data.replace(b'</sheetData>', b'<row r=\"3\"/></sheetData>')\n"
        "        z.writestr(n, data)\n");
    python.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                 {QStringLiteral("-c"), script, fixture(QStringLiteral("handmade.xlsx")),
                  fixture(QStringLiteral("nobook.xlsx")), fixture(QStringLiteral("badindex.xlsx")),
                  fixture(QStringLiteral("rowsback.xlsx"))});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    QTest::addRow("zip without workbook")
        << fixture(QStringLiteral("nobook.xlsx")) << "是 Word 文档（.docx），不是 Excel 工作簿";
    QTest::addRow("shared string out of range")
        << fixture(QStringLiteral("badindex.xlsx")) << "不存在的共享字符串 99";
    QTest::addRow("row numbers going back")
        << fixture(QStringLiteral("rowsback.xlsx")) << "行号“3”无效";
}

void WordColumnTest::refusesDamaged()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);

    QVERIFY(!file.isEmpty());
    QVector<WordCell> cells{WordCell{WordCell::Kind::Text, QStringLiteral("stale")}};
    QString error;
    QVERIFY(!read_word_column(file, &cells, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(cells.isEmpty());
}

void WordColumnTest::realSizeLists_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls, 60000 rows") << "big.xls";
    QTest::newRow("xlsx, 60000 rows") << "big.xlsx";
}

void WordColumnTest::realSizeLists()
{
    QFETCH(QString, file);

    QStringList expected = QString::fromUtf8(read_all(fixture(QStringLiteral("big.expected.txt"))))
                               .split(QLatin1Char('\n'));
    QCOMPARE(expected.takeLast(), QString());
    QCOMPARE(expected.size(), 60000);

    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(file), &cells, &error), qPrintable(error));
    QCOMPARE(cells.size(), expected.size());
    for (int i = 0; i < cells.size(); ++i) {
        const WordCell::Kind kind =
            expected.at(i).isEmpty() ? WordCell::Kind::Empty : WordCell::Kind::Text;
        if (cells.at(i).kind != kind || cells.at(i).text != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("row %1: %2, expected %3")
                                 .arg(i)
                                 .arg(describe({cells.at(i)}).first(), expected.at(i))));
    }
}

void WordColumnTest::partSizeLimit()
{
    // The sheet of the big list inflates to several megabytes: a smaller
    // limit refuses the workbook instead of reading on.
    const QByteArray bytes = read_all(fixture(QStringLiteral("big.xlsx")));
    QVector<WordCell> cells;
    QString error;
    QVERIFY(!word_column::read_xlsx_data(bytes, &cells, &error, 1024 * 1024));
    QVERIFY2(error.contains(QStringLiteral("上限")), qPrintable(error));
    QVERIFY(cells.isEmpty());
    QVERIFY2(word_column::read_xlsx_data(bytes, &cells, &error), qPrintable(error));
    QCOMPARE(cells.size(), 60000);
}

QTEST_GUILESS_MAIN(WordColumnTest)
#include "tst_word_column.moc"
