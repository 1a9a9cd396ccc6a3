#include "detector_charsets.h"
#include "formats/text_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextDecoder>
#include <memory>

namespace {

// glibc's iconv, an encoder and decoder we did not write; empty on failure.
QByteArray iconv(const QByteArray &bytes, const char *from, const char *to)
{
    QProcess process;
    process.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QLatin1String(from),
                                            QStringLiteral("-t"), QLatin1String(to)});
    if (!process.waitForStarted())
        return QByteArray();
    process.write(bytes);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// Every ideograph of Big5 (the characters of CNS 11643's first two planes,
// which EUC-TW writes in two bytes and in four), in lines of 40 between
// English words, repeated to `size` characters at least.
QString big5_ideographs(int size)
{
    QTextCodec *big5 = QTextCodec::codecForName("Big5");
    QString all;
    if (!big5)
        return all;
    for (int lead = 0xA4; lead <= 0xF9; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            const QString c = big5->toUnicode(pair, 2);
            if (c.size() == 1 && c.at(0).unicode() >= 0x4E00 && c.at(0).unicode() <= 0x9FFF)
                all += c;
        }
    }
    QString text;
    for (int line = 0; text.size() < size; ++line) {
        const int at = (line * 40) % all.size();
        text += all.mid(at, 40) + QStringLiteral(" apple %1\n").arg(line);
    }
    return text;
}

} // namespace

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
    void ownCodecsAgreeWithIconv_data();
    void ownCodecsAgreeWithIconv();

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
    QTest::newRow("GBK lead byte before a space")
        << QByteArray("GBK") << QByteArray("\x81 pear") << kept;
    QTest::newRow("GB18030 lead byte before a line feed")
        << QByteArray("GB18030") << QByteArray("\x81\npear") << QStringLiteral("\uFFFD\npear");
    QTest::newRow("GB18030 four-byte start cut short")
        << QByteArray("GB18030") << QByteArray("\x81\x30 pear") << QStringLiteral("\uFFFD0 pear");
    QTest::newRow("EUC-TW lead byte before a space")
        << QByteArray("EUC-TW") << QByteArray("\xA4 pear") << kept;
    // ICU replaces the two bytes one by one.
    QTest::newRow("EUC-TW four-byte start cut short")
        << QByteArray("EUC-TW") << QByteArray("\x8E\xA2 pear")
        << QStringLiteral("\uFFFD\uFFFD pear");
    QTest::newRow("EUC-TW valid pair stays one letter")
        << QByteArray("EUC-TW") << QByteArray("\xDB\xBF pear") << QStringLiteral("\u68A8 pear");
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

void TestCharsetNames::ownCodecsAgreeWithIconv_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes"); // what iconv decodes to the text
    QTest::addColumn<QString>("outside");  // a letter the charset cannot hold

    // Every byte is a character in VISCII, the controls it takes over too.
    QByteArray every_byte(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        every_byte[b] = char(b);
    QTest::addRow("VISCII, every byte")
        << QByteArray("VISCII") << every_byte << QStringLiteral("\u6C49");
    const QByteArray vietnamese =
        QStringLiteral("Tiếng Việt có dấu: Người Việt viết chữ Quốc ngữ hằng ngày.\n")
            .repeated(20000)
            .toUtf8();
    QTest::addRow("VISCII, megabyte of Vietnamese")
        << QByteArray("VISCII") << iconv(vietnamese, "UTF-8", "VISCII") << QStringLiteral("\u20AC");
    QTest::addRow("EUC-TW, every Big5 ideograph, megabytes")
        << QByteArray("EUC-TW") << iconv(big5_ideographs(1 << 20).toUtf8(), "UTF-8", "EUC-TW")
        << QStringLiteral("\u00E9");
}

// The codecs that Qt lacks read what iconv writes, whole and in pieces that
// cut its sequences, and write it back byte for byte.
void TestCharsetNames::ownCodecsAgreeWithIconv()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outside);
    QVERIFY2(!bytes.isEmpty(), "iconv wrote nothing");
    const QByteArray utf8 = iconv(bytes, charset.constData(), "UTF-8");
    // With its size: the QByteArray overload would end the text at its NUL.
    const QString text = QString::fromUtf8(utf8.constData(), utf8.size());
    QVERIFY(!text.isEmpty());
    QTextCodec *codec = text_decoding::codec_for_charset(charset);
    QVERIFY(codec);

    const std::optional<QString> whole = text_decoding::decode_strict(bytes, codec);
    QVERIFY(whole.has_value());
    QVERIFY(*whole == text); // QCOMPARE would print megabytes

    // Pieces of 7 bytes: a four-byte EUC-TW character is cut every way.
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
    QString pieces;
    for (int at = 0; at < bytes.size(); at += 7)
        pieces += decoder->toUnicode(bytes.constData() + at, qMin(7, bytes.size() - at));
    QVERIFY(!decoder->hasFailure());
    QVERIFY(pieces == text);

    QTextCodec::ConverterState state;
    QVERIFY(codec->fromUnicode(text.constData(), text.size(), &state) == bytes);
    QCOMPARE(state.invalidChars, 0);
    QTextCodec::ConverterState outside_state;
    const QString mixed = QStringLiteral("a") + outside + QStringLiteral("b \U0001F350");
    QCOMPARE(codec->fromUnicode(mixed.constData(), mixed.size(), &outside_state),
             QByteArray("a?b ?"));
    QCOMPARE(outside_state.invalidChars, 2);
}

QTEST_GUILESS_MAIN(TestCharsetNames)
#include "tst_charset_names.moc"
