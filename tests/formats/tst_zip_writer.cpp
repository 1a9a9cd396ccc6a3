// Archives written by zip_writer, read back by Python's zipfile: entries from
// bytes and from files, stored or deflated, in a file that held something
// else before; the failures told apart; a full disk; and a real-size archive
// whose files are read one at a time.

#include "../small_filesystem.h"
#include "common/system_reason.h"
#include "formats/zip_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(zip_writer::Failure)

namespace {

// Every entry as zipfile sees it: name, compression method, size, SHA-1,
// whether its name is flagged UTF-8; and what testzip says of the CRCs.
QJsonObject read_back(const QString &archive)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import hashlib, json, sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "entries = [[i.filename, i.compress_type, i.file_size,\n"
                             "            hashlib.sha1(z.read(i)).hexdigest(),\n"
                             "            bool(i.flag_bits & 0x800)] for i in z.infolist()]\n"
                             "json.dump({'entries': entries, 'bad': z.testzip()}, sys.stdout)\n"),
              archive});
    if (!py.waitForFinished(120000) || py.exitCode() != 0) {
        qWarning("zipfile failed: %s", py.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QString sha1(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QByteArray random_bytes(QRandomGenerator &rng, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(rng.bounded(256));
    return bytes;
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

#ifdef Q_OS_LINUX
// Files this process has open.
int open_files()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size();
}
#endif

} // namespace

class TestZipWriter : public QObject
{
    Q_OBJECT

private slots:
    void entries_read_back();
    void failures_data();
    void failures();
    void full_disk_data();
    void full_disk();
    void real_size_reads_one_file_at_a_time();
};

void TestZipWriter::entries_read_back()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QRandomGenerator rng(11);
    const QByteArray text = QByteArray("<xml>").repeated(20000);
    const QByteArray noise = random_bytes(rng, 300000);
    QVERIFY(write_file(dir.filePath(QStringLiteral("noise.bin")), noise));
    QVERIFY(write_file(dir.filePath(QStringLiteral("empty.bin")), QByteArray()));
    const QVector<zip_writer::Entry> entries{
        {"text.xml", QString(), text, true},
        {"stored.xml", QString(), text, false},
        {"noise.bin", dir.filePath(QStringLiteral("noise.bin")), QByteArray(), false},
        {"deflated noise.bin", dir.filePath(QStringLiteral("noise.bin")), QByteArray(), true},
        {"empty.bin", dir.filePath(QStringLiteral("empty.bin")), QByteArray(), true},
        {QStringLiteral("中文/名字.txt").toUtf8(), QString(), QByteArray("你好"), true}};
    // The archive's file held more than the archive: it is emptied first.
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    QVERIFY(write_file(archive, QByteArray(2000000, 'x')));
    QVector<int> progress;
    const zip_writer::Outcome written = zip_writer::write_archive(
        archive, entries, [&](int done, int total) { progress << done << total; });
    QVERIFY2(written.ok(), qPrintable(written.reason));
    QCOMPARE(written.reason, QString());
    // Once for each of the three file entries.
    QCOMPARE(progress, (QVector<int>{1, 3, 2, 3, 3, 3}));

    const QJsonObject back = read_back(archive);
    QVERIFY(back.value("bad").isNull());
    const QJsonArray got = back.value("entries").toArray();
    QCOMPARE(got.size(), entries.size());
    const int deflate = 8;
    const int store = 0;
    const QVector<int> methods{deflate, store, store, deflate, deflate, deflate};
    const QVector<QByteArray> contents{text, text, noise, noise, QByteArray(), QByteArray("你好")};
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonArray e = got.at(i).toArray();
        QCOMPARE(e.at(0).toString(), QString::fromUtf8(entries.at(i).name));
        QCOMPARE(e.at(1).toInt(), methods.at(i));
        QCOMPARE(e.at(2).toInt(), contents.at(i).size());
        QCOMPARE(e.at(3).toString(), sha1(contents.at(i)));
    }
    QCOMPARE(got.at(5).toArray().at(4).toBool(), true);
    // Deflated text is small; the old content is gone.
    QVERIFY(QFileInfo(archive).size() < 2 * text.size() + 2 * noise.size());
}

void TestZipWriter::failures_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<zip_writer::Failure>("failure");
    QTest::addColumn<QString>("reason"); // a part of the reason
    // A part of the detail; "<system>": the system's words for the same
    // failure (on a Chinese Windows its own Chinese ones), which the reason
    // holds as system_reason gives them.
    QTest::addColumn<QString>("detail");
    QTest::addRow("a file entry that is missing")
        << "missing" << zip_writer::Failure::Read << QStringLiteral("无法读取“") << "<system>";
    QTest::addRow("a file entry that is a folder")
        << "folder" << zip_writer::Failure::Read << QStringLiteral("无法读取“") << "";
    QTest::addRow("stopped before the first entry")
        << "stop_at_once" << zip_writer::Failure::Stopped << ""
        << "";
    QTest::addRow("stopped while the files are read")
        << "stop_later" << zip_writer::Failure::Stopped << ""
        << "";
    QTest::addRow("the archive's folder is missing")
        << "no_folder" << zip_writer::Failure::Write << ""
        << "<system>";
    QTest::addRow("no entries") << "none" << zip_writer::Failure::Library
                                << QStringLiteral("没有内容") << "";
}

// Each failure is told apart and names what failed; the caller removes
// the file.
void TestZipWriter::failures()
{
    QFETCH(QString, case_name);
    QFETCH(zip_writer::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString archive = dir.filePath(QStringLiteral("out.zip"));
    QVector<zip_writer::Entry> entries;
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(i));
        QVERIFY(write_file(path, QByteArray(1000, char('a' + i))));
        entries.append({QByteArray("f") + QByteArray::number(i), path, QByteArray(), true});
    }
    QString named_file; // the file the reason must name
    if (case_name == QLatin1String("missing")) {
        named_file = dir.filePath(QStringLiteral("gone.bin"));
        entries.insert(2, {"gone", named_file, QByteArray(), true});
    } else if (case_name == QLatin1String("folder")) {
        named_file = dir.filePath(QStringLiteral("sub"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        entries.insert(2, {"sub", named_file, QByteArray(), true});
    } else if (case_name == QLatin1String("no_folder")) {
        archive = dir.filePath(QStringLiteral("no/out.zip"));
    } else if (case_name == QLatin1String("none")) {
        entries.clear();
    }
    int asked = 0;
    zip_writer::StopFn stop;
    if (case_name == QLatin1String("stop_at_once"))
        stop = [] { return true; };
    else if (case_name == QLatin1String("stop_later"))
        stop = [&asked] { return ++asked > 7; }; // past the five entries, into the files
    int files_read = 0;
    const zip_writer::Outcome written = zip_writer::write_archive(
        archive, entries, [&](int done, int) { files_read = done; }, stop);
    QCOMPARE(written.failure, failure);
    QVERIFY(!written.ok());
    QVERIFY2(written.reason.contains(reason), qPrintable(written.reason));
    if (detail == QLatin1String("<system>")) {
        QFile probe(named_file.isEmpty() ? archive : named_file);
        QVERIFY(!probe.open(named_file.isEmpty() ? QIODevice::WriteOnly : QIODevice::ReadOnly));
        detail = probe.errorString();
        const QString system = system_reason::chinese(detail);
#ifdef Q_OS_LINUX
        QCOMPARE(detail, QStringLiteral("No such file or directory"));
        QVERIFY2(system.startsWith(QStringLiteral("文件或文件夹不存在")), qPrintable(system));
#endif
        QVERIFY(!detail.isEmpty());
        QVERIFY2(written.reason.contains(system), qPrintable(written.reason));
    }
    QVERIFY2(written.detail.contains(detail), qPrintable(written.detail));
    if (!named_file.isEmpty()) {
        QCOMPARE(written.file, named_file);
        QVERIFY2(written.reason.contains(QDir::toNativeSeparators(named_file)),
                 qPrintable(written.reason));
        QCOMPARE(files_read, 2); // the two before it
    }
    if (case_name == QLatin1String("stop_later"))
        QVERIFY(files_read > 0 && files_read < entries.size());
}

void TestZipWriter::full_disk_data()
{
    QTest::addColumn<int>("room"); // bytes left free when the archive is written
    QTest::addRow("no room") << 0;
    QTest::addRow("room for part of the archive") << 20 * 1024;
}

// The system's reason, in Chinese and in its own words.
void TestZipWriter::full_disk()
{
    QFETCH(int, room);
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(
            QStringLiteral("full_disk:") + QString::fromUtf8(QTest::currentDataTag()), &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    QVERIFY(small_fs::fill_up(dir));
    QFile filler(dir + QStringLiteral("/filler"));
    QVERIFY(filler.resize(filler.size() - room));
    // Made before the disk filled up: writing it needs no room.
    const QString archive = dir + QStringLiteral("/out.zip");
    QVERIFY(write_file(archive, QByteArray()));
    QRandomGenerator rng(3);
    const zip_writer::Outcome written =
        zip_writer::write_archive(archive, {{"noise", QString(), random_bytes(rng, 200000), true}});
    QCOMPARE(written.failure, zip_writer::Failure::Write);
    QCOMPARE(written.detail, small_fs::no_space_text());
    QVERIFY2(written.reason.contains(QStringLiteral("磁盘空间不足（") + small_fs::no_space_text()),
             qPrintable(written.reason));
}

// Thousands of file entries and a large one: the archive holds them all,
// while no more than one of them is open at any time.
void TestZipWriter::real_size_reads_one_file_at_a_time()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QRandomGenerator rng(2000);
    QVector<zip_writer::Entry> entries;
    QStringList hashes;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray bytes = random_bytes(rng, 2000 + rng.bounded(4000));
        const QString path = dir.filePath(QStringLiteral("%1.mp3").arg(i));
        QVERIFY(write_file(path, bytes));
        entries.append({QByteArray::number(i), path, QByteArray(), i % 2 == 0});
        hashes << sha1(bytes);
    }
    const QByteArray large = random_bytes(rng, 24 * 1024 * 1024);
    QVERIFY(write_file(dir.filePath(QStringLiteral("large.bin")), large));
    entries.append({"large.bin", dir.filePath(QStringLiteral("large.bin")), QByteArray(), true});
    hashes << sha1(large);

    const QString archive = dir.filePath(QStringLiteral("out.zip"));
#ifdef Q_OS_LINUX
    int fewest = INT_MAX;
    int most = 0;
#endif
    int calls = 0;
    const zip_writer::Outcome written = zip_writer::write_archive(archive, entries, [&](int, int) {
        ++calls;
#ifdef Q_OS_LINUX
        const int open = open_files();
        fewest = qMin(fewest, open);
        most = qMax(most, open);
#endif
    });
    QVERIFY2(written.ok(), qPrintable(written.reason));
    QCOMPARE(calls, entries.size());
#ifdef Q_OS_LINUX
    // Seen after each file is closed: the same files open every time.
    QCOMPARE(most, fewest);
#endif

    const QJsonObject back = read_back(archive);
    QVERIFY(back.value("bad").isNull());
    const QJsonArray got = back.value("entries").toArray();
    QCOMPARE(got.size(), entries.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i).toArray().at(3).toString(), hashes.at(i));
}

QTEST_GUILESS_MAIN(TestZipWriter)
#include "tst_zip_writer.moc"
