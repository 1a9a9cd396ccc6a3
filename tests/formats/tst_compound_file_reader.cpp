// The compound-file (OLE2) reader against libgsf, an independent writer and
// reader of the format: containers libgsf writes (streams in the mini
// stream, in regular sectors, and one large enough for a DIFAT chain), the
// Workbook streams of xlwt's files as libgsf reads them, and damaged files,
// each refused with its reason.

#include "formats/compound_file_reader.h"
#include "libgsf_reference.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>

namespace {

// A stream of `size` bytes that no shift or repeat of sectors leaves equal.
QByteArray sample_stream(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

QByteArray libgsf_stream(const QByteArray &file, const char *name)
{
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                           gsf_off_t(file.size()), FALSE);
    QByteArray result;
    GsfInfile *ole = gsf_infile_msole_new(input, nullptr);
    if (ole) {
        if (GsfInput *child = gsf_infile_child_by_name(ole, name)) {
            const gsf_off_t size = gsf_input_size(child);
            const guint8 *bytes = size > 0 ? gsf_input_read(child, size_t(size), nullptr) : nullptr;
            if (bytes)
                result = QByteArray(reinterpret_cast<const char *>(bytes), int(size));
            g_object_unref(child);
        }
        g_object_unref(ole);
    }
    g_object_unref(input);
    return result;
}

quint32 u32(const QByteArray &data, qint64 at)
{
    return quint32(quint8(data[int(at)])) | quint32(quint8(data[int(at + 1)])) << 8 |
           quint32(quint8(data[int(at + 2)])) << 16 | quint32(quint8(data[int(at + 3)])) << 24;
}

void put_u32(QByteArray &data, qint64 at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[int(at + i)] = char(value >> (8 * i));
}

// Places in a version 3 file (512-byte sectors) written by libgsf with one
// stream: entry 0 is the root, entry 1 the stream.
qint64 sector_at(quint32 sector)
{
    return (qint64(sector) + 1) * 512;
}
qint64 first_fat(const QByteArray &f)
{
    return sector_at(u32(f, 76));
}
qint64 entry_at(const QByteArray &f, int id)
{
    return sector_at(u32(f, 48)) + 128 * id;
}
quint32 stream_start(const QByteArray &f)
{
    return u32(f, entry_at(f, 1) + 116);
}

} // namespace

class TestCompoundFileReader : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatLibgsfWrites_data();
    void readsWhatLibgsfWrites();
    void agreesWithLibgsfOnXlwtFiles();
    void refusesDamaged_data();
    void refusesDamaged();
    void refusesStreamsOverTheLimit();
};

void TestCompoundFileReader::readsWhatLibgsfWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    // Each side of the mini sector, the mini stream cutoff and the sector;
    // 9 MB needs more FAT sectors than the header lists, so a DIFAT chain.
    for (const int size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000})
        QTest::addRow("Workbook, %d bytes", size) << QStringLiteral("Workbook") << size;
    QTest::addRow("long name") << QStringLiteral("\u0005SummaryInformation") << 300;
    QTest::addRow("real size, DIFAT chain") << QStringLiteral("Workbook") << 9 * 1024 * 1024;
}

void TestCompoundFileReader::readsWhatLibgsfWrites()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QByteArray data = sample_stream(size);
    const QByteArray file = libgsf_compound_file(name, data, QByteArray());
    QVERIFY(!file.isEmpty());
    if (size > 8 * 1024 * 1024)
        QVERIFY(u32(file, 72) > 0); // the case has DIFAT sectors

    CompoundFileReader reader;
    QString error;
    QVERIFY2(reader.open(file, &error), qPrintable(error));
    QCOMPARE(reader.stream_names(), QStringList{name});
    QVERIFY(reader.has_stream(name.toUpper()));
    QByteArray stream;
    QVERIFY2(reader.read_stream(name, 64 * 1024 * 1024, &stream, &error), qPrintable(error));
    QCOMPARE(stream.size(), data.size());
    QVERIFY(stream == data);
    QVERIFY(!reader.read_stream(QStringLiteral("Book"), 1024, &stream, &error));
    QVERIFY2(error.contains(QStringLiteral("没有“Book”流")), qPrintable(error));
}

// Workbooks from xlwt, among them a real-size one of 60,000 rows: our
// Workbook stream is libgsf's, byte for byte.
void TestCompoundFileReader::agreesWithLibgsfOnXlwtFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks/make_workbooks.py"),
                 folder.path()});
    QVERIFY(maker.waitForFinished(300000));
    QCOMPARE(maker.exitCode(), 0);
    for (const char *name :
         {"basic.xls", "kinds.xls", "formatted.xls", "long_cell.xls", "big.xls"}) {
        QFile f(folder.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const QByteArray expected = libgsf_stream(file, "Workbook");
        QVERIFY2(expected.size() > 0, name);
        CompoundFileReader reader;
        QString error;
        QVERIFY2(reader.open(file, &error), qPrintable(error));
        QByteArray stream;
        QVERIFY2(reader.read_stream(QStringLiteral("Workbook"), 64 << 20, &stream, &error),
                 qPrintable(error));
        QVERIFY2(stream == expected, name);
    }
}

void TestCompoundFileReader::refusesDamaged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason"); // a part of the message

    const QByteArray regular =
        libgsf_compound_file(QStringLiteral("Workbook"), sample_stream(70000), QByteArray());
    const QByteArray mini =
        libgsf_compound_file(QStringLiteral("Workbook"), sample_stream(1000), QByteArray());
    const QByteArray huge = libgsf_compound_file(QStringLiteral("Workbook"),
                                                 sample_stream(9 * 1024 * 1024), QByteArray());
    QVERIFY(!regular.isEmpty() && !mini.isEmpty() && !huge.isEmpty());

    QTest::addRow("not a compound file") << QByteArray(4096, 'x') << "不是复合文档";
    QTest::addRow("header only") << regular.left(512) << "文件被截断";
    QByteArray f = regular;
    f[28] = 0;
    QTest::addRow("wrong byte order mark") << f << "文件头无效";
    QTest::addRow("cut in half") << regular.left(regular.size() / 2) << "已损坏";

    f = regular;
    put_u32(f, first_fat(f) + 4 * stream_start(f), stream_start(f));
    QTest::addRow("stream chain loops") << f << "成环";
    f = regular;
    put_u32(f, first_fat(f) + 4 * stream_start(f), 0x00FFFFFF);
    QTest::addRow("stream chain leaves the file") << f << "超出范围";
    f = regular;
    put_u32(f, entry_at(f, 1) + 116, 0x7FFFFFF0);
    QTest::addRow("stream starts outside the file") << f << "超出范围";
    f = regular;
    put_u32(f, entry_at(f, 1) + 120, 0x01000000); // 16 MiB, under the limit
    QTest::addRow("stream larger than the file") << f << "流的大小超出文件";
    f = regular;
    put_u32(f, first_fat(f) + 4 * u32(f, 48), u32(f, 48));
    QTest::addRow("directory chain loops") << f << "成环";
    f = regular;
    put_u32(f, entry_at(f, 1) + 68, 1);
    QTest::addRow("directory tree loops") << f << "目录树";
    f = regular;
    put_u32(f, 44, 100000);
    QTest::addRow("FAT sectors beyond the file") << f << "FAT 扇区数";

    f = mini;
    const qint64 mini_fat = sector_at(u32(f, 60));
    put_u32(f, mini_fat + 4 * stream_start(f), stream_start(f));
    QTest::addRow("mini stream chain loops") << f << "成环";
    f = mini;
    put_u32(f, entry_at(f, 0) + 120, 64); // the root's mini stream shrunk to one mini sector
    QTest::addRow("mini sector outside the mini stream") << f << "迷你";

    // More FAT sectors than the DIFAT chain lists, and the chain looping.
    f = huge;
    const quint32 difat = u32(f, 68);
    put_u32(f, 44, u32(f, 44) + 200);
    put_u32(f, sector_at(difat) + 508, difat);
    QTest::addRow("DIFAT chain loops") << f << "DIFAT";
    QTest::addRow("real size cut short") << huge.left(huge.size() - 100000) << "已损坏";
}

void TestCompoundFileReader::refusesDamaged()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    CompoundFileReader reader;
    QString error;
    bool refused = !reader.open(file, &error);
    if (!refused) {
        QByteArray stream;
        refused = !reader.read_stream(QStringLiteral("Workbook"), 64 << 20, &stream, &error);
        QVERIFY(stream.isEmpty() || !refused);
    }
    QVERIFY2(refused, "damaged file read");
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestCompoundFileReader::refusesStreamsOverTheLimit()
{
    const QByteArray file =
        libgsf_compound_file(QStringLiteral("Workbook"), sample_stream(70000), QByteArray());
    CompoundFileReader reader;
    QString error;
    QVERIFY2(reader.open(file, &error), qPrintable(error));
    QByteArray stream;
    bool too_large = false;
    QVERIFY(!reader.read_stream(QStringLiteral("Workbook"), 69999, &stream, &error, &too_large));
    QVERIFY(too_large);
    QVERIFY2(error.contains(QStringLiteral("上限")), qPrintable(error));
    QVERIFY(reader.read_stream(QStringLiteral("Workbook"), 70000, &stream, &error, &too_large));
    QVERIFY(!too_large);
    QCOMPARE(stream.size(), 70000);
}

QTEST_GUILESS_MAIN(TestCompoundFileReader)
#include "tst_compound_file_reader.moc"
