// How a workbook written under a temporary name takes its target's place:
// in one step, so that a failed replace keeps the old file. On Windows a
// file that another program holds open without delete sharing (as a virus
// scanner does with a file just written, and as QFile opens files) cannot
// be replaced; the save must then fail with the reason and lose nothing.

#include "formats/xlsxwriter_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Whether a file held open stops its replacement: on Windows, where QFile
// opens without FILE_SHARE_DELETE; a Unix rename never waits for readers.
constexpr bool kHeldFileStopsReplace =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

} // namespace

class TestXlsxwriterFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replace_in_one_step_data();
    void replace_in_one_step();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
};

void TestXlsxwriterFile::init()
{
    m_previous = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestXlsxwriterFile::cleanup()
{
    QDir::setCurrent(m_previous);
    m_dir.reset();
}

void TestXlsxwriterFile::replace_in_one_step_data()
{
    QTest::addColumn<QString>("held");    // the file another program holds open
    QTest::addColumn<bool>("old_target"); // a file of that name is there before
    QTest::addColumn<bool>("replaced");

    QTest::addRow("nothing held, new file") << "" << false << true;
    QTest::addRow("nothing held, old file") << "" << true << true;
    QTest::addRow("old file held") << "target" << true << !kHeldFileStopsReplace;
    QTest::addRow("fresh file held") << "fresh" << true << !kHeldFileStopsReplace;
    QTest::addRow("fresh file held, new file") << "fresh" << false << !kHeldFileStopsReplace;
}

void TestXlsxwriterFile::replace_in_one_step()
{
    QFETCH(QString, held);
    QFETCH(bool, old_target);
    QFETCH(bool, replaced);
    // Outside ASCII, as the workbooks' own names are.
    const QString target = QStringLiteral("词汇分布 어휘.xlsx");
    if (old_target)
        QVERIFY(write_file(target, "old workbook"));

    QString error;
    {
        xlsxwriter_file::TempWorkbook file(target, QStringLiteral("profile-"),
                                           QStringLiteral(".xlsx.part"));
        QVERIFY2(file.open(&error), qPrintable(error));
        QVERIFY(write_file(file.temp_path(), "new workbook"));
        QFile holder(held == QLatin1String("target") ? target : file.temp_path());
        if (!held.isEmpty())
            QVERIFY(holder.open(QIODevice::ReadOnly));

        QCOMPARE(file.commit(&error), replaced);
        holder.close();
        if (!replaced) {
            QVERIFY(!error.isEmpty());
            QCOMPARE(read_file(target),
                     old_target ? QByteArray("old workbook") : QByteArray("<missing>"));
        }
    } // the temporary file goes with the TempWorkbook

    QCOMPARE(read_file(target), replaced     ? QByteArray("new workbook")
                                : old_target ? QByteArray("old workbook")
                                             : QByteArray("<missing>"));
    // Nothing else is left: neither the temporary file nor its lock.
    QStringList expected;
    if (replaced || old_target)
        expected << target;
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), expected);
}

QTEST_GUILESS_MAIN(TestXlsxwriterFile)
#include "tst_xlsxwriter_file.moc"
