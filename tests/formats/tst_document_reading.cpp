#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"
#include "stats/document_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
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
    void documentKind_data();
    void documentKind();
    void pdfWordsOfEveryPageInOrder();
    void decodeStrict_data();
    void decodeStrict();
    void docxPartSizeLimit();
    void longDocuments_data();
    void longDocuments();
    void utf16WithoutBom_data();
    void utf16WithoutBom();
    void systemCodePageFallback_data();
    void systemCodePageFallback();
    void refusedDocuments_data();
    void refusedDocuments();

private:
    // The path is absolute, so it still points at the fixture after init has changed the current
    // directory.
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }

    QTemporaryDir m_fixtures;
    QString m_oldCurrent;
    // Held by pointer so that init can make a new directory for each row and cleanup can delete
    // it.
    std::unique_ptr<QTemporaryDir> m_work;
};

// Runs once before the tests; if a check fails here, Qt Test runs none of the test functions.
// LEXMORA_PYTHON selects another interpreter, for instance one that has the packages the script
// imports.
void DocumentReadingTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QString python = qEnvironmentVariable("LEXMORA_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    QProcess maker;
    // Forwarding lets the script's own error messages appear in the test output.
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python,
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/documents/make_documents.py"),
                 m_fixtures.path()});
    // This is also false when the interpreter could not be started. The limit is two minutes.
    QVERIFY2(maker.waitForFinished(120000), "fixture script did not finish");
    // Checked before the exit code, which means nothing after a crash.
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
    // Leave the directory before deleting it, since some systems refuse to remove the current
    // directory of a process.
    QDir::setCurrent(m_oldCurrent);
    m_work.reset();
}

void DocumentReadingTest::readFile_data()
{
    QTest::addColumn<QString>("path");   // where the document is put, relative
    QTest::addColumn<QString>("source"); // fixture copied there; empty: nothing
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refused"); // part of read_document's reason; empty: read

    const QString gbk = QStringLiteral("学习英语单词：apple 苹果，banana 香蕉。\r\n"
                                       "每天坚持阅读英文文章，积累词汇量，提高阅读能力。\r\n"
                                       "second line 第二行结束");
    const QString bom = QStringLiteral("hello world, café 你好\n");
    const QString ascii = QStringLiteral("The quick brown fox\njumps over the lazy dog.\n");
    const QString encoding = QStringLiteral("文字编码");
    const QString word = QStringLiteral("无法读取 Word 文档");
    const QString pdf = QStringLiteral("无法读取 PDF 文档");
    const QString kind = QStringLiteral("不是 txt、docx 或 pdf 文档");

    QTest::addRow("gbk text") << "book.txt"
                              << "gbk.txt" << gbk << QString();
    QTest::addRow("utf-8 with bom") << "bom.txt"
                                    << "bom.txt" << bom << QString();
    QTest::addRow("utf-16 with bom") << "u.txt"
                                     << "utf16.txt" << bom << QString();
    // Read as ASCII with NULs before, every letter became a token of its own.
    QTest::addRow("utf-16 le without bom") << "ul.txt"
                                           << "utf16le_nobom.txt" << bom << QString();
    QTest::addRow("utf-16 be without bom") << "ub.txt"
                                           << "utf16be_nobom.txt" << bom << QString();
    QTest::addRow("ascii") << "a.txt"
                           << "ascii.txt" << ascii << QString();
    // An empty file is an empty text, not a failure.
    QTest::addRow("empty text file") << "e.txt"
                                     << "empty.txt" << QString() << QString();
    // Bytes that decode to nothing would pass for an empty text.
    QTest::addRow("binary text file") << "b.txt"
                                      << "binary.txt" << QString() << encoding;
    QTest::addRow("gbk cut in a character") << "c.txt"
                                            << "gbk_cut.txt" << QString() << encoding;
    QTest::addRow("missing text file")
        << "missing.txt" << QString() << QString() << QStringLiteral("不存在");

    QTest::addRow("docx body paragraphs")
        << "p.docx"
        << "paragraphs.docx"
        << QStringLiteral(
               " alpha gamma\tone\ntwo after table 中文 café  see linked here controlled")
        << QString();
    QTest::addRow("docx two paragraphs") << "two.docx"
                                         << "two.docx"
                                         << " alpha beta" << QString();
    QTest::addRow("docx cut in half") << "d.docx"
                                      << "damaged.docx" << QString() << word;
    QTest::addRow("docx with broken xml") << "m.docx"
                                          << "malformed.docx" << QString() << word;
    QTest::addRow("zip without document part") << "n.docx"
                                               << "nobody.docx" << QString() << word;
    QTest::addRow("text named docx") << "t.docx"
                                     << "ascii.txt" << QString() << word;
    QTest::addRow("pdf with a user password") << "l.pdf"
                                              << "locked.pdf" << QString() << pdf;
    QTest::addRow("pdf of garbage") << "g.pdf"
                                    << "damaged.pdf" << QString() << pdf;
    QTest::addRow("text named pdf") << "t.pdf"
                                    << "ascii.txt" << QString() << pdf;

    // The extension decides, in any case; a marker elsewhere in the path
    // does not (see documentKind).
    QTest::addRow("upper-case TXT") << "Notes.TXT"
                                    << "ascii.txt" << ascii << QString();
    QTest::addRow("doc is not docx") << "old.doc"
                                     << "two.docx" << QString() << kind;
    QTest::addRow("no extension") << "readme"
                                  << "ascii.txt" << QString() << kind;
    QTest::addRow("txt in a folder name") << "my.txt.files/book.rtf"
                                          << "ascii.txt" << QString() << kind;
}

void DocumentReadingTest::readFile()
{
    QFETCH(QString, path);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(QString, refused);

    if (!source.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(fixture(source), path));
    }
    QCOMPARE(read_file(path), expected);
    const DocumentText document = read_document(path);
    QCOMPARE(document.text, expected);
    if (refused.isEmpty()) {
        QVERIFY2(document.refused.isEmpty(), qPrintable(document.refused));
    } else {
        // The reason names the file as the system shows paths.
        QVERIFY2(document.refused.contains(refused) &&
                     document.refused.contains(QDir::toNativeSeparators(path)),
                 qPrintable(document.refused));
    }
    QVERIFY(!document.read_failed);
}

void DocumentReadingTest::documentKind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind"); // a DocumentKind

    QTest::addRow("txt") << "a/b.txt" << int(DocumentKind::Text);
    QTest::addRow("upper-case TXT") << "C:/Lessons/LESSON.TXT" << int(DocumentKind::Text);
    QTest::addRow("mixed-case docx") << "Report.DocX" << int(DocumentKind::Word);
    QTest::addRow("upper-case PDF") << "Paper.PDF" << int(DocumentKind::Pdf);
    QTest::addRow("txt in a folder name") << "C:/my.txt.files/book.pdf" << int(DocumentKind::Pdf);
    QTest::addRow("last extension wins") << "x.docx.pdf" << int(DocumentKind::Pdf);
    QTest::addRow("txt before another extension") << "notes.txt.bak" << int(DocumentKind::None);
    QTest::addRow("doc") << "old.doc" << int(DocumentKind::None);
    QTest::addRow("no extension") << "readme" << int(DocumentKind::None);
    QTest::addRow("extension-like folder") << "C:/dir.pdf/notes" << int(DocumentKind::None);
    QTest::addRow("Windows separators") << "C:\\my.pdf.files\\book.txt" << int(DocumentKind::Text);
}

void DocumentReadingTest::documentKind()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(int(document_kind(path)), kind);
}

void DocumentReadingTest::pdfWordsOfEveryPageInOrder()
{
    const QString text = read_file(fixture(QStringLiteral("pages.pdf")));
    QFile file(fixture(QStringLiteral("pages.pdf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reading from memory must give the same text as reading by path. Comparing optionals also
    // fails the test if the reader returns nothing.
    QCOMPARE(pdf_text::read_text_from_data(file.readAll()), std::optional<QString>(text));
    // Everything except lower-case letters separates words, so spacing, line breaks and page
    // breaks do not matter. A capital would split a word too, so the words in the PDF must stay
    // lower-case.
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts);
    // The first and last words of the pages differ, so a lost, repeated or swapped page changes
    // the list.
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

    // UTF-16 samples contain NUL bytes, where QByteArray(const char *) would stop, so their length
    // is given explicitly.
    const auto bytes = [](const char *data, int size) { return QByteArray(data, size); };

    QTest::addRow("gb18030") << QByteArray("GB18030") << QByteArray("\xc4\xe3\xba\xc3 ok") << true
                             << QStringLiteral("你好 ok");
    // The last byte, 0xBA, opens a two-byte character whose second byte is absent.
    QTest::addRow("gb18030 cut at the end")
        << QByteArray("GB18030") << QByteArray("\xc4\xe3\xba") << false << QString();
    QTest::addRow("gb18030 invalid byte")
        << QByteArray("GB18030") << QByteArray("ok \xff ok") << false << QString();
    // The bytes 84 31 A4 37 are the GB18030 code of U+FFFD itself. Finding that character in the
    // output is therefore no proof of a decoding error.
    QTest::addRow("gb18030 genuine replacement character")
        << QByteArray("GB18030") << QByteArray("a\x84\x31\xa4\x37") << true
        << QStringLiteral("a\uFFFD");
    // Control-Z, 0x1A, is a valid ASCII byte and must neither fail the decoding nor end the text.
    QTest::addRow("ascii with control-z")
        << QByteArray("ASCII") << QByteArray("a\x1a b") << true << QStringLiteral("a\x1a b");
    QTest::addRow("ascii high byte")
        << QByteArray("ASCII") << QByteArray("ab\x80") << false << QString();
    QTest::addRow("windows-1255 unassigned byte")
        << QByteArray("WINDOWS-1255") << QByteArray("hi\xff") << false << QString();
    QTest::addRow("utf-8 bom dropped")
        << QByteArray("UTF-8") << QByteArray("\xef\xbb\xbfhi") << true << QStringLiteral("hi");
    // E4 BD are the first two of the three bytes of a character.
    QTest::addRow("utf-8 cut at the end")
        << QByteArray("UTF-8") << QByteArray("hi\xe4\xbd") << false << QString();
    QTest::addRow("utf-8 genuine replacement character")
        << QByteArray("UTF-8") << QByteArray("\xef\xbf\xbd") << true << QStringLiteral("\uFFFD");
    // The charset name gives no byte order; the mark FF FE or FE FF decides it and is then
    // dropped.
    QTest::addRow("utf-16 little-endian")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0i\0", 6) << true << QStringLiteral("hi");
    QTest::addRow("utf-16 big-endian")
        << QByteArray("UTF-16") << bytes("\xfe\xff\0h\0i", 6) << true << QStringLiteral("hi");
    // After the mark and one whole unit, a single byte is left over.
    QTest::addRow("utf-16 odd length")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0i", 5) << false << QString();
    // The last unit is 0xD800, a high surrogate with no low surrogate after it.
    QTest::addRow("utf-16 lone surrogate")
        << QByteArray("UTF-16") << bytes("\xff\xfeh\0\0\xd8", 6) << false << QString();
    QTest::addRow("uhc") << QByteArray("UHC") << QByteArray("\xb0\xa1") << true
                         << QStringLiteral("가");
    // The expected letter is the Cyrillic U+0410, which only looks like a Latin A.
    QTest::addRow("mac cyrillic") << QByteArray("MAC-CYRILLIC") << QByteArray("\x80") << true
                                  << QStringLiteral("А");
    QTest::addRow("shift_jis") << QByteArray("SHIFT_JIS") << QByteArray("\x82\xa0") << true
                               << QStringLiteral("あ");
    // An unknown charset must give nothing, even though the bytes are plain ASCII.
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
    // A mismatch leaves the function here, so the text below is dereferenced only when there is
    // one.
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
    // A limit of 1,024 bytes refuses the document that was just read in full; a shortened list of
    // paragraphs would fail the test.
    QVERIFY(!docx_text::read_paragraphs(path, 1024).has_value());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(docx_text::read_paragraphs_from_data(file.readAll()), whole);
}

void DocumentReadingTest::longDocuments_data()
{
    QTest::addColumn<QString>("name"); // fixture, and name + ".expected" its text in UTF-8
    QTest::addColumn<int>("minimum");  // bytes the text must reach, so the case is real

    // Main parts past 16 KiB used to stop at byte 16,384 and read as empty.
    QTest::addRow("docx of 300 paragraphs") << "many.docx" << 20000;
    QTest::addRow("docx over 1 MB") << "big.docx" << 1000000;
    QTest::addRow("utf-16 text of several MB") << "utf16le_big.txt" << 3000000;
}

// Compares a long fixture with the text that the script stored beside it, to catch reading that
// stops partway.
void DocumentReadingTest::longDocuments()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFile expected_file(fixture(name + QStringLiteral(".expected")));
    QVERIFY(expected_file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(expected_file.readAll());
    QVERIFY(expected.size() >= minimum);
    // This is the size on disk, so a DOCX has to reach the minimum even in its compressed form.
    QVERIFY(QFileInfo(fixture(name)).size() >= minimum);
    const QString text = read_file(fixture(name));
    QCOMPARE(text.size(), expected.size());
    // The sizes are compared first because they give a readable failure; QVERIFY keeps megabytes
    // of text out of the message.
    QVERIFY(text == expected);
}

void DocumentReadingTest::utf16WithoutBom_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset"); // detect_utf16_without_bom's verdict
    QTest::addColumn<QString>("expected");   // decode_detected's text; null: nothing
    QTest::addColumn<bool>("checkText");     // false: left to the detector, not checked

    const QString mixed = QStringLiteral("hello world, café 你好\n");
    auto encode = [](const char *codec, const QString &text) {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QString copy = text;
        return QTextCodec::codecForName(codec)->fromUnicode(copy.constData(), copy.size(), &state);
    };
    QTest::addRow("little-endian")
        << encode("UTF-16LE", mixed) << QByteArray("UTF-16LE") << mixed << true;
    QTest::addRow("big-endian") << encode("UTF-16BE", mixed) << QByteArray("UTF-16BE") << mixed
                                << true;
    // Chinese with a few spaces and digits: one unit in eight is Latin.
    const QString chinese = QStringLiteral("学习英语 2024 每天阅读英文文章积累词汇量");
    QTest::addRow("mostly chinese")
        << encode("UTF-16LE", chinese) << QByteArray("UTF-16LE") << chinese << true;
    // Strict decoding still applies: a lone surrogate refuses the whole file.
    QTest::addRow("lone surrogate")
        << QByteArray("h\0i\0\x01\xd8 \0", 8) << QByteArray("UTF-16LE") << QString() << true;
    QTest::addRow("odd length") << QByteArray("h\0i\0!", 5) << QByteArray() << QString() << false;
    QTest::addRow("ascii") << QByteArray("plain words") << QByteArray()
                           << QStringLiteral("plain words") << true;
    QTest::addRow("utf-32 is not utf-16")
        << encode("UTF-32LE", QStringLiteral("abcd")) << QByteArray() << QString() << false;
    // NULs on both sides alike, as in binary data.
    QTest::addRow("binary") << QByteArray("\0\0ab\0\0cd\x01\0\0\x02", 12) << QByteArray()
                            << QString() << false;
    // A stray NUL in 8-bit text is no UTF-16: the text is kept, the NUL in it.
    QTest::addRow("one NUL in 16 bytes of ASCII")
        << QByteArray("apple banana\0 ch", 16) << QByteArray()
        << QString::fromLatin1("apple banana\0 ch", 16) << true;
    QTest::addRow("one NUL in 16 bytes of UTF-8")
        << QByteArray("caf\xC3\xA9 au lait\0 ok", 16) << QByteArray()
        << QString::fromUtf8("caf\xC3\xA9 au lait\0 ok", 16) << true;
    QTest::addRow("NUL padding") << QByteArray("hello world\0\0\0\0\0", 16) << QByteArray()
                                 << QString::fromLatin1("hello world\0\0\0\0\0", 16) << true;
    QTest::addRow("one NUL in 16 bytes of GBK")
        << QByteArray("\xC4\xE3\xBA\xC3 apple\0 \xCA\xC0\xBD\xE7", 16) << QByteArray() << QString()
        << false;
    QTest::addRow("two letters in UTF-16LE")
        << QByteArray("h\0i\0", 4) << QByteArray("UTF-16LE") << QStringLiteral("hi") << true;
    // Curly apostrophe U+2019: its two bytes are ASCII in UTF-16.
    QTest::addRow("english with a curly apostrophe, UTF-16LE")
        << encode("UTF-16LE", QStringLiteral("it\u2019s time to go home\r\n"))
        << QByteArray("UTF-16LE") << QStringLiteral("it\u2019s time to go home\r\n") << true;
}

void DocumentReadingTest::utf16WithoutBom()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, expected);
    QFETCH(bool, checkText);
    QCOMPARE(text_decoding::detect_utf16_without_bom(bytes), charset);
    if (!checkText)
        return;
    const std::optional<QString> text = text_decoding::decode_detected(bytes);
    // A null expected text means that decoding must be refused; an empty but non-null one would
    // mean success with no text.
    QCOMPARE(text.has_value(), !expected.isNull());
    if (text)
        QCOMPARE(*text, expected);
}

void DocumentReadingTest::systemCodePageFallback_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Short GBK texts (iconv) that the detector calls UTF-8 or nothing.
    QTest::addRow("called utf-8, chinese then latin")
        << "gbk_short0.txt" << QStringLiteral("苹果apple");
    QTest::addRow("called utf-8, chinese only") << "gbk_short1.txt" << QStringLiteral("英语单词");
    QTest::addRow("nothing detected") << "gbk_short2.txt" << QStringLiteral("我的大纲词汇");
    QTest::addRow("nothing detected, latin first")
        << "gbk_short3.txt" << QStringLiteral("hello 世界");
}

// Reads the same bytes under two locale codecs: with GBK the text must appear, with UTF-8 the file
// must give nothing.
void DocumentReadingTest::systemCodePageFallback()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QTextCodec *const previous = QTextCodec::codecForLocale();
    QFile file(fixture(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The detector's own verdict does not decode (or there is none).
    const std::optional<QString> detected = text_decoding::decode_strict(
        bytes, text_decoding::codec_for_charset(text_decoding::detect_charset(bytes)));
    // Makes sure that the row really depends on the fallback; if the detected charset decoded the
    // bytes, the locale would not matter.
    QVERIFY2(!detected, text_decoding::detect_charset(bytes).constData());

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    const QString on_chinese_system = read_file(fixture(name));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString on_utf8_system = read_file(fixture(name));
    // The locale codec is global to the process. It is restored before the comparisons, because a
    // failing QCOMPARE returns at once and would leave it changed for later tests.
    QTextCodec::setCodecForLocale(previous);
    QCOMPARE(on_chinese_system, text);
    QCOMPARE(on_utf8_system, QString());
}

void DocumentReadingTest::refusedDocuments_data()
{
    QTest::addColumn<QString>("kind"); // what is put at the path
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // part of the refusal

    // Sparse files: a gibibyte that takes no room on the disk.
    QTest::addRow("1 GiB text") << "sparse"
                                << "huge.txt"
                                << "256 MB";
    QTest::addRow("1 GiB pdf") << "sparse"
                               << "huge.pdf"
                               << "256 MB";
    QTest::addRow("text just over the limit") << "over"
                                              << "over.txt"
                                              << "256 MB";
    // Past what is ever read, even from the bytes.
    QTest::addRow("5 GiB text") << "sparse5"
                                << "vast.txt"
                                << "4000 MB";
    // The first half of a real PDF, as a download cut short leaves it.
    QTest::addRow("truncated pdf") << "truncated"
                                   << "cut.pdf"
                                   << "无法读取 PDF 文档";
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero") << "zero"
                                       << "zero.txt"
                                       << "不是普通文件";
    QTest::addRow("fifo") << "fifo"
                          << "pipe.txt"
                          << "不是普通文件";
    QTest::addRow("fifo named docx") << "fifo"
                                     << "pipe.docx"
                                     << "不是普通文件";
#endif
    QTest::addRow("folder") << "folder"
                            << "dir.txt"
                            << "不是普通文件";
}

void DocumentReadingTest::refusedDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, reason);

    if (kind.startsWith(QLatin1String("sparse")) || kind == QLatin1String("over")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("%PDF-1.4 words ") > 0);
        QVERIFY(file.resize(kind == QLatin1String("over")      ? kMaxDocumentBytes + 1
                            : kind == QLatin1String("sparse5") ? qint64(5) << 30
                                                               : qint64(1) << 30));
    } else if (kind == QLatin1String("truncated")) {
        QFile whole(fixture(QStringLiteral("pages.pdf")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QVERIFY(bytes.size() > 1000);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(bytes.left(bytes.size() / 2)) > 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("fifo")) {
        QProcess mkfifo;
        mkfifo.start(QStringLiteral("mkfifo"), {path});
        QVERIFY(mkfifo.waitForFinished());
        QCOMPARE(mkfifo.exitCode(), 0);
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    const DocumentText document = read_document(path);
    QCOMPARE(document.text, QString());
    QVERIFY2(document.refused.contains(reason), qPrintable(document.refused));
    QVERIFY2(document.refused.contains(path), qPrintable(document.refused));
}

// The tests need only a QCoreApplication, so they run without a display. The moc file is included
// after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(DocumentReadingTest)
#include "tst_document_reading.moc"
