#include "common/logging.h"
#include "common/resource_path.h"
#include "common/text_io.h"
#include "common/timestamp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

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
    void localeTextReportsMissingAndUndecodable();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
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

void TestCommon::cleanup()
{
    logging::shutdown_logging();
    QTextCodec::setCodecForLocale(m_oldCodec);
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestCommon::logLinesFollowTheFormat()
{
    const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:(DEBUG|INFO|WARNING|ERROR):(.*)$"));
    const struct {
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
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    QCOMPARE(resource_path(QStringLiteral("./data/c.ico")), QStringLiteral("/opt/lexmora/data/c.ico"));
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
    QVERIFY(!text_io::write_locale_text(QStringLiteral("keep.txt"), QStringLiteral("新 words"), &error));
    QVERIFY(!error.isEmpty());
    QString back;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("keep.txt"), back), text_io::ReadStatus::Ok);
    QCOMPARE(back, QStringLiteral("old words"));
}

void TestCommon::localeTextReportsMissingAndUndecodable()
{
    QString text;
    QCOMPARE(text_io::read_locale_text(QStringLiteral("none.txt"), text), text_io::ReadStatus::Missing);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QFile f(QStringLiteral("bad.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ok \xff\xfe bad");
    f.close();
    QCOMPARE(text_io::read_locale_text(QStringLiteral("bad.txt"), text), text_io::ReadStatus::Undecodable);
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

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
