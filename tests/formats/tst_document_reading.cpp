#include "formats/docx_text.h"
#include "formats/text_decoding.h"
#include "stats/document_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Fixtures come from tests/fixtures/documents/make_documents.py (python-docx,
// ReportLab, iconv), generated afresh for every run.
class DocumentReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readFile_data();
    void readFile();
    void pdfWordsOfEveryPageInOrder();
    void decodeStrict_data();
    void decodeStrict();
    void docxPartSizeLimit();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }

    QTemporaryDir m_fixtures;
    QString m_oldCurrent;
    std::unique_ptr<QTemporaryDir> m_work;
};

void DocumentReadingTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QString python = qEnvironmentVariable("LEXMORA_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python,
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/documents/make_documents.py"),
                 m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(120000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

void DocumentReadingTest::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
}

void DocumentReadingTest::cleanup()
{
    QDir::setCurrent(m_oldCurrent);
    m_work.reset();
}

void DocumentReadingTest::readFile_data()
{
    QTest::addColumn<QString>("path");   // where the document is put, relative
    QTest::addColumn<QString>("source"); // fixture copied there; empty: nothing
    QTest::addColumn<QString>("expected");

    const QString gbk = QStringLiteral("学习英语单词：apple 苹果，banana 香蕉。\r\n"
                                       "每天坚持阅读英文文章，积累词汇量，提高阅读能力。\r\n"
                                       "second line 第二行结束");
    const QString bom = QStringLiteral("hello world, café 你好\n");
    const QString ascii = QStringLiteral("The quick brown fox\njumps over the lazy dog.\n");

    QTest::addRow("gbk text") << "book.txt"
                              << "gbk.txt" << gbk;
    QTest::addRow("utf-8 with bom") << "bom.txt"
                                    << "bom.txt" << bom;
    QTest::addRow("utf-16 with bom") << "u.txt"
                                     << "utf16.txt" << bom;
    QTest::addRow("ascii") << "a.txt"
                           << "ascii.txt" << ascii;
    QTest::addRow("empty text file") << "e.txt"
                                     << "empty.txt" << QString();
    QTest::addRow("binary text file") << "b.txt"
                                      << "binary.txt" << QString();
    QTest::addRow("gbk cut in a character") << "c.txt"
                                            << "gbk_cut.txt" << QString();
    QTest::addRow("missing text file") << "missing.txt" << QString() << QString();

    QTest::addRow("docx body paragraphs")
        << "p.docx"
        << "paragraphs.docx"
        << QStringLiteral(
               " alpha gamma\tone\ntwo after table 中文 café  see linked here controlled");
    QTest::addRow("docx two paragraphs") << "two.docx"
                                         << "two.docx"
                                         << " alpha beta";
    QTest::addRow("docx cut in half") << "d.docx"
                                      << "damaged.docx" << QString();
    QTest::addRow("docx with broken xml") << "m.docx"
                                          << "malformed.docx" << QString();
    QTest::addRow("zip without document part") << "n.docx"
                                               << "nobody.docx" << QString();
    QTest::addRow("pdf with a user password") << "l.pdf"
                                              << "locked.pdf" << QString();
    QTest::addRow("pdf of garbage") << "g.pdf"
                                    << "damaged.pdf" << QString();

    // Markers are case-sensitive substrings of the whole path, tested in order.
    QTest::addRow("upper-case TXT") << "Notes.TXT"
                                    << "ascii.txt" << QString();
    QTest::addRow("upper-case PDF") << "Paper.PDF"
                                    << "pages.pdf" << QString();
    QTest::addRow("doc is not docx") << "old.doc"
                                     << "two.docx" << QString();
    QTest::addRow("no marker") << "readme"
                               << "ascii.txt" << QString();
    QTest::addRow("txt in a folder name wins") << "my.txt.files/book.pdf"
                                               << "ascii.txt" << ascii;
    QTest::addRow("docx tested before pdf") << "x.docx.pdf"
                                            << "pages.pdf" << QString();
}

void DocumentReadingTest::readFile()
{
    QFETCH(QString, path);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    if (!source.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(fixture(source), path));
    }
    QCOMPARE(read_file(path), expected);
}

void DocumentReadingTest::pdfWordsOfEveryPageInOrder()
{
    const QString text = read_file(fixture(QStringLiteral("pages.pdf")));
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts);
    const QStringList expected = QStringLiteral("pageone alpha words more text endone "
                                                "starttwo beta middle line endtwo "
                                                "startthree gamma final words here")
                                     .split(QLatin1Char(' '));
    QCOMPARE(words, expected);
}

void DocumentReadingTest::decodeStrict_data()
{
    QTest::addColumn<QByteArray>("charset"); // as uchardet names it
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("expected");

    const auto bytes = [](const char *data, int size) { return QByteArray(data, size); };

    QTest::addRow("gb18030") << QByteArray("GB18030") << QByteArray("\xc4\xe3\xba\xc3 ok") << true
                             << QStringLiteral("你好 ok");
    QTest::addRow("gb18030 cut at the end")
        << QByteArray("GB18030") << QByteArray("\xc4\xe3\xba") << false << QString();
    QTest::addRow("gb18030 invalid byte")
        << QByteArray("GB18030") << QByteArray("ok \xff ok") << false << QString();
    QTest::addRow("gb18030 genuine replacement character")
        << QByteArray("GB18030") << QByteArray("a\x84\x31\xa4\x37") << true
        << QStringLiteral("a\uFFFD");
    QTest::addRow("ascii with control-z")
        << QByteArray("ASCII") << QByteArray("a\x1a b") << true << QStringLiteral("a\x1a b");
    QTest::addRow("ascii high byte")
        << QByteArray("ASCII") << QByteArray("ab\x80") << false << QString();
    QTest::addRow("windows-1255 unassigned byte")
        << QByteArray("WINDOWS-1255") << QByteArray("hi\xff") << false << QString();
    QTest::addRow("utf-8 bom dropped")
        << QByteArray("UTF-8") << QByteArray("\xef\xbb\xbfhi") << true << QStringLiteral("hi");
    QTest::addRow("utf-8 cut at the end")
        << QByteArray("UTF-8") << QByteArray("hi\xe4\xbd") << false << QString();
    QTest::addRow("utf-8 genuine replacement character")
        << QByteArray("UTF-8") << QByteArray("\xef\xbf\xbd") << true << QStringLiteral("\uFFFD");
    QTest::addRow("utf-16 little-endian")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0i\0", 6) << true << QStringLiteral("hi");
    QTest::addRow("utf-16 big-endian")
        << QByteArray("UTF-16") << bytes("\xfe\xff\0h\0i", 6) << true << QStringLiteral("hi");
    QTest::addRow("utf-16 odd length")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0i", 5) << false << QString();
    QTest::addRow("utf-16 lone surrogate")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0\0\xd8", 6) << false << QString();
    QTest::addRow("uhc") << QByteArray("UHC") << QByteArray("\xb0\xa1") << true
                         << QStringLiteral("가");
    QTest::addRow("mac cyrillic") << QByteArray("MAC-CYRILLIC") << QByteArray("\x80") << true
                                  << QStringLiteral("А");
    QTest::addRow("shift_jis") << QByteArray("SHIFT_JIS") << QByteArray("\x82\xa0") << true
                               << QStringLiteral("あ");
    QTest::addRow("no codec") << QByteArray("NO-SUCH-CHARSET") << QByteArray("hi") << false
                              << QString();
}

void DocumentReadingTest::decodeStrict()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    QFETCH(QString, expected);

    const std::optional<QString> text =
        text_decoding::decode_strict(bytes, text_decoding::codec_for_charset(charset));
    QCOMPARE(text.has_value(), decodes);
    if (decodes)
        QCOMPARE(*text, expected);
}

void DocumentReadingTest::docxPartSizeLimit()
{
    const QString path = fixture(QStringLiteral("paragraphs.docx"));
    const std::optional<QStringList> whole = docx_text::read_paragraphs(path);
    QVERIFY(whole.has_value());
    QCOMPARE(whole->size(), 6);
    QVERIFY(!docx_text::read_paragraphs(path, 1024).has_value());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(docx_text::read_paragraphs_from_data(file.readAll()), whole);
}

QTEST_GUILESS_MAIN(DocumentReadingTest)
#include "tst_document_reading.moc"
