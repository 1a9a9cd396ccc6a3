// How a file written under a temporary name takes its target's place: in
// one step, replacing an existing target or (for the outputs that are never
// to replace one) leaving it as it was, and nothing left beside it either
// way. The removal of stale temporary files and the permissions of new ones
// are checked through their users (the workbooks' and the deck's suites).

#include "common/locked_temp_file.h"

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

// Whether a file held open stops its move: on Windows, where QFile opens
// without FILE_SHARE_DELETE (as a virus scanner holds a file just written);
// a Unix rename or link never waits for readers.
constexpr bool kHeldFileStopsMove =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

} // namespace

class TestLockedTempFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commit_data();
    void commit();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
};

void TestLockedTempFile::init()
{
    m_previous = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestLockedTempFile::cleanup()
{
    QDir::setCurrent(m_previous);
    m_dir.reset();
}

void TestLockedTempFile::commit_data()
{
    QTest::addColumn<bool>("keep");       // Existing::Keep, else Existing::Replace
    QTest::addColumn<bool>("old_target"); // a file of that name is there before
    QTest::addColumn<bool>("held");       // another program holds the fresh file open
    QTest::addColumn<bool>("committed");

    QTest::addRow("replace, new file") << false << false << false << true;
    QTest::addRow("replace, old file") << false << true << false << true;
    QTest::addRow("keep, new file") << true << false << false << true;
    QTest::addRow("keep, old file") << true << true << false << false;
    QTest::addRow("keep, new file, fresh file held")
        << true << false << true << !kHeldFileStopsMove;
}

void TestLockedTempFile::commit()
{
    QFETCH(bool, keep);
    QFETCH(bool, old_target);
    QFETCH(bool, held);
    QFETCH(bool, committed);
    // Outside ASCII and outside code page 936, as the outputs' folders may be.
    const QString target = QStringLiteral("单词卡片 카드.apkg");
    if (old_target)
        QVERIFY(write_file(target, "old file"));

    QString error;
    {
        LockedTempFile file(target, QStringLiteral("deck-"), QStringLiteral(".zip.part"));
        QVERIFY2(file.open(&error), qPrintable(error));
        QVERIFY(QFileInfo(file.path()).fileName().startsWith(QStringLiteral("deck-")));
        QVERIFY(QFileInfo::exists(file.path() + QStringLiteral(".lock")));
        QVERIFY2(file.write("new file", &error), qPrintable(error));
        QCOMPARE(read_file(file.path()), QByteArray("new file"));
        QFile holder(file.path());
        if (held)
            QVERIFY(holder.open(QIODevice::ReadOnly));

        const auto existing =
            keep ? LockedTempFile::Existing::Keep : LockedTempFile::Existing::Replace;
        QCOMPARE(file.commit(&error, existing), committed);
        holder.close();
        if (!committed) {
            QVERIFY(!error.isEmpty());
            QCOMPARE(read_file(target),
                     old_target ? QByteArray("old file") : QByteArray("<missing>"));
        } else {
            QVERIFY(file.path().isEmpty());
        }
    } // the temporary file and its lock go with the LockedTempFile

    QCOMPARE(read_file(target), committed    ? QByteArray("new file")
                                : old_target ? QByteArray("old file")
                                             : QByteArray("<missing>"));
    QStringList expected;
    if (committed || old_target)
        expected << target;
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), expected);
}

QTEST_GUILESS_MAIN(TestLockedTempFile)
#include "tst_locked_temp_file.moc"
