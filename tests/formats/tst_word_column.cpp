#include "formats/compound_file_writer.h"
#include "formats/word_column.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <freexl.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    void refusesDtd_data();
    void refusesDtd();
    void realSizeLists_data();
    void realSizeLists();
    void partSizeLimit();
    void repeatedTextsShareStorage_data();
    void repeatedTextsShareStorage();
    void agreesWithFreexl_data();
    void agreesWithFreexl();
#ifdef Q_OS_UNIX
    void pipeIsRefusedAtOnce();
#endif

private:
    QString fixture(const QString &name) const
    {
        return m_fixtures.filePath(name);
    }
    QString damaged(const QString &name, const QByteArray &bytes);

    // The folder and everything written to it are removed when the test object is destroyed.
    QTemporaryDir m_fixtures;
};

namespace {

// Errors get X because E already stands for an empty cell.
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
    // Reached only by a value outside the listed kinds. With no default label, a compiler can warn
    // when a new kind is not handled above.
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

// A file that can't be opened looks the same as an empty one, so callers have to check the content
// they get.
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
    // The script's own output goes to the test's output, where a Python error can be read.
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    // LEXMORA_PYTHON selects another interpreter, for instance one that has the workbook packages
    // installed.
    maker.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks/make_workbooks.py"),
                 m_fixtures.path()});
    // Five minutes instead of the default 30 seconds, as the script also makes the big workbooks.
    QVERIFY2(maker.waitForFinished(300000), "fixture script did not finish");
    // The exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

QString WordColumnTest::damaged(const QString &name, const QByteArray &bytes)
{
    const QString path = m_fixtures.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. On success the file is closed, and so flushed, when
    // it goes out of scope, before a test opens the path.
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

    QTest::addRow("xls text with a NUL")
        << "nul_cell.xls"
        << QStringList{"T:apple", QLatin1String("T:ab") + QChar(0) + QLatin1String("cd"), "T:pear"};
    QTest::addRow("xls 20,000-character cell")
        << "long_cell.xls"
        << QStringList{"T:apple", QStringLiteral("T:") + QString(20000, QLatin1Char('x')),
                       "E:", "T:pear"};
    // The records' own claims of size (DIMENSIONS, formatted rows) end nothing.
    QTest::addRow("xls DIMENSIONS claiming 4,000,000 rows")
        << "dimensions.xls" << QStringList{"T:apple", "T:kiwi", "T:pear"};
    const QStringList formatted{"T:apple", "E:", "T:kiwi", "T:pear"};
    QTest::addRow("xls formatted down to row 1,000") << "formatted.xls" << formatted;
    QTest::addRow("xlsx formatted down to row 1,000") << "formatted.xlsx" << formatted;
    QStringList shared;
    const QString long_text = QStringLiteral("word ").repeated(6000).left(30000);
    for (int row = 1; row <= 2000; ++row)
        shared << (row % 500 == 0 ? QStringLiteral("T:kiwi") : QStringLiteral("T:") + long_text);
    QTest::addRow("xlsx long shared string on 2,000 rows") << "shared_long.xlsx" << shared;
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

    // A cell past what a workbook cell holds, with the input's row from 1.
    QTest::addRow("xls text of 40,000 characters")
        << fixture(QStringLiteral("too_long.xls")) << "第一列第 2 行的文本有 40000 个字符";
    QTest::addRow("xlsx text of 40,000 characters")
        << fixture(QStringLiteral("too_long.xlsx")) << "第一列第 2 行的文本有 40000 个字符";

    // Files that are something else, named as workbooks: each called what it is.
    QTest::addRow(".docx named .xls")
        << fixture(QStringLiteral("document.xls")) << "是 Word 文档（.docx），不是 Excel 工作簿";
    QTest::addRow("plain zip named .xlsx")
        << fixture(QStringLiteral("archive.xlsx")) << "是 zip 压缩包，其中没有 Excel 工作簿";
    QTest::addRow("PDF named .xls") << fixture(QStringLiteral("paper.xls")) << "是 PDF 文档";
    auto container = [&](const char *file, const char *stream, const QByteArray &data) {
        QString error;
        const QByteArray bytes =
            compound_file_with_stream(QLatin1String(stream), data, QByteArray(), &error);
        return bytes.isEmpty() ? QString() : damaged(QLatin1String(file), bytes);
    };
    // BOF (BIFF8 or BIFF5 globals), then what follows it, then EOF.
    auto globals = [](quint16 version, const QByteArray &records) -> QByteArray {
        QByteArray bof("\x09\x08\x10\x00", 4);
        bof += char(version & 0xFF);
        bof += char(version >> 8);
        bof += QByteArray("\x05\x00", 2) + QByteArray(12, '\0');
        return bof + records + QByteArray("\x0A\x00\x00\x00", 4);
    };
    const QByteArray filepass("\x2F\x00\x06\x00\x00\x00\x34\x12\x78\x56", 10);
    QTest::addRow(".doc named .xls")
        << container("word.xls", "WordDocument", QByteArray(5000, 'w')) << "是 Word 文档（.doc）";
    QTest::addRow("Excel 95 workbook")
        << container("excel95.xls", "Book", globals(0x0500, QByteArray())) << "Excel 5.0/95";
    QTest::addRow("encrypted .xls")
        << container("locked.xls", "Workbook", globals(0x0600, filepass)) << "设有打开密码";
    QTest::addRow("encrypted .xlsx")
        << container("locked.xlsx", "EncryptedPackage", QByteArray(6000, 'e'))
        << "设有打开密码的 Office 文档";
#ifdef Q_OS_UNIX
    const QString zero = fixture(QStringLiteral("zero.xls"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QTest::addRow("link to /dev/zero named .xls") << zero << "不是普通文件";
    QTest::addRow("folder named .xlsx") << m_fixtures.path() << "不是普通文件";
#endif
}

void WordColumnTest::refusesDamaged()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);

    QVERIFY(!file.isEmpty());
    // Starts with a leftover cell, so the last check proves that a refused read clears the
    // caller's list rather than leaving it untouched.
    QVector<WordCell> cells{WordCell{WordCell::Kind::Text, QStringLiteral("stale")}};
    QString error;
    QVERIFY(!read_word_column(file, &cells, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(cells.isEmpty());
}

// Spreadsheet programs write no DTD; the entities of one could make a part
// of a few bytes say gigabytes. Copies of workbooks with a DOCTYPE put into
// one part, and copies made the same way without one, which still read.
void WordColumnTest::refusesDtd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("part"); // the part named in the message; empty: read
    QTest::addColumn<int>("rows");     // of a copy that reads
    QTest::addColumn<QString>("last"); // its last row's text

    // shared.xlsx: the hand-made parts with 20,000 shared strings, one a row.
    QProcess python;
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "laughs = (b'<!DOCTYPE sst [<!ENTITY a \"haha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">'\n"
        "          b'<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>')\n"
        "def copy(src, dst, part=None, doctype=b'', use=None, parts={}):\n"
        "    source = zipfile.ZipFile(src)\n"
        "    found = part is None\n"
        "    with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        for n in source.namelist():\n"
        "            data = parts.get(n, source.read(n))\n"
        "            if n == part:\n"
        "                found = True\n"
        "                end = data.find(b'?>') + 2 if data.startswith(b'<?xml') else 0\n"
        "                data = data[:end] + doctype + data[end:]\n"
        "                if use:\n"
        "                    assert use[0] in data\n"
        "                    data = data.replace(use[0], use[1], 1)\n"
        "            z.writestr(n, data)\n"
        "    assert found, part\n"
        "hand, big, out = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "ns = b'xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"'\n"
        "n = 20000\n"
        "strings = (b'<sst ' + ns + b'>' +\n"
        "           b''.join(b'<si><t>word%d</t></si>' % i for i in range(n)) + b'</sst>')\n"
        "rows = b''.join(b'<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>%d</v></c></row>'\n"
        "               % (i + 1, i + 1, i) for i in range(n))\n"
        "sheet = b'<worksheet ' + ns + b'><sheetData>' + rows + b'</sheetData></worksheet>'\n"
        "copy(hand, out + '/shared.xlsx',\n"
        "     parts={'xl/strings.xml': strings, 'xl/worksheets/data.xml': sheet})\n"
        "copy(hand, out + '/plain_copy.xlsx', 'xl/strings.xml')\n"
        "copy(hand, out + '/dtd_strings.xlsx', 'xl/strings.xml', laughs,\n"
        "     (b'<t>pear</t>', b'<t>&c;</t>'))\n"
        "copy(hand, out + '/dtd_sheet.xlsx', 'xl/worksheets/data.xml', b'<!DOCTYPE worksheet>')\n"
        "copy(big, out + '/dtd_big.xlsx', 'xl/worksheets/sheet1.xml', b'<!DOCTYPE worksheet>')\n"
        "copy(out + '/shared.xlsx', out + '/dtd_shared.xlsx', 'xl/strings.xml', laughs,\n"
        "     (b'<t>word7</t>', b'<t>&c;</t>'))\n");
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                 {QStringLiteral("-c"), script, fixture(QStringLiteral("handmade.xlsx")),
                  fixture(QStringLiteral("big.xlsx")), m_fixtures.path()});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);

    QTest::addRow("copy without DTD")
        << fixture(QStringLiteral("plain_copy.xlsx")) << QString() << 13 << "kiwi";
    QTest::addRow("20,000 shared strings without DTD")
        << fixture(QStringLiteral("shared.xlsx")) << QString() << 20000 << "word19999";
    QTest::addRow("entities in the shared strings")
        << fixture(QStringLiteral("dtd_strings.xlsx")) << "xl/strings.xml" << 0 << QString();
    QTest::addRow("DOCTYPE in the sheet")
        << fixture(QStringLiteral("dtd_sheet.xlsx")) << "xl/worksheets/data.xml" << 0 << QString();
    QTest::addRow("DOCTYPE in a sheet of 60,000 rows")
        << fixture(QStringLiteral("dtd_big.xlsx")) << "xl/worksheets/sheet1.xml" << 0 << QString();
    QTest::addRow("entities among 20,000 shared strings")
        << fixture(QStringLiteral("dtd_shared.xlsx")) << "xl/strings.xml" << 0 << QString();
}

void WordColumnTest::refusesDtd()
{
    QFETCH(QString, file);
    QFETCH(QString, part);
    QFETCH(int, rows);
    QFETCH(QString, last);

    QVector<WordCell> cells{WordCell{WordCell::Kind::Text, QStringLiteral("stale")}};
    QString error;
    if (part.isEmpty()) {
        QVERIFY2(read_word_column(file, &cells, &error), qPrintable(error));
        QCOMPARE(cells.size(), rows);
        QCOMPARE(cells.last().text, last);
        return;
    }
    QVERIFY(!read_word_column(file, &cells, &error));
    QCOMPARE(error, QStringLiteral("无法读取 .xlsx 工作簿“%1”：工作簿中的“%2”含有 DTD"
                                   "（<!DOCTYPE>），文件已损坏，或不是电子表格程序写出的工作簿")
                        .arg(file, part));
    QVERIFY(cells.isEmpty());

    // The same bytes from memory: the part's reason, without a path.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(!word_column::read_xlsx_data(in.readAll(), &cells, &error));
    QVERIFY2(error.startsWith(QStringLiteral("工作簿中的“%1”含有 DTD").arg(part)),
             qPrintable(error));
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
    // The last argument caps the inflated size at 1 MiB, or 1048576 bytes.
    QVERIFY(!word_column::read_xlsx_data(bytes, &cells, &error, 1024 * 1024));
    QVERIFY2(error.contains(QStringLiteral("上限")), qPrintable(error));
    QVERIFY(cells.isEmpty());
    // The same bytes must be read under the default limit, which shows that the refusal came from
    // the smaller limit and not from the workbook.
    QVERIFY2(word_column::read_xlsx_data(bytes, &cells, &error), qPrintable(error));
    QCOMPARE(cells.size(), 60000);
}

void WordColumnTest::repeatedTextsShareStorage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addRow("xls, shared string table") << "repeats.xls" << 3000;
    QTest::addRow("xlsx, shared string table") << "shared_long.xlsx" << 2000;
}

// Rows that use one string of the workbook's table get one text, not a copy
// each: what the comparison's memory rests on.
void WordColumnTest::repeatedTextsShareStorage()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(file), &cells, &error), qPrintable(error));
    QCOMPARE(cells.size(), rows);
    QHash<QString, const QChar *> storage;
    for (const WordCell &cell : cells) {
        QVERIFY(cell.text.size() > 0);
        const QChar *&first = storage[cell.text];
        if (!first)
            first = cell.text.constData();
        QVERIFY2(first == cell.text.constData(), qPrintable(cell.text.left(20)));
    }
    QCOMPARE(storage.size(), 2);
}

void WordColumnTest::agreesWithFreexl_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("xlwt word list") << "basic.xls";
    QTest::addRow("kinds of cells") << "kinds.xls";
    QTest::addRow("number formats") << "formats.xls";
    QTest::addRow("formatted down to row 1,000") << "formatted.xls";
    QTest::addRow("60,000 rows") << "big.xls";
}

// FreeXL, an independent .xls reader, on workbooks it reads right: the same
// kind for every cell (truth values and error codes it gives as numbers) and
// the same text for texts and numbers; below our last row it has nothing.
void WordColumnTest::agreesWithFreexl()
{
    QFETCH(QString, file);
    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(file), &cells, &error), qPrintable(error));

    const void *handle = nullptr;
    QCOMPARE(freexl_open(QFile::encodeName(fixture(file)).constData(), &handle), FREEXL_OK);
    QCOMPARE(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
    unsigned int rows = 0;
    unsigned short columns = 0;
    QCOMPARE(freexl_worksheet_dimensions(handle, &rows, &columns), FREEXL_OK);
    QVERIFY(rows >= unsigned(cells.size()));
    QStringList differences;
    for (unsigned int row = 0; row < rows && differences.size() < 10; ++row) {
        FreeXL_CellValue value;
        QCOMPARE(freexl_get_cell_value(handle, row, 0, &value), FREEXL_OK);
        WordCell theirs;
        switch (value.type) {
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            theirs = {WordCell::Kind::Text, QString::fromUtf8(value.value.text_value)};
            break;
        case FREEXL_CELL_INT:
            theirs = {WordCell::Kind::Number, QString::number(value.value.int_value)};
            break;
        case FREEXL_CELL_DOUBLE:
            theirs = {WordCell::Kind::Number, QString::number(value.value.double_value, 'g', 15)};
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            theirs = {WordCell::Kind::Date, QString()};
            break;
        default:
            break;
        }
        const WordCell ours = int(row) < cells.size() ? cells.at(int(row)) : WordCell();
        const bool same_kind =
            ours.kind == theirs.kind ||
            ((ours.kind == WordCell::Kind::Boolean || ours.kind == WordCell::Kind::Error) &&
             value.type == FREEXL_CELL_INT);
        const bool same_text = theirs.kind == WordCell::Kind::Date || ours.kind != theirs.kind ||
                               ours.text == theirs.text;
        if (!same_kind || !same_text)
            differences << QStringLiteral("row %1: ours %2, FreeXL %3")
                               .arg(row)
                               .arg(describe({ours}).first(), describe({theirs}).first());
    }
    freexl_close(handle);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

#ifdef Q_OS_UNIX
// A pipe named like a workbook is refused without being opened: opening it
// would wait for a writer for ever. Should the reader block, the test
// opens the writing end itself so that the reader sees the end, and fails.
void WordColumnTest::pipeIsRefusedAtOnce()
{
    const QString pipe = fixture(QStringLiteral("x.xlsx"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVector<WordCell> cells;
    QString error;
    bool ok = true;
    std::unique_ptr<QThread> reader(
        QThread::create([&] { ok = read_word_column(pipe, &cells, &error); }));
    reader->start();
    const bool finished = reader->wait(10000);
    if (!finished) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        reader->wait();
    }
    QVERIFY2(finished, "reading a pipe blocked");
    QVERIFY(!ok);
    QVERIFY2(error.contains(QStringLiteral("不是普通文件")), qPrintable(error));
}
#endif

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(WordColumnTest)
#include "tst_word_column.moc"
