// Growing the known-words list: the file's own bytes kept (GBK text, no
// line end at its end), words already on it or given twice left out, a list
// that cannot be read left alone, and a list of real size.

#include "profile/known_words.h"
#include "stats_workspace.h"

#include <QtTest>

using namespace profile;

namespace {

// "$" stands for the platform's line end, which the appended lines end with.
QByteArray native(QByteArray bytes)
{
#ifdef Q_OS_WIN
    return bytes.replace('$', "\r\n");
#else
    return bytes.replace('$', "\n");
#endif
}

} // namespace

class TestKnownWords : public QObject
{
    Q_OBJECT

private slots:
    void appended_data();
    void appended();
    void nothing_new_leaves_the_file_alone();
    void unreadable_list_is_not_replaced();
    void real_size_list();
};

void TestKnownWords::appended_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("added");

    QTest::addRow("no list yet") << QByteArray() << QStringList{"run", "dog"}
                                 << QByteArray("run$dog$") << QStringList{"run", "dog"};
    QTest::addRow("empty list") << QByteArray("") << QStringList{"run"} << QByteArray("run$")
                                << QStringList{"run"};
    // GBK bytes of "熟词：" and no line end: kept as they are, then a line end.
    QTest::addRow("GBK text, no line end")
        << QByteArray("\xca\xec\xb4\xca\xa3\xba cat,dogs") << QStringList{"run"}
        << QByteArray("\xca\xec\xb4\xca\xa3\xba cat,dogs$run$") << QStringList{"run"};
    QTest::addRow("Windows line ends kept") << QByteArray("cat\r\n") << QStringList{"run"}
                                            << QByteArray("cat\r\nrun$") << QStringList{"run"};
    // Entries compare as they stand: "dogs" on the list is not "dog".
    QTest::addRow("held or twice left out")
        << QByteArray("cat dogs\n") << QStringList{"cat", "dog", "run", "dog", ""}
        << QByteArray("cat dogs\ndog$run$") << QStringList{"dog", "run"};
}

void TestKnownWords::appended()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, words);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, added);
    GbkLocale gbk;
    StatsWorkspace ws;
    if (!before.isNull())
        QVERIFY(ws.write_file(known_words_file(), before));
    QStringList written;
    QString error;
    QVERIFY2(append_known_words(words, &written, &error), qPrintable(error));
    QCOMPARE(written, added);
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), native(after));
    // Nothing beside it: the temporary file went into its place.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("我的熟词.txt")});
    for (const QString &word : added)
        QVERIFY(read_known_words().contains(word));
}

void TestKnownWords::nothing_new_leaves_the_file_alone()
{
    StatsWorkspace ws;
    QStringList written;
    QString error;
    QVERIFY(append_known_words({}, &written, &error));
    QVERIFY(!QFileInfo::exists(known_words_file()));
    QVERIFY(ws.write_file(known_words_file(), "cat"));
    QFile::setPermissions(known_words_file(), QFile::ReadOwner);
    const QDateTime modified = QFileInfo(known_words_file()).lastModified();
    QVERIFY(append_known_words({QStringLiteral("cat")}, &written, &error));
    QVERIFY(written.isEmpty());
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), QByteArray("cat"));
    QCOMPARE(QFileInfo(known_words_file()).lastModified(), modified);
}

void TestKnownWords::unreadable_list_is_not_replaced()
{
    // A folder where the list should be: nothing read, nothing replaced.
    StatsWorkspace ws;
    QVERIFY(QDir().mkdir(known_words_file()));
    QVERIFY(ws.write_file(known_words_file() + QStringLiteral("/inside"), "x"));
    QStringList written{QStringLiteral("stale")};
    QString error;
    QVERIFY(!append_known_words({QStringLiteral("run")}, &written, &error));
    QVERIFY(written.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("我的熟词.txt")), qPrintable(error));
    QVERIFY(QFileInfo(known_words_file()).isDir());
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file() + QStringLiteral("/inside")),
             QByteArray("x"));
}

void TestKnownWords::real_size_list()
{
    // A list of 200,000 entries (about 2 MB, GBK comments among them) grown
    // by 5,000 words, half of them held already.
    GbkLocale gbk;
    StatsWorkspace ws;
    QByteArray before;
    for (int i = 0; i < 200000; ++i) {
        before += "w" + QByteArray::number(i, 26);
        before +=
            i % 1000 == 0 ? QByteArray(" \xca\xec\xb4\xca\r\n") : QByteArray(i % 3 ? "," : "\n");
    }
    QVERIFY(ws.write_file(known_words_file(), before));
    QStringList words;
    // The list ends with a comma: the new words start a line of their own.
    QVERIFY(before.endsWith(','));
    QByteArray expected = before + native("$");
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0) {
            words << QStringLiteral("w%1").arg(QString::number(i * 40, 26));
        } else {
            words << QStringLiteral("new%1").arg(i);
            expected += "new" + QByteArray::number(i) + native("$");
        }
    }
    QStringList written;
    QString error;
    QVERIFY2(append_known_words(words, &written, &error), qPrintable(error));
    QCOMPARE(written.size(), 2500);
    const QByteArray after = StatsWorkspace::read_bytes(known_words_file());
    QCOMPARE(after.size(), expected.size());
    QVERIFY(after == expected);
    const QStringList entries = read_known_words();
    QVERIFY(entries.contains(QStringLiteral("w0")));
    QVERIFY(entries.contains(QStringLiteral("new4999")));
}

QTEST_GUILESS_MAIN(TestKnownWords)
#include "tst_known_words.moc"
