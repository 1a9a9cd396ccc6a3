#include "../small_filesystem.h"
#include "common/file_write.h"
#include "common/logging.h"
#include "common/resource_path.h"
#include "common/system_reason.h"
#include "common/text_io.h"
#include "common/timestamp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Behaves as Qt's Windows locale codec does for code page 936: GBK, with
// "?" for what GBK cannot hold and nothing counted as invalid.
class SilentGbkCodec : public QTextCodec
{
public:
    QByteArray name() const override { return "silent-gbk"; }
    int mibEnum() const override { return -4936; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        return gbk()->toUnicode(in, length, state);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        QByteArray out;
        for (int i = 0; i < length; ++i) {
            const int n = in[i].isHighSurrogate() && i + 1 < length ? 2 : 1;
            ConverterState one(QTextCodec::IgnoreHeader);
            const QByteArray bytes = gbk()->fromUnicode(in + i, n, &one);
            out += one.invalidChars > 0 ? QByteArray("?") : bytes;
            i += n - 1;
        }
        return out;
    }

private:
    static QTextCodec *gbk() { return QTextCodec::codecForName("GBK"); }
};

} // namespace

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logLinesFollowTheFormat();
    void logFileGetsEveryLevelConsoleSkipsDebug();
    void timestampSuffixShape();
    void resourcePathJoins();
    void localeTextRoundTripInGbk();
    void localeTextRefusesUnrepresentable();
    void localeTextRefusesWhatTheCodecDropsSilently_data();
    void localeTextRefusesWhatTheCodecDropsSilently();
    void localeTextReportsMissingAndUndecodable();
    void systemReasonsInChinese_data();
    void systemReasonsInChinese();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    // Borrowed from Qt, which owns its codecs, so it is put back but never deleted.
    QTextCodec *m_oldCodec = nullptr;
};

void TestCommon::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    m_oldCodec = QTextCodec::codecForLocale();
}

// QtTest calls this after a failed test too, so a test may change the codec or start logging
// without undoing it. Logging stops first because its file lies in the directory, and the process
// leaves the directory before it is removed.
void TestCommon::cleanup()
{
    logging::shutdown_logging();
    QTextCodec::setCodecForLocale(m_oldCodec);
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestCommon::logLinesFollowTheFormat()
{
    const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:(DEBUG|INFO|WARNING|ERROR):(.*)$"));
    const struct
    {
        QtMsgType type;
        const char *level;
    } cases[] = {{QtDebugMsg, "DEBUG"},
                 {QtInfoMsg, "INFO"},
                 {QtWarningMsg, "WARNING"},
                 {QtCriticalMsg, "ERROR"}};
    for (const auto &c : cases) {
        const QString line = logging::format_line(c.type, QStringLiteral("error: 词 a:b"));
        const auto match = shape.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(1), QString::fromLatin1(c.level));
        QCOMPARE(match.captured(2), QStringLiteral("error: 词 a:b"));
    }
}

void TestCommon::logFileGetsEveryLevelConsoleSkipsDebug()
{
    // The file is appended to, never truncated.
    {
        QFile f(QStringLiteral("example.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier line\n");
    }
    QVERIFY(logging::setup_logging(QStringLiteral("example.log")));
    qDebug("debug record");
    qInfo("error");
    qWarning("warn record");
    logging::shutdown_logging();

    QFile f(QStringLiteral("example.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("earlier line"));
    QVERIFY(lines[1].endsWith(QStringLiteral(":DEBUG:debug record")));
    QVERIFY(lines[2].endsWith(QStringLiteral(":INFO:error")));
    QVERIFY(lines[3].endsWith(QStringLiteral(":WARNING:warn record")));
}

void TestCommon::timestampSuffixShape()
{
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}_\\d{2}_\\d{2}$"))
                .match(timestamp_suffix())
                .hasMatch());
}

void TestCommon::resourcePathJoins()
{
    qputenv("LEXMORA_RESOURCE_DIR", "/opt/lexmora");
    QCOMPARE(resource_path(QStringLiteral("./data/c.ico")),
             QStringLiteral("/opt/lexmora/data/c.ico"));
    qunsetenv("LEXMORA_RESOURCE_DIR");
    QCOMPARE(resource_path(QStringLiteral("./data/c.ico")),
             QCoreApplication::applicationDirPath() + QStringLiteral("/data/c.ico"));
}

void TestCommon::localeTextRoundTripInGbk()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    const QString text = QStringLiteral("苹果 apple\npear");
    QVERIFY(text_io::write_locale_text(QStringLiteral("list.txt"), text));
    QFile f(QStringLiteral("list.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "苹果" is C6 BB B9 FB in GBK.
    QVERIFY(bytes.startsWith("\xc6\xbb\xb9\xfb apple"));
    QString back;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("list.txt"), back), text_io::ReadStatus::Ok);
    QCOMPARE(back, text);
}

void TestCommon::localeTextRefusesUnrepresentable()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    QVERIFY(text_io::write_locale_text(QStringLiteral("keep.txt"), QStringLiteral("old words")));
    QString error;
    QVERIFY(!text_io::write_locale_text(QStringLiteral("keep.txt"), QStringLiteral("新 words"),
                                        &error));
    QVERIFY(!error.isEmpty());
    QString back;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("keep.txt"), back), text_io::ReadStatus::Ok);
    QCOMPARE(back, QStringLiteral("old words"));
}

void TestCommon::localeTextRefusesWhatTheCodecDropsSilently_data()
{
    QTest::addColumn<bool>("system"); // the system's own codec, else the emulated one
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lost"); // the character the reason names; empty: saved
    const QString accents = QStringLiteral("fa\u00e7ade na\u00efve se\u00f1or");
    QTest::newRow("accents") << false << accents << QStringLiteral("\u00e7");
    QTest::newRow("accent after Chinese")
        << false << QStringLiteral("苹果\nna\u00efve") << QStringLiteral("\u00ef");
    QTest::newRow("outside the BMP")
        << false << QStringLiteral("pear \U0001F350") << QStringLiteral("\U0001F350");
    QTest::newRow("Chinese and ASCII") << false << QStringLiteral("苹果 apple\npear") << QString();
#ifdef Q_OS_WIN
    // Qt's own Windows codec, where the system code page is 936.
    if (GetACP() == 936) {
        QTest::newRow("system 936 accents") << true << accents << QStringLiteral("\u00e7");
        QTest::newRow("system 936 Chinese") << true << QStringLiteral("苹果 apple") << QString();
    }
#endif
}

void TestCommon::localeTextRefusesWhatTheCodecDropsSilently()
{
    QFETCH(bool, system);
    QFETCH(QString, text);
    QFETCH(QString, lost);
    static SilentGbkCodec *silent = new SilentGbkCodec; // codecs are never deleted
    if (!system)
        QTextCodec::setCodecForLocale(silent);
    QVERIFY(text_io::write_locale_text(QStringLiteral("list.txt"), QStringLiteral("old words")));
    QString error;
    const bool saved = text_io::write_locale_text(QStringLiteral("list.txt"), text, &error);
    QString back;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("list.txt"), back), text_io::ReadStatus::Ok);
    if (lost.isEmpty()) {
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(back, text);
    } else {
        QVERIFY(!saved);
        QVERIFY2(error.contains(lost), qPrintable(error));
        QCOMPARE(back, QStringLiteral("old words"));
    }
}

void TestCommon::localeTextReportsMissingAndUndecodable()
{
    QString text;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("none.txt"), text),
             text_io::ReadStatus::Missing);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QFile f(QStringLiteral("bad.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ok \xff\xfe bad");
    f.close();
    QCOMPARE(text_io::read_locale_text(QStringLiteral("bad.txt"), text),
             text_io::ReadStatus::Undecodable);
    QVERIFY(text.startsWith(QStringLiteral("ok ")));

    // GBK: a stray lead byte, and a character cut off at the end.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    for (const QByteArray &bytes : {QByteArray("apple \x81 pear"), QByteArray("apple \xc6")}) {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QCOMPARE(text_io::read_locale_text(QStringLiteral("bad.txt"), text),
                 text_io::ReadStatus::Undecodable);
    }
}

void TestCommon::systemReasonsInChinese_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("reason");
    QTest::addRow("full disk") << "No space left on device"
                               << "磁盘空间不足（No space left on device）";
    QTest::addRow("no permission") << "Permission denied"
                                   << "没有访问权限（Permission denied）";
    QTest::addRow("read-only disk")
        << QString::fromLocal8Bit(std::strerror(EROFS))
        << "磁盘是只读的（" + QString::fromLocal8Bit(std::strerror(EROFS)) + "）";
    QTest::addRow("Qt's own text") << "Unknown error"
                                   << "原因不明（Unknown error）";
    QTest::addRow("QSaveFile names the file")
        << "Existing file /a/b.xls is not writable"
        << "已有的同名文件不可写（Existing file /a/b.xls is not writable）";
    QTest::addRow("already Chinese") << "磁盘空间不足。"
                                     << "磁盘空间不足。";
    QTest::addRow("unknown English") << "Frobnication failed"
                                     << "系统错误（Frobnication failed）";
    QTest::addRow("nothing said") << " "
                                  << "原因不明";
}

void TestCommon::systemReasonsInChinese()
{
    QFETCH(QString, system);
    QFETCH(QString, reason);
    QCOMPARE(system_reason::chinese(system), reason);
    QCOMPARE(system_reason::from_errno(ENOSPC),
             "磁盘空间不足（" + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "）");
}

void TestCommon::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("locale_text"); // through write_locale_text, else bytes
    QTest::addColumn<int>("size");         // bytes to write
    QTest::addColumn<bool>("old_file");    // a 46-byte file is there before

    // Writes under 16 KiB used to wait in Qt's buffer and fail unseen at commit.
    QTest::addRow("word list over an old list") << true << 20 << true;
    QTest::addRow("bytes over an old file") << false << 900 << true;
    // 1 MiB is well past the 16 KiB mark, so this row covers a write too large to wait in the
    // buffer until commit.
    QTest::addRow("more bytes than the disk holds") << false << 1024 * 1024 << true;
    QTest::addRow("new file") << false << 900 << false;
}

void TestCommon::fullDiskKeepsOldFile()
{
    QFETCH(bool, locale_text);
    QFETCH(int, size);
    QFETCH(bool, old_file);

    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(QStringLiteral("fullDiskKeepsOldFile:") +
                                                         QString::fromUtf8(QTest::currentDataTag()),
                                                     &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }

    // On the small file system now.
    const QString path = dir + QStringLiteral("/list.txt");
    const QByteArray old_bytes("add stop words like the a and so on\nmy words!\n");
    QCOMPARE(old_bytes.size(), 46);
    if (old_file) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old_bytes), qint64(46));
    }
    QVERIFY(small_fs::fill_up(dir));
    const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    QString error;
    const bool written =
        locale_text ? text_io::write_locale_text(path, QString(size, QLatin1Char('w')), &error)
                    : file_write::write_file_atomically(path, QByteArray(size, 'b'), &error);
    QVERIFY(!written);
    QVERIFY2(error.contains(small_fs::no_space_text()), qPrintable(error));
    QVERIFY2(error.startsWith(QStringLiteral("磁盘空间不足（")), qPrintable(error));

    // The old file byte for byte, and no temporary file left behind.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    if (old_file) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old_bytes);
    } else {
        QVERIFY(!QFile::exists(path));
    }
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
