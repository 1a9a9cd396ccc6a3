#include "formats/compound_file_writer.h"
#include "formats/xls_writer.h"
#include "libgsf_reference.h"
#include "xls_dump.h"
#include "xls_golden_cases.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Pins the saved bytes of the workbooks in xls_golden_cases.h: every record,
// the SST's CONTINUE splits, EXTSST and the compound file around the stream.
// The digests were printed by xls_golden_gen (`xls_golden_gen OUT_DIR`, built
// from this folder) on the writer as it was before its buffers were reworked
// for speed; that writer's output is checked cell by cell through xlrd in
// tst_xls_writer. A changed digest means a changed file: compare the files
// that xls_golden_gen writes before and after the change (cmp -l) to see the
// first differing byte.
class TestXlsGolden : public QObject
{
    Q_OBJECT

private slots:
    void savedBytesUnchanged_data();
    void savedBytesUnchanged();
    void countSizedReadBack();
    void compoundFrameMatchesLibgsf_data();
    void compoundFrameMatchesLibgsf();
    void smallStreamMatchesLibgsf_data();
    void smallStreamMatchesLibgsf();

private:
    QTemporaryDir m_dir;
};

namespace {

const xls_golden::Case *find_case(const QByteArray &name)
{
    static const QVector<xls_golden::Case> all = xls_golden::cases();
    for (const xls_golden::Case &c : all) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

} // namespace

void TestXlsGolden::savedBytesUnchanged_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("sha256");

    const char *const pinned[][2] = {
        {"small-mini-stream", "ac559761eb4a38fb96585fe63f91398cdf71d67d4c41e8b480c9b829e0243291"},
        {"empty-sheets-and-widths",
         "41f7b449e5c48a6693d319c6c61a183a8970a2a87db5228af60a7f561c7725c6"},
        {"formats-blanks-replacements",
         "d8979395b4c19fa603b8190521322804324751da84d8458f4f35646a9a9ccd1d"},
        {"non-ascii-and-latin1-edges",
         "e56659d9e25b8fc56c40cb7f6e8748ec905f69df18a6572288f7449495097851"},
        {"sst-continue-splits", "05bbc13ce787026bb6230d99d3ede409d80a954addb8d08e36dc582cf99dad71"},
        {"over-long-cells", "38c7c4d8e5aac6dae2f2c8da62622f6e0fea28abdabee753eb8c5f64ff03c7e3"},
        {"row-limit-many-strings",
         "4d899df89fc497aee3d1c1fda646bb043768ea76b233b030c8dec0bc74128bbd"},
        {"count-sized", "418d4dc5bcd2aa1d0db9677a518da84788118ed086e5b673cb28eb7b4bdbdb8c"},
        {"large-stream", "5482e4a065eb1e1775e962b58651fff1b45791ad2cbf12b2031ecf75d19f85f3"},
    };
    for (const auto &row : pinned)
        QTest::newRow(row[0]) << QByteArray(row[0]) << QByteArray(row[1]);
    QCOMPARE(int(sizeof pinned / sizeof pinned[0]), xls_golden::cases().size());
}

void TestXlsGolden::savedBytesUnchanged()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, sha256);

    const xls_golden::Case *c = find_case(name);
    QVERIFY(c);
    XlsWorkbook wb;
    c->build(wb);
    const QString path = m_dir.filePath(QString::fromLatin1(name) + QStringLiteral(".xls"));
    QString error;
    QVERIFY2(wb.save(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), sha256);

    // The stream on its own is the same bytes that the file carries.
    const QByteArray stream = wb.workbook_stream(&error);
    QVERIFY(!stream.isEmpty());
    QVERIFY(bytes.contains(stream.left(4096)));
}

void TestXlsGolden::countSizedReadBack()
{
    XlsWorkbook wb;
    find_case("count-sized")->build(wb);
    const QString path = m_dir.filePath(QStringLiteral("count-read.xls"));
    QString error;
    QVERIFY2(wb.save(path, &error), qPrintable(error));

    const XlsDump dump = dump_xls(path, 100);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet(0).value(QStringLiteral("nrows")).toInt(), 20001);
    QCOMPARE(dump.sheet(1).value(QStringLiteral("nrows")).toInt(), 20014);
    const QJsonArray first = dump.cell(0, 0, 0);
    QCOMPARE(first.at(3).toString(), QStringLiteral("列0"));
    QVERIFY(first.at(4).toBool());
    for (int r : {1, 2, 50, 19950, 20000}) { // within the dumped edge rows
        QCOMPARE(dump.cell(0, r, 0).at(3).toString(), QString::number(20001 - r));
        QCOMPARE(dump.cell(1, r + 13, 0).at(3).toString(), QString::number(20001 - r));
        QCOMPARE(dump.cell(0, r, 6).at(3).toString(),
                 r % 2 == 0 ? QStringLiteral("是我的大纲词汇") : QStringLiteral("否"));
        QCOMPARE(dump.cell(1, r + 13, 5).at(3).toString(),
                 r % 4 == 0 ? QStringLiteral("四级 六级") : QStringLiteral("-"));
    }
}

// The container written around a stream without copying it must be the file
// that libgsf writes for the same stream. Sizes sit on each side of every
// point where the layout changes: one more FAT sector, the first and the
// second DIFAT sector, a full or nearly empty last sector.
void TestXlsGolden::compoundFrameMatchesLibgsf_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("smallest framed stream") << qint64(CompoundFileFrame::kMinFramedStream);
    // Stream sectors that still fit with f FAT sectors, then one more.
    const struct
    {
        const char *name;
        qint64 sectors;
    } edges[] = {{"one FAT sector full", 126},    {"second FAT sector", 127},
                 {"two FAT sectors full", 253},   {"third FAT sector", 254},
                 {"109 FAT sectors full", 13842}, {"first DIFAT sector", 13843},
                 {"110 FAT sectors full", 13968}, {"111 FAT sectors", 13969},
                 {"236 FAT sectors full", 29970}, {"second DIFAT sector", 29971}};
    for (const auto &edge : edges) {
        QTest::addRow("%s, last sector full", edge.name) << edge.sectors * 512;
        QTest::addRow("%s, one byte in the last sector", edge.name) << (edge.sectors - 1) * 512 + 1;
    }
}

void TestXlsGolden::compoundFrameMatchesLibgsf()
{
    QFETCH(qint64, size);
    QByteArray stream(int(size), Qt::Uninitialized);
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = char((i * 7) ^ (i >> 9));
    const QByteArray class_id("0123456789abcdef", 16);
    QString error;
    const QByteArray expected = libgsf_compound_file(QStringLiteral("Workbook"), stream, class_id);
    QVERIFY(!expected.isEmpty());
    QVERIFY(compound_file_with_stream(QStringLiteral("Workbook"), stream, class_id, &error) ==
            expected);
    const CompoundFileFrame frame = compound_file_frame(QStringLiteral("Workbook"), size, class_id);
    QCOMPARE(frame.head.size() + size + frame.tail.size(), qint64(expected.size()));
    QVERIFY(expected.startsWith(frame.head));
    QVERIFY(expected.mid(frame.head.size(), int(size)) == stream);
    QVERIFY(expected.endsWith(frame.tail));
}

// A stream shorter than the framed ones lives in the container's mini
// stream; the container is built without libgsf and must be the file that
// libgsf writes, at every size: an empty stream, each mini sector boundary,
// each 512-byte sector boundary of the mini stream.
void TestXlsGolden::smallStreamMatchesLibgsf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("class_id");
    QTest::newRow("Workbook, class id")
        << QStringLiteral("Workbook") << QByteArray("0123456789abcdef", 16);
    QTest::newRow("no class id") << QStringLiteral("Workbook") << QByteArray();
    QTest::newRow("non-ASCII name") << QStringLiteral("工作簿 Book") << QByteArray(16, '\xA5');
}

void TestXlsGolden::smallStreamMatchesLibgsf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, class_id);
    for (int size = 0; size < CompoundFileFrame::kMinFramedStream; ++size) {
        QByteArray stream(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            stream[i] = char((i * 13 + size) ^ (i >> 6));
        const QByteArray expected = libgsf_compound_file(name, stream, class_id);
        QString error;
        const QByteArray built = compound_file_with_stream(name, stream, class_id, &error);
        if (built != expected) {
            int at = 0;
            while (at < built.size() && at < expected.size() && built[at] == expected[at])
                ++at;
            QFAIL(qPrintable(QStringLiteral("stream of %1 bytes: %2 bytes built, %3 expected, "
                                            "first difference at %4 (%5)")
                                 .arg(size)
                                 .arg(built.size())
                                 .arg(expected.size())
                                 .arg(at)
                                 .arg(error)));
        }
    }
}

QTEST_GUILESS_MAIN(TestXlsGolden)

#include "tst_xls_golden.moc"
