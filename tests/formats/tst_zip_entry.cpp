// Archive entries read through zip_entry, and the .docx reader's refusal of
// a main part past its limit. The archives come from Python's zipfile, made
// afresh for every run by make_zip_cases.py.

#include "formats/docx_text.h"
#include "formats/zip_entry.h"
#include "stats/document_reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks the zip reading layer and the .docx reader built on it, mostly through tables: each _data
// function fills rows that the test of the same name fetches one at a time. The fixtures are made
// once, before any table runs, and the tests share them through one temporary folder. Entries are
// read under a byte limit, archives are opened from a path or from memory, and the .docx reader
// must tell a part past its limit from other failures. The metatype declarations let these types
// serve as table columns.
Q_DECLARE_METATYPE(zip_entry::OpenResult)
Q_DECLARE_METATYPE(zip_entry::DataOpen)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class ZipEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readEntry_data();
    void readEntry();
    void openData_data();
    void openData();
    void docxPartTooLarge_data();
    void docxPartTooLarge();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    // Gives an empty array when the file can't be opened, the same result as for an empty file.
    QByteArray fixtureBytes(const QString &name) const
    {
        QFile file(fixture(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Deletes the folder with the test object, so the fixtures last through every test.
    QTemporaryDir m_fixtures;
};

void ZipEntryTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_zip_cases.py"), m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(120000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

void ZipEntryTest::readEntry_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<zip_entry::OpenResult>("opened");
    QTest::addColumn<QString>("content"); // file holding the whole entry; empty: not all read
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("exceeded");

    using R = zip_entry::OpenResult;
    const qint64 mib = 1024 * 1024;
    QTest::addRow("deflated, many read buffers")
        << "entries.zip" << QByteArray("big.txt") << 16 * mib << R::Ok << "big.txt" << false
        << false;
    QTest::addRow("stored") << "entries.zip" << QByteArray("stored.bin") << 16 * mib << R::Ok
                            << "stored.bin" << false << false;
    QTest::addRow("empty entry") << "entries.zip" << QByteArray("empty.txt") << qint64(0) << R::Ok
                                 << "empty.txt" << false << false;
    QTest::addRow("name in other case") << "entries.zip" << QByteArray("BIG.TXT") << 16 * mib
                                        << R::Ok << "big.txt" << false << false;
    QTest::addRow("exactly the limit") << "entries.zip" << QByteArray("big.txt") << qint64(3000040)
                                       << R::Ok << "big.txt" << false << false;
    QTest::addRow("declared one byte over")
        << "entries.zip" << QByteArray("big.txt") << qint64(3000039) << R::TooLarge << QString()
        << false << false;
    // Declares 1,000 bytes and inflates to 200,000: cut off at the limit.
    QTest::addRow("inflates past the limit")
        << "entries.zip" << QByteArray("lying.txt") << qint64(100000) << R::Ok << QString() << true
        << true;
    QTest::addRow("damaged data") << "corrupt.zip" << QByteArray("words.txt") << 16 * mib << R::Ok
                                  << QString() << true << false;
    QTest::addRow("missing entry") << "entries.zip" << QByteArray("none.txt") << 16 * mib
                                   << R::Missing << QString() << false << false;
}

void ZipEntryTest::readEntry()
{
    QFETCH(QString, archive);
    QFETCH(QByteArray, entry);
    QFETCH(qint64, limit);
    QFETCH(zip_entry::OpenResult, opened);
    QFETCH(QString, content);
    QFETCH(bool, failed);
    QFETCH(bool, exceeded);

    const zip_entry::Archive zip = zip_entry::open_file(fixture(archive));
    QVERIFY(zip);
    std::unique_ptr<zip_entry::EntryDevice> device;
    QCOMPARE(zip_entry::open(zip.get(), entry, limit, &device), opened);
    // A device is handed out on Ok and on no other result.
    QCOMPARE(bool(device), opened == zip_entry::OpenResult::Ok);
    if (!device)
        return;
    const QByteArray bytes = device->readAll();
    // Asked after readAll, because bad or oversized data comes to light only as the entry is
    // inflated.
    QCOMPARE(device->failed(), failed);
    QCOMPARE(device->exceeded(), exceeded);
    // Holds for the cut-off entry too: a read that fails must not hand over more than the limit.
    QVERIFY(bytes.size() <= limit);
    if (!content.isEmpty()) {
        const QByteArray expected = fixtureBytes(content);
        // Sizes go first, so that a short read is reported with both numbers.
        QCOMPARE(bytes.size(), expected.size());
        QVERIFY(bytes == expected);
        QVERIFY(device->atEnd());
    }
}

void ZipEntryTest::openData_data()
{
    QTest::addColumn<QString>("name"); // fixture whose bytes are opened
    QTest::addColumn<zip_entry::DataOpen>("result");

    QTest::addRow("archive") << "entries.zip" << zip_entry::DataOpen::Ok;
    QTest::addRow("not an archive") << "big.txt" << zip_entry::DataOpen::NotAnArchive;
}

void ZipEntryTest::openData()
{
    QFETCH(QString, name);
    QFETCH(zip_entry::DataOpen, result);
    // Declared before the archive, so the bytes outlive it: locals are destroyed in reverse order.
    const QByteArray data = fixtureBytes(name);
    // Starts as a value no row expects, so a call that left it unset would fail the comparison.
    zip_entry::DataOpen opened = zip_entry::DataOpen::OutOfMemory;
    const zip_entry::Archive zip = zip_entry::open_data(data, &opened);
    QCOMPARE(opened, result);
    QCOMPARE(bool(zip), result == zip_entry::DataOpen::Ok);
    if (!zip)
        return;
    std::unique_ptr<zip_entry::EntryDevice> device;
    QCOMPARE(zip_entry::open(zip.get(), "big.txt", 16 * 1024 * 1024, &device),
             zip_entry::OpenResult::Ok);
    QVERIFY(device->readAll() == fixtureBytes(QStringLiteral("big.txt")));
    QVERIFY(!device->failed());
}

void ZipEntryTest::docxPartTooLarge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<std::optional<QStringList>>("paragraphs");
    QTest::addColumn<bool>("tooLarge");

    const qint64 standard = docx_text::default_max_part_size;
    QTest::addRow("as written") << "plain.docx" << standard
                                << std::optional<QStringList>(QStringList{"declared words"})
                                << false;
    QTest::addRow("declares 1 GiB")
        << "declared.docx" << standard << std::optional<QStringList>() << true;
    QTest::addRow("declares little, inflates past the limit")
        << "lying.docx" << qint64(100000) << std::optional<QStringList>() << true;
    QTest::addRow("not a document")
        << "corrupt.zip" << standard << std::optional<QStringList>() << false;
    // WordprocessingML has no DTD; entities of one may say far more than
    // the part holds.
    QTest::addRow("DTD entities") << "entities.docx" << standard << std::optional<QStringList>()
                                  << false;
}

void ZipEntryTest::docxPartTooLarge()
{
    QFETCH(QString, name);
    QFETCH(qint64, limit);
    QFETCH(std::optional<QStringList>, paragraphs);
    QFETCH(bool, tooLarge);

    bool too_large = !tooLarge;
    QCOMPARE(docx_text::read_paragraphs(fixture(name), limit, &too_large), paragraphs);
    QCOMPARE(too_large, tooLarge);
    too_large = !tooLarge;
    QCOMPARE(docx_text::read_paragraphs_from_data(fixtureBytes(name), limit, &too_large),
             paragraphs);
    QCOMPARE(too_large, tooLarge);

    if (limit != docx_text::default_max_part_size)
        return;
    // The count tells the user why a document added no words.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString path = work.filePath(QStringLiteral("文档.docx"));
    QVERIFY(QFile::copy(fixture(name), path));
    const DocumentText document = read_document(path);
    QCOMPARE(document.text.isEmpty(), !paragraphs.has_value());
    // A document without paragraphs is refused, never read as empty.
    QCOMPARE(document.refused.isEmpty(), paragraphs.has_value());
    if (!paragraphs) {
        QVERIFY2(document.refused.contains(tooLarge ? QStringLiteral("256 MB")
                                                    : QStringLiteral("无法读取 Word 文档")),
                 qPrintable(document.refused));
        QVERIFY2(document.refused.contains(QDir::toNativeSeparators(path)),
                 qPrintable(document.refused));
    }
}

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ZipEntryTest)
#include "tst_zip_entry.moc"
