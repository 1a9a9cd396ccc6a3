#include "detector_charsets.h"
#include "formats/text_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTest>

// Every charset name the detection can give has a codec in this Qt build
// and decodes text written by an independent encoder; the same suite runs
// on Linux and on the Windows build (whose Qt must therefore carry ICU's
// converters, as Debian's does).
class TestCharsetNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyDetectorNameDecodes_data();
    void everyDetectorNameDecodes();
    void invalidLeadByteKeepsNextWord_data();
    void invalidLeadByteKeepsNextWord();

private:
    QTemporaryDir m_samples;
};

void TestCharsetNames::initTestCase()
{
    QVERIFY(m_samples.isValid());
    QJsonArray cases;
    for (const auto &charset : detector_charsets::all()) {
        cases.append(QJsonObject{{QStringLiteral("name"), QLatin1String(charset.name)},
                                 {QStringLiteral("encoder"), QLatin1String(charset.encoder)},
                                 {QStringLiteral("sample"), charset.sample}});
    }
    QProcess python;
    python.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                 {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_charset_samples.py"),
                  m_samples.path()});
    QVERIFY(python.waitForStarted());
    python.write(QJsonDocument(cases).toJson());
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
}

void TestCharsetNames::everyDetectorNameDecodes_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("sample");
    for (const auto &charset : detector_charsets::all())
        QTest::newRow(charset.name) << QByteArray(charset.name) << charset.sample;
}

void TestCharsetNames::everyDetectorNameDecodes()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, sample);
    QTextCodec *codec = text_decoding::codec_for_charset(charset);
    // Qt's ICU codecs are found by MIME or IANA names only: ICU's EUC-TW
    // converter has neither, and ICU has no VISCII table. Such files are
    // left as they are by the transcoding, on Linux and Windows alike.
    if (charset == "EUC-TW" || charset == "VISCII")
        QEXPECT_FAIL("", "no codec for this name in Qt's ICU lookup", Abort);
    QVERIFY2(codec, "no codec in this Qt build");
    QFile file(m_samples.filePath(QString::fromLatin1(charset) + QStringLiteral(".txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A sample in ASCII would show nothing of the charset's own letters.
    if (charset != "ASCII" && charset != "UTF-8")
        QVERIFY(bytes != sample.toUtf8());
    const std::optional<QString> text = text_decoding::decode_strict(bytes, codec);
    QVERIFY2(text.has_value(), codec->name().constData());
    QCOMPARE(*text, sample);
}

void TestCharsetNames::invalidLeadByteKeepsNextWord_data()
{
    QTest::addColumn<QByteArray>("codec_name"); // empty: the system code page
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // 0x81 starts a two-byte character but a space cannot end one: only the
    // lead byte is wrong, and the space and word after it are text.
    const QString kept = QStringLiteral("\uFFFD pear");
    QTest::newRow("GB18030 lead byte before a space")
        << QByteArray("GB18030") << QByteArray("\x81 pear") << kept;
    QTest::newRow("GBK lead byte before a space") << QByteArray("GBK") << QByteArray("\x81 pear")
                                                  << kept;
    QTest::newRow("GB18030 lead byte before a line feed")
        << QByteArray("GB18030") << QByteArray("\x81\npear") << QStringLiteral("\uFFFD\npear");
    QTest::newRow("GB18030 four-byte start cut short")
        << QByteArray("GB18030") << QByteArray("\x81\x30 pear") << QStringLiteral("\uFFFD0 pear");
    QTest::newRow("GB18030 valid pair stays one letter")
        << QByteArray("GB18030") << QByteArray("\xc0\xe6 pear") << QStringLiteral("梨 pear");
    // On a Chinese Windows system the code page's codec reads GBK text.
    if (QTextCodec::codecForLocale()->toUnicode("\xc0\xe6") == QStringLiteral("梨")) {
        QTest::newRow("system code page lead byte before a space")
            << QByteArray() << QByteArray("\x81 pear") << kept;
    }
}

void TestCharsetNames::invalidLeadByteKeepsNextWord()
{
    QFETCH(QByteArray, codec_name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTextCodec *codec = codec_name.isEmpty() ? QTextCodec::codecForLocale()
                                             : text_decoding::codec_for_charset(codec_name);
    QVERIFY(codec);
    QCOMPARE(codec->toUnicode(bytes), expected);
}

QTEST_GUILESS_MAIN(TestCharsetNames)
#include "tst_charset_names.moc"
