#include "common/side_work_testing.h"
#include "formats/biff8_stream.h"
#include "formats/xls_fast_copy.h"
#include "formats/xls_writer.h"
#include "xls_dump.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// One BIFF record: a 4-byte header (type, then body length, both 16-bit little-endian) followed by
// the body. The body is stored here without its header, so a body byte at index i sits at stream
// position offset + 4 + i.
struct Record
{
    int offset = 0; // of the record header in the stream
    quint16 type = 0;
    QByteArray body;
};

// Reads a little-endian 16-bit value, so the bytes 34 12 give 0x1234. Both at and at + 1 must lie
// inside the array; there is no range check here.
quint16 u16_at(const QByteArray &bytes, int at)
{
    // The quint8 casts matter where char is signed: a byte of 0xFF would otherwise widen to -1 and
    // set all the upper bits of the result.
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

quint32 u32_at(const QByteArray &bytes, int at)
{
    // The high half is widened to quint32 before the shift, so that a value of 0x8000 or more does
    // not shift into the sign bit of an int.
    return u16_at(bytes, at) | (quint32(u16_at(bytes, at + 2)) << 16);
}

// Walks the stream from header to header, trusting each length field to find the next one. A tail
// shorter than a header is ignored, and a last record whose length runs past the end gets a
// shortened body, because mid() clips.
QVector<Record> split_records(const QByteArray &stream)
{
    QVector<Record> records;
    int at = 0;
    while (at + 4 <= stream.size()) {
        Record r;
        r.offset = at;
        r.type = u16_at(stream, at);
        const int length = u16_at(stream, at + 2);
        r.body = stream.mid(at + 4, length);
        records.append(r);
        // A full SST record with 8224 body bytes at position 0 puts the next header at 8228.
        at += 4 + length;
    }
    return records;
}

// Finds the record whose body covers a stream position. Positions inside a 4-byte header belong to
// no record, and an empty body matches nothing. The pointer refers into the caller's vector and is
// valid only while that vector stays alive and unchanged.
const Record *record_holding(const QVector<Record> &records, int stream_offset)
{
    for (const Record &r : records) {
        if (stream_offset >= r.offset + 4 && stream_offset < r.offset + 4 + r.body.size())
            return &r;
    }
    return nullptr;
}

// Checks that a string anchor points at the header of `expected` inside the
// record that holds it.
QString anchor_problem(const QByteArray &stream, const QVector<Record> &records,
                       const Biff8Stream::StringAnchor &anchor, const QString &expected)
{
    const Record *holder = record_holding(records, int(anchor.stream_offset));
    if (!holder)
        return QStringLiteral("anchor %1 lies outside every record").arg(anchor.stream_offset);
    // The record offset is counted from the record's header, not from its body. For an SST at
    // stream position 0 the first string starts after 4 header bytes and 8 bytes of counts, so
    // both offsets are 12.
    if (int(anchor.stream_offset) - holder->offset != anchor.record_offset)
        return QStringLiteral("anchor %1: record offset %2, expected %3")
            .arg(anchor.stream_offset)
            .arg(anchor.record_offset)
            .arg(int(anchor.stream_offset) - holder->offset);
    // A string header begins with its 16-bit character count. Both sides count UTF-16 units, so a
    // surrogate pair counts as two. Only the count is compared, not the text that follows it.
    if (u16_at(stream, int(anchor.stream_offset)) != expected.size())
        return QStringLiteral("anchor %1: character count %2, expected %3")
            .arg(anchor.stream_offset)
            .arg(u16_at(stream, int(anchor.stream_offset)))
            .arg(expected.size());
    // An empty string means that the anchor is right; callers test isEmpty().
    return {};
}

QStringList dir_entries()
{
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would also make a comparison fail.
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Qt Test runs the private slots as tests, except that init and cleanup surround every run,
// including each data row, and a slot ending in _data supplies the rows for the test of the same
// name. No state passes from one row to the next except through the members that init sets anew.
class TestXlsWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesSheetsCellsFormatsAndWidths();
    void sheetLimits_data();
    void sheetLimits();
    void fittedText_data();
    void fittedText();
    void failedSaveLeavesOldFile();
    void unwritableTarget_data();
    void unwritableTarget();
    void sstContinueLayout_data();
    void sstContinueLayout();
    void longSharedStringsReadBack();
    void finalCellsDecideTheBytes_data();
    void finalCellsDecideTheBytes();
    void similarStringsReadBack();
    void rowSeenRefused_data();
    void rowSeenRefused();

private:
    // Owned for the length of one test run; resetting it deletes the folder with everything the
    // test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_old_cwd;
};

void TestXlsWriter::init()
{
    // Must be read before the directory changes below, since cleanup needs the original path to
    // get back.
    m_old_cwd = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestXlsWriter::cleanup()
{
    // Leave the folder before deleting it: Windows refuses to remove a directory that is some
    // process's current one.
    QDir::setCurrent(m_old_cwd);
    m_dir.reset();
}

void TestXlsWriter::writesSheetsCellsFormatsAndWidths()
{
    const XlsFormat header = XlsFormat::header(xls_colour::bright_green);
    XlsWorkbook wb;
    // The three sheets are filled in turn: one with many kinds of cell, one left empty, and one
    // that repeats a text of the first. This checks that sheets stay separate though they share
    // one string table.
    XlsSheet &words = wb.add_sheet(QStringLiteral("词频统计"));
    words.set_column_width(0, 2560);
    words.set_column_width(3, 20480);
    // Column 255 is the last one the format has, so the widths cover the first column, one in the
    // middle and the far end.
    words.set_column_width(255, 5120);
    words.write_text(0, 0, QStringLiteral("单词"), header);
    words.write_text(0, 1, QStringLiteral("Wörter"), header);
    words.write_text(0, 2, QString(), header); // blank, but styled
    words.write_text(1, 0, QStringLiteral("apple"));
    words.write_text(1, 1, QStringLiteral("苹果；n. 😀"));
    words.write_text(2, 0, QStringLiteral("apple")); // shared string used twice
    words.write_text(2, 5, QStringLiteral("café"));
    words.write_text(3, 0, QStringLiteral("old"));
    words.write_text(3, 0, QStringLiteral("new")); // replaces
    // In XlsFormat the first value is bold and the second the fill colour, with -1 for no fill.
    // The two cells on this row set one property each, so the checks below can tell whether one
    // leaks into the other.
    words.write_text(4, 1, QStringLiteral("bold"), XlsFormat{true, -1});
    words.write_text(4, 2, QStringLiteral("fill"), XlsFormat{false, xls_colour::yellow});
    wb.add_sheet(QStringLiteral("word")); // stays empty
    XlsSheet &third = wb.add_sheet(QStringLiteral("第三"));
    third.write_text(7, 2, QStringLiteral("apple"));

    QString error;
    QVERIFY2(wb.save(QStringLiteral("out.xls"), &error), qPrintable(error));
    // The saved file must be the only entry, which also shows that no temporary file stays in the
    // folder after a successful save.
    QCOMPARE(dir_entries(), QStringList{QStringLiteral("out.xls")});

    const XlsDump dump = dump_xls(QStringLiteral("out.xls"));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    // The reader reports BIFF8 as 80, and code page 1200 is UTF-16 little-endian, the encoding of
    // the two-byte strings.
    QCOMPARE(dump.root.value(QStringLiteral("biff_version")).toInt(), 80);
    QCOMPARE(dump.root.value(QStringLiteral("codepage")).toInt(), 1200);
    QCOMPARE(dump.sheet_names(), (QStringList{QStringLiteral("词频统计"), QStringLiteral("word"),
                                              QStringLiteral("第三")}));

    // Lines come row by row, then by column. The styled blank at 0,2 is listed with an empty
    // value, whereas cells that were not written, such as 0,3, do not appear at all.
    QCOMPARE(dump.cell_lines(0), (QStringList{
                                     QStringLiteral("0,0=单词"),
                                     QStringLiteral("0,1=Wörter"),
                                     QStringLiteral("0,2="),
                                     QStringLiteral("1,0=apple"),
                                     QStringLiteral("1,1=苹果；n. 😀"),
                                     QStringLiteral("2,0=apple"),
                                     QStringLiteral("2,5=café"),
                                     QStringLiteral("3,0=new"),
                                     QStringLiteral("4,1=bold"),
                                     QStringLiteral("4,2=fill"),
                                 }));
    QCOMPARE(dump.sheet(1).value(QStringLiteral("nrows")).toInt(), 0);
    QCOMPARE(dump.cell_lines(2), QStringList{QStringLiteral("7,2=apple")});
    QCOMPARE(dump.widths(0), (QMap<int, int>{{0, 2560}, {3, 20480}, {255, 5120}}));

    // [row, col, type, value, bold, fill_pattern, fill_colour_index, fill_rgb]
    const QJsonArray green{0, 255, 0};
    // All three header cells must carry the same bold green format. Column 2 has no text, so it
    // must be stored as a blank cell and still keep its format.
    for (int col : {0, 1, 2}) {
        const QJsonArray cell = dump.cell(0, 0, col);
        QCOMPARE(cell.at(2).toString(),
                 col == 2 ? QStringLiteral("blank") : QStringLiteral("text"));
        QVERIFY(cell.at(4).toBool());
        QCOMPARE(cell.at(5).toInt(), 1); // solid
        QCOMPARE(cell.at(6).toInt(), xls_colour::bright_green);
        QCOMPARE(cell.at(7).toArray(), green);
    }
    // Written without a format, this cell must come back neither bold nor filled, although styled
    // cells were written before it.
    const QJsonArray plain = dump.cell(0, 1, 0);
    QVERIFY(!plain.at(4).toBool());
    QCOMPARE(plain.at(5).toInt(), 0);
    const QJsonArray bold_only = dump.cell(0, 4, 1);
    QVERIFY(bold_only.at(4).toBool());
    QCOMPARE(bold_only.at(5).toInt(), 0);
    const QJsonArray fill_only = dump.cell(0, 4, 2);
    QVERIFY(!fill_only.at(4).toBool());
    QCOMPARE(fill_only.at(5).toInt(), 1);
    QCOMPARE(fill_only.at(6).toInt(), xls_colour::yellow);
}

// Each limit is tried from both sides: the last value that fits must save and read back, and the
// first one beyond must fail with an error that names the problem.
void TestXlsWriter::sheetLimits_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<QString>("errorPart"); // empty: the save must succeed

    const QStringList one{QStringLiteral("表")};
    // Rows and columns count from zero, so 65535 is the 65536th row and 255 the 256th column.
    QTest::addRow("last row") << one << 65535 << 0 << 3 << QString();
    QTest::addRow("last column") << one << 0 << 255 << 3 << QString();
    QTest::addRow("longest cell text") << one << 0 << 0 << 32767 << QString();
    QTest::addRow("longest sheet name")
        << QStringList{QString(31, QChar(0x8868))} << 0 << 0 << 1 << QString();
    // The message gives the number of rows needed, not the index: row 65536 needs 65537 rows.
    QTest::addRow("row past the limit") << one << 65536 << 0 << 1 << QStringLiteral("65537");
    QTest::addRow("column past the limit") << one << 0 << 256 << 1 << QStringLiteral("256");
    QTest::addRow("negative row") << one << -1 << 0 << 1 << QStringLiteral("-1");
    QTest::addRow("cell text too long") << one << 0 << 0 << 32768 << QStringLiteral("32768");
    // The length of a name counts characters, not bytes. The 31 Chinese characters above take 62
    // bytes in UTF-16 and are accepted, while 32 of them are one too many.
    QTest::addRow("sheet name too long")
        << QStringList{QString(32, QChar(0x8868))} << 0 << 0 << 1 << QStringLiteral("1–31");
    QTest::addRow("sheet name with slash")
        << QStringList{QStringLiteral("a/b")} << 0 << 0 << 1 << QStringLiteral("a/b");
    QTest::addRow("empty sheet name")
        << QStringList{QString()} << 0 << 0 << 1 << QStringLiteral("1–31");
    // Names that differ only in case collide, and the message must name the later one.
    QTest::addRow("names equal but for case")
        << QStringList{QStringLiteral("Word"), QStringLiteral("WORD")} << 0 << 0 << 1
        << QStringLiteral("WORD");
    // With no sheet there is nothing to write to, so the row, column and length given here go
    // unused.
    QTest::addRow("no sheet") << QStringList{} << 0 << 0 << 1 << QStringLiteral("没有工作表");
}

void TestXlsWriter::sheetLimits()
{
    QFETCH(QStringList, sheets);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, textLength);
    QFETCH(QString, errorPart);

    XlsWorkbook wb;
    // Only the last sheet gets a cell; the sheets before it serve the name checks.
    XlsSheet *last = nullptr;
    for (const QString &name : sheets)
        last = &wb.add_sheet(name);
    QString text;
    // The text cycles through 100 characters from U+4E00 to U+4E63, so a long text that loses or
    // shifts a piece does not compare equal as one made of a single repeated character might.
    for (int i = 0; i < textLength; ++i)
        text.append(QChar(0x4E00 + i % 100));
    if (last)
        last->write_text(row, column, text);

    QString error;
    const bool saved = wb.save(QStringLiteral("limits.xls"), &error);
    // A refused save must report failure, explain it and create no file, not even a partial one.
    // The remaining checks read the file back, so this branch returns early.
    if (!errorPart.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QCOMPARE(dir_entries(), QStringList{});
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    const XlsDump dump = dump_xls(QStringLiteral("limits.xls"), 1);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), sheets);
    const QJsonObject sheet = dump.sheet(sheets.size() - 1);
    // The dimensions are counts while row and column are indexes: a cell in row 65535 makes 65536
    // rows.
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), row + 1);
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), column + 1);
    QCOMPARE(dump.cell(sheets.size() - 1, row, column).at(3).toString(), text);
}

void TestXlsWriter::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptLength"); // characters the cell keeps

    const QString han = QString(40000, QChar(0x8BCD));
    QTest::addRow("longest that fits") << han.left(32767) << 32767;
    QTest::addRow("one past") << han.left(32768) << 32767;
    QTest::addRow("far past") << han << 32767;
    // A character outside the BMP straddling the limit is not cut in half.
    QString straddling = han.left(32766) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("x");
    // The pair fills units 32766 and 32767, counted from zero, but a cell keeps only units 0 to
    // 32766. Cutting there would leave half a character, so the whole pair goes, and the x after
    // it too: 32766 units remain.
    QTest::addRow("surrogate pair at the limit") << straddling << 32766;
}

void TestXlsWriter::fittedText()
{
    QFETCH(QString, text);
    QFETCH(int, keptLength);

    XlsWorkbook wb;
    XlsSheet &sheet = wb.add_sheet(QStringLiteral("表"));
    // The neighbours written before and after show that shortening one text does not disturb the
    // cells around it.
    sheet.write_text(0, 0, QStringLiteral("before"));
    // The return value tells whether the text was shortened, so it is false for exactly 32767
    // characters and true from 32768 on.
    QCOMPARE(sheet.write_text_fitted(1, 0, text), keptLength < text.size());
    sheet.write_text(2, 0, QStringLiteral("after"));
    QString error;
    QVERIFY2(wb.save(QStringLiteral("fitted.xls"), &error), qPrintable(error));
    const XlsDump dump = dump_xls(QStringLiteral("fitted.xls"));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.cell(0, 0, 0).at(3).toString(), QStringLiteral("before"));
    QCOMPARE(dump.cell(0, 1, 0).at(3).toString(), text.left(keptLength));
    QCOMPARE(dump.cell(0, 2, 0).at(3).toString(), QStringLiteral("after"));
}

// Covers both sides of replacing a file: a good save takes the place of an existing report, and a
// save that fails leaves the old bytes untouched.
void TestXlsWriter::failedSaveLeavesOldFile()
{
    const QString path = QStringLiteral("report.xls");
    XlsWorkbook first;
    first.add_sheet(QStringLiteral("S")).write_text(0, 0, QStringLiteral("first"));
    QString error;
    QVERIFY2(first.save(path, &error), qPrintable(error));

    XlsWorkbook second;
    second.add_sheet(QStringLiteral("S")).write_text(0, 0, QStringLiteral("second"));
    QVERIFY2(second.save(path, &error), qPrintable(error));
    QCOMPARE(dump_xls(path).cell_lines(0), QStringList{QStringLiteral("0,0=second")});

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is kept for comparison, because a failed save could damage it in ways that a
    // readable first cell would not reveal.
    const QByteArray before = file.readAll();
    file.close();

    XlsWorkbook too_long;
    XlsSheet &sheet = too_long.add_sheet(QStringLiteral("S"));
    // The loop includes kMaxRows itself, so it writes 65537 rows, one more than a sheet can hold.
    // The save refuses the workbook instead of dropping the last row.
    for (int r = 0; r <= XlsSheet::kMaxRows; ++r)
        sheet.write_text(r, 0, QStringLiteral("x"));
    QVERIFY(!too_long.save(path, &error));
    QVERIFY2(error.contains(QStringLiteral("65536")), qPrintable(error));

    // Opening the file again starts at its beginning and sees the current contents, not the data
    // read before the save.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(dir_entries(), QStringList{path});
}

// Two targets that the file system refuses: a path through folders that do not exist, and a name
// already taken by a folder.
void TestXlsWriter::unwritableTarget_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folderToMake");

    QTest::addRow("missing folder") << QStringLiteral("no/such/out.xls") << QString();
    QTest::addRow("target is a folder") << QStringLiteral("out.xls") << QStringLiteral("out.xls");
}

void TestXlsWriter::unwritableTarget()
{
    QFETCH(QString, path);
    QFETCH(QString, folderToMake);
    if (!folderToMake.isEmpty())
        QVERIFY(QDir::current().mkdir(folderToMake));

    XlsWorkbook wb;
    wb.add_sheet(QStringLiteral("S")).write_text(0, 0, QStringLiteral("x"));
    QString error;
    QVERIFY(!wb.save(path, &error));
    // Both paths end in out.xls, so one check covers both rows: the error must name the file that
    // could not be written.
    QVERIFY2(error.contains(QStringLiteral("out.xls")), qPrintable(error));
    // The folder must look as it did before the attempt: empty, or holding only the directory made
    // above, with no temporary file beside it.
    QCOMPARE(dir_entries(), folderToMake.isEmpty() ? QStringList{} : QStringList{folderToMake});
}

void TestXlsWriter::sstContinueLayout_data()
{
    QTest::addColumn<QStringList>("strings");
    // Body sizes in stream order, without the 4-byte headers; no body exceeds 8224 bytes. In the
    // first row 8 + 3 bytes leave 8213, enough for 4106 two-byte characters and one spare byte,
    // hence 8223. The other 94 characters follow in a CONTINUE record after one flag byte.
    QTest::addColumn<QVector<int>>("recordLengths");
    // Expected first bytes of the second record. A string that is continued starts with a flag
    // byte, 01 for two-byte characters and 00 for one-byte ones; a new string starts with its full
    // header instead. Lengths are given explicitly because the literals contain zero bytes, at
    // which a plain C string would end.
    QTest::addColumn<QByteArray>("secondRecordStart");

    const QString zhong(1, QChar(0x4E2D)); // 中, UTF-16LE 2D 4E
    // SST body: 8 bytes of counts, then per string a 3-byte header.
    QTest::addRow("two-byte characters stop short of an odd byte")
        << QStringList{zhong.repeated(4200)} << QVector<int>{8223, 1 + 94 * 2}
        << QByteArray("\x01\x2D\x4E", 3);
    // One-byte characters use all 8213 bytes left in the first record, so 787 of the 9000 go on
    // behind the flag byte. The literal is split in two because "\x00a" would be read as a single
    // hex escape.
    QTest::addRow("one-byte characters fill the record")
        << QStringList{QString(9000, QLatin1Char('a'))} << QVector<int>{8224, 1 + 787}
        << QByteArray("\x00"
                      "a",
                      2);
    // A full CONTINUE record holds the flag byte and 8223 characters, so 20000 - 8213 - 8223 =
    // 3564 are left for the third. The flag byte is repeated in every record that the string
    // enters.
    QTest::addRow("string spanning three records")
        << QStringList{QString(20000, QLatin1Char('b'))} << QVector<int>{8224, 8224, 1 + 3564}
        << QByteArray("\x00"
                      "b",
                      2);
    // The first string ends at byte 8222, leaving two bytes where the next header needs three. The
    // header moves on whole, and since a new string starts the record there is no flag byte in
    // front: 3 + 3 = 6 bytes.
    QTest::addRow("header never split")
        << QStringList{QString(8211, QLatin1Char('a')), QStringLiteral("xyz")}
        << QVector<int>{8222, 6} << QByteArray("\x03\x00\x00xyz", 6);
    // Three bytes are left after 8221, enough for the header but not for a first character as
    // well. The header moves along with its text: 3 + 2 * 2 = 7 bytes.
    QTest::addRow("header with no room for a character")
        << QStringList{QString(8210, QLatin1Char('a')), QStringLiteral("中文")}
        << QVector<int>{8221, 7} << QByteArray("\x02\x00\x01\x2D\x4E", 5);
    // An empty string has no character to keep with its header, so its three bytes may take the
    // last room: 8221 + 3 = 8224.
    QTest::addRow("empty string fills the record exactly")
        << QStringList{QString(8210, QLatin1Char('a')), QString(), QStringLiteral("x")}
        << QVector<int>{8224, 4} << QByteArray("\x01\x00\x00x", 4);
    // After 11 + 4105 * 2 = 8221 bytes one more two-byte unit would fit, but that would part the
    // surrogate pair. Both halves go to the next record with the ten characters after them: 12
    // units.
    QTest::addRow("surrogate pair kept in one record")
        << QStringList{zhong.repeated(4105) + QStringLiteral("😀") + zhong.repeated(10)}
        << QVector<int>{8221, 1 + 12 * 2} << QByteArray("\x01\x3D\xD8\x00\xDE", 5);
}

void TestXlsWriter::sstContinueLayout()
{
    QFETCH(QStringList, strings);
    QFETCH(QVector<int>, recordLengths);
    QFETCH(QByteArray, secondRecordStart);

    Biff8Stream stream;
    // The second argument is the total number of uses. It is deliberately unlike the number of
    // strings, so that swapping the two counts in the table's head would show.
    const auto anchors = stream.append_sst(strings.toVector(), 1234);
    const QVector<Record> records = split_records(stream.bytes());

    QVector<int> lengths;
    for (const Record &r : records) {
        // Offsets identify the first record, as the loop has no index: it must be the SST, and
        // whatever follows must be CONTINUE.
        QCOMPARE(r.type, records.first().offset == r.offset ? biff8::kSst : biff8::kContinue);
        lengths << r.body.size();
    }
    // This must pass before records[1] is read below. A failed QCOMPARE leaves the test, and all
    // the expected lists have at least two entries.
    QCOMPARE(lengths, recordLengths);
    QCOMPARE(u32_at(records[0].body, 0), 1234u);
    QCOMPARE(u32_at(records[0].body, 4), quint32(strings.size()));
    QVERIFY2(records[1].body.startsWith(secondRecordStart),
             records[1].body.left(8).toHex().constData());

    QCOMPARE(anchors.size(), strings.size());
    for (int i = 0; i < strings.size(); ++i) {
        // There is one anchor per string, in the same order, and anchors of strings that begin in
        // a CONTINUE record are measured from that record's header.
        const QString problem = anchor_problem(stream.bytes(), records, anchors[i], strings[i]);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestXlsWriter::longSharedStringsReadBack()
{
    // Hundreds of long strings, mostly Chinese, so that the table runs over
    // many CONTINUE records and strings break at every kind of place.
    QRandomGenerator random(20240501);
    QStringList strings;
    for (int i = 0; i < 700; ++i) {
        const int length = 1 + int(random.bounded(3000));
        QString text;
        text.reserve(length + 2);
        // Every seventh string uses only characters from U+0020 to U+00FE, which fit in one byte;
        // the others range from U+4E00 to U+9FA4. Both character widths thus meet record ends, and
        // neither range contains surrogates.
        const bool latin = i % 7 == 0;
        for (int k = 0; k < length; ++k) {
            if (latin)
                text.append(QChar(0x20 + int(random.bounded(0xDF))));
            else
                text.append(QChar(0x4E00 + int(random.bounded(0x51A5))));
        }
        // When i is a multiple of 77 the pair lands in a Latin text, which then needs two-byte
        // characters for its whole length.
        if (i % 11 == 0)
            text.insert(int(random.bounded(length)), QStringLiteral("😀"));
        text.append(QString::number(i)); // every string distinct
        strings << text;
    }

    XlsWorkbook wb;
    XlsSheet &sheet = wb.add_sheet(QStringLiteral("长文本"));
    // Column 0 runs through the strings forwards and column 1 backwards, so each string is used
    // twice: string 0 stands in row 0, column 0 and in row 699, column 1.
    for (int i = 0; i < strings.size(); ++i) {
        sheet.write_text(i, 0, strings[i]);
        sheet.write_text(i, 1, strings[strings.size() - 1 - i]);
    }
    QString error;
    QVERIFY2(wb.save(QStringLiteral("long.xls"), &error), qPrintable(error));

    const XlsDump dump = dump_xls(QStringLiteral("long.xls"));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QStringList lines = dump.cell_lines(0);
    QCOMPARE(lines.size(), 2 * strings.size());
    for (int i = 0; i < strings.size(); ++i) {
        QCOMPARE(lines[2 * i], QStringLiteral("%1,0=").arg(i) + strings[i]);
        QCOMPARE(lines[2 * i + 1],
                 QStringLiteral("%1,1=").arg(i) + strings[strings.size() - 1 - i]);
    }

    // EXTSST: one bucket per group of strings, each pointing at the header
    // of its group's first string. Strings are shared in first-use order.
    QStringList shared;
    // Rebuilds the expected table order by reading the cells row by row: strings 0, 699, 1, 698
    // and so on. From row 350 onwards both texts of a row are already known and nothing is added.
    for (int i = 0; i < strings.size(); ++i) {
        for (const QString &s : {strings[i], strings[strings.size() - 1 - i]}) {
            if (!shared.contains(s))
                shared << s;
        }
    }
    const QByteArray stream = wb.workbook_stream(&error);
    const QVector<Record> records = split_records(stream);
    int continues = 0;
    const Record *ext = nullptr;
    for (const Record &r : records) {
        continues += r.type == biff8::kContinue;
        if (r.type == biff8::kExtSst)
            ext = &r;
    }
    // Makes sure that the data really spreads over many records; with shorter strings the layout
    // checks would pass without testing much.
    QVERIFY(continues > 100);
    QVERIFY(ext);
    const int per_bucket = u16_at(ext->body, 0);
    QCOMPARE(per_bucket, Biff8Stream::ext_sst_bucket_size(strings.size()));
    // Rounds up, so a last group that is not full still has its bucket. With 8 strings per bucket,
    // for example, 700 strings would give (700 + 7) / 8 = 88.
    const int buckets = (shared.size() + per_bucket - 1) / per_bucket;
    QCOMPARE(ext->body.size(), 2 + 8 * buckets);
    // Behind the 2-byte bucket size each entry takes 8 bytes: a 32-bit stream offset, a 16-bit
    // record offset and two bytes that are not checked here. Entry 0 starts at byte 2 and entry 1
    // at byte 10.
    for (int b = 0; b < buckets; ++b) {
        Biff8Stream::StringAnchor anchor;
        anchor.stream_offset = u32_at(ext->body, 2 + 8 * b);
        anchor.record_offset = u16_at(ext->body, 6 + 8 * b);
        const QString problem = anchor_problem(stream, records, anchor, shared[b * per_bucket]);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

namespace {

// The cells of a three-sheet workbook as they should end up: thousands of
// rows of seven columns, words sharing prefixes, repeated texts, blanks,
// Latin-1 and wider characters, surrogate pairs and a few formats; the later
// sheets repeat many of the first sheet's texts.
struct PlannedCell
{
    int sheet;
    int row;
    int column;
    QString text;
    XlsFormat format;
};

QVector<PlannedCell> planned_cells()
{
    quint32 state = 1517;
    auto below = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(n));
    };
    const QStringList prefixes = {QStringLiteral("inter"), QStringLiteral("con"),
                                  QStringLiteral("é"), QStringLiteral("中"), QString()};
    const QStringList repeated = {QStringLiteral("否"), QStringLiteral("-"),
                                  QStringLiteral("四级 六级"), QStringLiteral("ÿ")};
    const XlsFormat formats[] = {XlsFormat{}, XlsFormat::header(xls_colour::bright_green),
                                 XlsFormat{true, -1}, XlsFormat{false, xls_colour::yellow}};
    QVector<PlannedCell> cells;
    for (int sheet = 0; sheet < 3; ++sheet) {
        for (int row = 0; row < 2500; ++row) {
            for (int column = 0; column < 7; ++column) {
                QString text;
                switch (below(6)) {
                case 0:
                    break; // blank
                case 1:
                    text = repeated[below(repeated.size())];
                    break;
                case 2:
                    text = QString::number(below(400));
                    break;
                case 3:
                    text = QStringLiteral("n. 苹果%1😀").arg(below(3000));
                    break;
                default:
                    text = prefixes[below(prefixes.size())];
                    for (int k = 0, n = 1 + below(9); k < n; ++k)
                        text.append(QChar('a' + below(4)));
                }
                // Half the later sheets' texts repeat the first sheet's cell
                // at the same place, sharing its data.
                if (sheet > 0 && below(2) == 0)
                    text = cells[row * 7 + column].text;
                const XlsFormat format = below(10) == 0 ? formats[1 + below(3)] : formats[0];
                cells.append({sheet, row, column, text, format});
            }
        }
    }
    return cells;
}

// Where two streams first differ, for the failure message.
QString first_difference(const QByteArray &a, const QByteArray &b)
{
    // If one stream is the beginning of the other, the reported position equals the shorter size.
    // The same happens for equal streams, where both sizes agree as well.
    const int common = std::min(a.size(), b.size());
    int at = 0;
    while (at < common && a[at] == b[at])
        ++at;
    return QStringLiteral("sizes %1 and %2, first difference at byte %3")
        .arg(a.size())
        .arg(b.size())
        .arg(at);
}

} // namespace

// How a test writes the planned cells into a workbook.
enum class WritePlan {
    // The order of planned_cells itself. Its bytes are the reference for all the other plans.
    SheetAfterSheet,
    Interleaved,
    LaterSheetFirst,
    RowsReversed,
    ReplacedCells,
    SeenOnFirstSheet,
    SeenHintsThatMiss,
    RowsSeenOnFirstSheet,
    RowsSeenReversed,
    StringsAhead,
    StringsAheadWithoutRoom,
    StringsAheadThenLaterSheetFirst,
    StringsAheadAfterDisorder,
};
// Lets Qt Test carry the plan in a data column. The macro specialises a Qt template and must stand
// at global scope, which is why the enum and this line are outside the unnamed namespaces.
Q_DECLARE_METATYPE(WritePlan)

namespace {

QByteArray stream_written(WritePlan plan, const QVector<PlannedCell> &cells)
{
    XlsWorkbook wb;
    XlsWorkbook other;
    XlsSheet *sheets[] = {&wb.add_sheet(QStringLiteral("一")), &wb.add_sheet(QStringLiteral("two")),
                          &wb.add_sheet(QStringLiteral("三 3"))};
    XlsSheet &stranger = other.add_sheet(QStringLiteral("other"));
    for (XlsSheet *sheet : sheets)
        sheet->set_column_width(3, 20480);
    auto write = [&](const PlannedCell &c) {
        sheets[c.sheet]->write_text(c.row, c.column, c.text, c.format);
    };
    const int per_sheet = cells.size() / 3;
    // The later sheets row by row through write_row_seen, naming the first
    // sheet's row: texts that share its data, equal texts with data of
    // their own (every third row is given copies), other texts and blanks.
    // Rows with a format of their own go cell by cell.
    auto write_rows_seen = [&](int sheet, bool reversed) {
        for (int k = 0; k < per_sheet / 7; ++k) {
            const int row = reversed ? per_sheet / 7 - 1 - k : k;
            const PlannedCell *const first = &cells[sheet * per_sheet + row * 7];
            QString copies[7];
            const QString *texts[7];
            bool plain = true;
            for (int column = 0; column < 7; ++column) {
                plain = plain && first[column].format == XlsFormat{};
                copies[column] = QString(first[column].text.constData(), first[column].text.size());
                texts[column] = row % 3 == 0 ? &copies[column] : &first[column].text;
            }
            if (!plain) {
                for (int column = 0; column < 7; ++column)
                    write(first[column]);
            } else if (!XlsFastCopy::write_row_seen(*sheets[sheet], row, texts, 7, *sheets[0],
                                                    row)) {
                qWarning("write_row_seen refused row %d", row);
            }
        }
    };
    switch (plan) {
    case WritePlan::SheetAfterSheet:
        for (const PlannedCell &c : cells)
            write(c);
        break;
    case WritePlan::Interleaved:
        for (int i = 0; i < per_sheet; i += 7)
            for (int sheet = 0; sheet < 3; ++sheet)
                for (int k = 0; k < 7; ++k)
                    write(cells[sheet * per_sheet + i + k]);
        break;
    case WritePlan::LaterSheetFirst:
        for (int sheet = 2; sheet >= 0; --sheet)
            for (int i = 0; i < per_sheet; ++i)
                write(cells[sheet * per_sheet + i]);
        break;
    case WritePlan::RowsReversed:
        for (int i = cells.size() - 1; i >= 0; --i)
            write(cells[i]);
        break;
    case WritePlan::ReplacedCells:
        // Every fifth cell first gets another text and format, then the
        // right one after everything else.
        for (int i = 0; i < cells.size(); ++i) {
            PlannedCell c = cells[i];
            if (i % 5 == 0) {
                c.text = QStringLiteral("stale %1").arg(i);
                c.format = XlsFormat::header(xls_colour::red);
            }
            write(c);
        }
        for (int i = 0; i < cells.size(); i += 5)
            write(cells[i]);
        break;
    case WritePlan::SeenOnFirstSheet:
        // The later sheets repeat the first sheet's texts, naming where.
        for (int i = 0; i < per_sheet; ++i)
            write(cells[i]);
        for (int i = per_sheet; i < cells.size(); ++i) {
            const PlannedCell &c = cells[i];
            const PlannedCell &first = cells[i % per_sheet];
            XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text, *sheets[0],
                                         first.row, first.column, c.format);
        }
        break;
    case WritePlan::SeenHintsThatMiss:
        // Hints at a blank, at another text, at a row never written, at an
        // equal text with its own data, at another workbook, at the sheet
        // itself: each must fall back to looking the text up.
        stranger.write_text(0, 0, cells[0].text);
        for (int i = 0; i < cells.size(); ++i) {
            const PlannedCell &c = cells[i];
            const QString copy(c.text.constData(), c.text.size());
            switch (i % 6) {
            case 0:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text, *sheets[0],
                                             0, 0, c.format);
                break;
            case 1:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text, *sheets[0],
                                             c.row, (c.column + 1) % 7, c.format);
                break;
            case 2:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text, *sheets[1],
                                             60000, 0, c.format);
                break;
            case 3:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, copy, *sheets[0],
                                             c.row, c.column, c.format);
                break;
            case 4:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text, stranger, 0,
                                             0, c.format);
                break;
            default:
                XlsFastCopy::write_text_seen(*sheets[c.sheet], c.row, c.column, c.text,
                                             *sheets[c.sheet], c.row, c.column, c.format);
            }
        }
        break;
    case WritePlan::RowsSeenOnFirstSheet:
    case WritePlan::RowsSeenReversed:
        for (int i = 0; i < per_sheet; ++i)
            write(cells[i]);
        for (int sheet = 1; sheet < 3; ++sheet)
            write_rows_seen(sheet, plan == WritePlan::RowsSeenReversed);
        break;
    case WritePlan::StringsAhead:
    case WritePlan::StringsAheadWithoutRoom:
        // The first sheet's strings are written while the others are
        // built; without room promised, the table must wait for that
        // thread before its strings move.
        for (int i = 0; i < per_sheet; ++i)
            write(cells[i]);
        XlsFastCopy::write_strings_ahead(
            wb, plan == WritePlan::StringsAhead ? std::size_t(2 * per_sheet) : 0);
        for (int sheet = 1; sheet < 3; ++sheet)
            write_rows_seen(sheet, false);
        break;
    case WritePlan::StringsAheadThenLaterSheetFirst:
        // The strings written ahead no longer come first: the save must
        // not use them.
        for (int i = 0; i < per_sheet; ++i)
            write(cells[i]);
        XlsFastCopy::write_strings_ahead(wb, std::size_t(2 * per_sheet));
        for (int sheet = 2; sheet >= 1; --sheet)
            for (int i = 0; i < per_sheet; ++i)
                write(cells[sheet * per_sheet + i]);
        break;
    case WritePlan::StringsAheadAfterDisorder:
        for (int i = per_sheet - 1; i >= 0; --i)
            write(cells[i]);
        XlsFastCopy::write_strings_ahead(wb, std::size_t(2 * per_sheet));
        for (int i = per_sheet; i < cells.size(); ++i)
            write(cells[i]);
        break;
    }
    QString error;
    const QByteArray stream = wb.workbook_stream(&error);
    if (stream.isEmpty())
        qWarning() << "workbook_stream failed:" << error;
    // A second stream of the same workbook is the same (strings written
    // ahead serve once).
    if (wb.workbook_stream(&error) != stream)
        return QByteArray("a second stream differs");
    return stream;
}

} // namespace

void TestXlsWriter::finalCellsDecideTheBytes_data()
{
    QTest::addColumn<WritePlan>("plan");
    QTest::addColumn<bool>("threads_fail"); // no thread for the strings ahead
    QTest::addRow("sheets interleaved") << WritePlan::Interleaved << false;
    QTest::addRow("later sheet first") << WritePlan::LaterSheetFirst << false;
    QTest::addRow("rows reversed") << WritePlan::RowsReversed << false;
    QTest::addRow("replaced cells") << WritePlan::ReplacedCells << false;
    QTest::addRow("seen on the first sheet") << WritePlan::SeenOnFirstSheet << false;
    QTest::addRow("seen hints that miss") << WritePlan::SeenHintsThatMiss << false;
    QTest::addRow("rows seen on the first sheet") << WritePlan::RowsSeenOnFirstSheet << false;
    QTest::addRow("rows seen, reversed") << WritePlan::RowsSeenReversed << false;
    QTest::addRow("strings ahead") << WritePlan::StringsAhead << false;
    QTest::addRow("strings ahead without room") << WritePlan::StringsAheadWithoutRoom << false;
    QTest::addRow("strings ahead, then later sheet first")
        << WritePlan::StringsAheadThenLaterSheetFirst << false;
    QTest::addRow("strings ahead after disorder") << WritePlan::StringsAheadAfterDisorder << false;
    // Written when the save, or a table about to grow, waits for them.
    QTest::addRow("strings ahead, no thread") << WritePlan::StringsAhead << true;
    QTest::addRow("strings ahead without room, no thread")
        << WritePlan::StringsAheadWithoutRoom << true;
    QTest::addRow("strings ahead, then later sheet first, no thread")
        << WritePlan::StringsAheadThenLaterSheetFirst << true;
}

// The saved bytes depend on the final cells alone: strings and formats are
// numbered as the saved cells first use them, however the writes came.
// Writes in cell order, sheet after sheet, are saved as written; every other
// order is renumbered, and a hinted write that misses is looked up.
void TestXlsWriter::finalCellsDecideTheBytes()
{
    QFETCH(WritePlan, plan);
    QFETCH(bool, threads_fail);
    const QVector<PlannedCell> cells = planned_cells();
    const QByteArray expected = stream_written(WritePlan::SheetAfterSheet, cells);
    QVERIFY(expected.size() > 300000);
    side_work_testing::set_threads_fail(threads_fail);
    const QByteArray actual = stream_written(plan, cells);
    side_work_testing::set_threads_fail(false);
    QVERIFY2(actual == expected, qPrintable(first_difference(actual, expected)));
}

// Texts that a hash over eight bytes at a time could confuse, or that could
// be stored with the wrong width: every length up to nine with one character past
// Latin-1 (or just inside it) at every place, and thousands of words that
// differ only in their last character. Read back through xlrd.
void TestXlsWriter::similarStringsReadBack()
{
    QStringList texts;
    for (int length = 1; length <= 9; ++length) {
        for (int at = 0; at < length; ++at) {
            // 0xFF is the last character that fits in one byte and 0x100 the first that does not.
            // 0x1FF has the same low byte as 0xFF, so code that drops the high byte would take the
            // two for one string.
            for (const QChar odd : {QChar(0x100), QChar(0xFF), QChar(0x4E2D), QChar(0x1FF)}) {
                QString text(length, QLatin1Char('a'));
                text[at] = odd;
                texts << text;
            }
        }
    }
    // The letter changes with every string and the number after every 26: 0 gives interconnecta0,
    // 25 gives interconnectz0 and 26 gives interconnecta1.
    for (int i = 0; i < 3000; ++i)
        texts << QStringLiteral("interconnect") + QChar(0x61 + i % 26) + QString::number(i / 26);
    // The run of equal characters grows by one for every hundred strings, from one to five, while
    // the last character differs each time. This moves the distinguishing character to different
    // places in the text.
    for (int i = 0; i < 500; ++i)
        texts << QString(i / 100 + 1, QChar(0x4E00)) + QChar(0x4E00 + i);

    XlsWorkbook wb;
    XlsSheet &sheet = wb.add_sheet(QStringLiteral("similar"));
    for (int i = 0; i < texts.size(); ++i) {
        // Column 1 holds the list backwards, so half of the lookups find a string that was added
        // long before and must return the very same entry.
        sheet.write_text(i, 0, texts[i]);
        sheet.write_text(i, 1, texts[texts.size() - 1 - i]); // every string twice
    }
    QString error;
    QVERIFY2(wb.save(QStringLiteral("similar.xls"), &error), qPrintable(error));

    const XlsDump dump = dump_xls(QStringLiteral("similar.xls"));
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const QStringList lines = dump.cell_lines(0);
    QCOMPARE(lines.size(), 2 * texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(lines[2 * i], QStringLiteral("%1,0=").arg(i) + texts[i]);
        QCOMPARE(lines[2 * i + 1], QStringLiteral("%1,1=").arg(i) + texts[texts.size() - 1 - i]);
    }
    // One shared string per distinct text.
    const QByteArray stream = wb.workbook_stream(&error);
    for (const Record &r : split_records(stream)) {
        if (r.type == biff8::kSst) {
            // The table's head holds the number of uses, then the number of distinct strings.
            // There are 180 + 3000 + 500 = 3680 texts, all different, so 7360 and 3680 are
            // expected. Two texts merged by mistake, or one stored twice, would change the second
            // number.
            QCOMPARE(u32_at(r.body, 0), quint32(2 * texts.size()));
            QCOMPARE(u32_at(r.body, 4), quint32(texts.size()));
        }
    }
}

void TestXlsWriter::rowSeenRefused_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("long_column"); // -1: every text fits
    QTest::addColumn<QString>("seen_on");
    QTest::addRow("a text longer than a cell") << 5 << 3 << "words";
    // Here six good texts come before the one that does not fit, so a refusal that came too late
    // would leave part of the row behind.
    QTest::addRow("the last text too long") << 5 << 6 << "words";
    QTest::addRow("negative row") << -1 << -1 << "words";
    // kMaxRows is a count, and as an index it is the first row beyond the sheet.
    QTest::addRow("row past the limit") << XlsSheet::kMaxRows << -1 << "words";
    QTest::addRow("seen on the sheet itself") << 5 << -1 << "self";
    QTest::addRow("seen in another workbook") << 5 << -1 << "stranger";
}

// A row that write_row_seen cannot take leaves the sheet as it was (no
// record, no row counted, no problem), so that the caller can write it cell
// by cell instead.
void TestXlsWriter::rowSeenRefused()
{
    QFETCH(int, row);
    QFETCH(int, long_column);
    QFETCH(QString, seen_on);
    XlsWorkbook wb;
    XlsWorkbook other;
    XlsSheet &words = wb.add_sheet(QStringLiteral("words"));
    XlsSheet &classes = wb.add_sheet(QStringLiteral("classes"));
    XlsSheet &stranger = other.add_sheet(QStringLiteral("stranger"));
    QString texts[7];
    for (int column = 0; column < 7; ++column) {
        texts[column] = QStringLiteral("词%1").arg(column);
        words.write_text(5, column, texts[column]);
        stranger.write_text(5, column, texts[column]);
    }
    classes.write_text(0, 0, QStringLiteral("head"));
    QString error;
    const QByteArray before = wb.workbook_stream(&error);
    QVERIFY2(!before.isEmpty(), qPrintable(error));

    if (long_column >= 0)
        texts[long_column] = QString(XlsSheet::kMaxTextLength + 1, QLatin1Char('x'));
    const QString *pointers[7];
    for (int column = 0; column < 7; ++column)
        pointers[column] = &texts[column];
    const XlsSheet &seen = seen_on == QLatin1String("self")       ? classes
                           : seen_on == QLatin1String("stranger") ? stranger
                                                                  : words;
    QVERIFY(!XlsFastCopy::write_row_seen(classes, row, pointers, 7, seen, 5));
    QCOMPARE(classes.rows_needed(), qint64(1));
    QVERIFY(classes.problem().isEmpty());
    QCOMPARE(wb.workbook_stream(&error), before);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXlsWriter)
#include "tst_xls_writer.moc"
