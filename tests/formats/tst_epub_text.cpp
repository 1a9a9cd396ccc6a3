#include "formats/epub_text.h"
#include "formats/html_text.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Books come from make_books.py (python3-ebooklib, pandoc, and zipfile for
// the damaged and hostile ones), written afresh for every run; NAME.expected
// beside a book holds its lines.
class EpubTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void readsBooks_data();
    void readsBooks();
    void refusedBooks_data();
    void refusedBooks();
    void textLimitCountsEveryChapter();
    void withoutHtmlModule();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QStringList expected(const QString &name) const;

    QTemporaryDir m_fixtures;
};

Q_DECLARE_METATYPE(epub_text::Failure)

void EpubTextTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_books.py"), m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(300000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

void EpubTextTest::cleanup()
{
    html_text::set_module_folder_for_tests(QString());
}

QStringList EpubTextTest::expected(const QString &name) const
{
    QFile file(fixture(name + QStringLiteral(".expected")));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no expected lines for %1)").arg(name)};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

void EpubTextTest::readsBooks_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("ebooklib: spine order, navigation document in the spine, lists, tables")
        << "order.epub";
    QTest::newRow("ebooklib: no navigation document, the NCX in the spine") << "ncx_in_spine.epub";
    QTest::newRow("pandoc: EPUB 2 with only an NCX") << "pandoc_epub2.epub";
    QTest::newRow("pandoc: EPUB 3") << "pandoc_epub3.epub";
    QTest::newRow("ebooklib: 400 chapters, several MB") << "big.epub";
    QTest::newRow("one chapter") << "plain.epub";
    QTest::newRow("obfuscated font only") << "obfuscated_font.epub";
    QTest::newRow("entities of the XHTML DTD") << "dtd_entities.epub";
    QTest::newRow("tag soup") << "tag_soup.epub";
    QTest::newRow("empty elements in the head") << "self_closing.epub";
    QTest::newRow("chapter in GBK") << "gbk_chapter.epub";
    QTest::newRow("escaped names, folders, image with a stand-in, repeats") << "paths.epub";
}

void EpubTextTest::readsBooks()
{
    QFETCH(QString, book);
    const QStringList want = expected(book);
    epub_text::Failure failure = epub_text::Failure::Damaged;
    const std::optional<QStringList> lines =
        epub_text::read_lines(fixture(book), epub_text::default_max_text_size, &failure);
    QCOMPARE(failure, epub_text::Failure::None);
    QVERIFY(lines);
    QCOMPARE(*lines, want);

    QFile file(fixture(book));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(epub_text::read_lines_from_data(file.readAll()), std::optional<QStringList>(want));
}

void EpubTextTest::refusedBooks_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<epub_text::Failure>("failure");

    using F = epub_text::Failure;
    const qint64 standard = epub_text::default_max_text_size;
    QTest::newRow("a document up the folders") << "leaving.epub" << standard << F::LeavesArchive;
    QTest::newRow("a document by another scheme") << "remote.epub" << standard << F::LeavesArchive;
    QTest::newRow("the package up the folders")
        << "leaving_package.epub" << standard << F::LeavesArchive;
    QTest::newRow("encrypted chapter") << "encrypted.epub" << standard << F::Encrypted;
    QTest::newRow("billion laughs") << "laughs.epub" << standard << F::Damaged;
    QTest::newRow("a wide entity used 20,000 times")
        << "wide_entity.epub" << standard << F::Damaged;
    QTest::newRow("entities in the package") << "entity_package.epub" << standard << F::Damaged;
    QTest::newRow("zip bomb: 300 MB of blanks") << "bomb.epub" << standard << F::TooLarge;
    QTest::newRow("spine document missing") << "missing.epub" << standard << F::Damaged;
    QTest::newRow("spine id not in the manifest") << "unknown_id.epub" << standard << F::Damaged;
    QTest::newRow("package not well-formed") << "broken_package.epub" << standard << F::Damaged;
    QTest::newRow("OpenDocument mimetype") << "odt.epub" << standard << F::NotEpub;
    QTest::newRow("no container") << "no_container.epub" << standard << F::NotEpub;
    QTest::newRow("no archive") << "text.epub" << standard << F::NotEpub;
    QTest::newRow("no file") << "absent.epub" << standard << F::NotEpub;
}

void EpubTextTest::refusedBooks()
{
    QFETCH(QString, book);
    QFETCH(qint64, limit);
    QFETCH(epub_text::Failure, failure);
    epub_text::Failure got = epub_text::Failure::None;
    QCOMPARE(epub_text::read_lines(fixture(book), limit, &got), std::nullopt);
    QCOMPARE(got, failure);
}

// The limit holds for the chapters together, not for each: the big book's
// chapters are each far below it.
void EpubTextTest::textLimitCountsEveryChapter()
{
    const QStringList whole = expected(QStringLiteral("big.epub"));
    qint64 chars = 0;
    for (const QString &line : whole)
        chars += line.size();
    epub_text::Failure failure = epub_text::Failure::None;
    QCOMPARE(epub_text::read_lines(fixture(QStringLiteral("big.epub")), chars / 2, &failure),
             std::nullopt);
    QCOMPARE(failure, epub_text::Failure::TooLarge);
    // Markup and blanks make the documents larger than their text.
    QVERIFY(epub_text::read_lines(fixture(QStringLiteral("big.epub")), chars * 2));
}

// Well-formed chapters need no HTML parser; tag soup is refused with the
// module named as the reason, never read as empty.
void EpubTextTest::withoutHtmlModule()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    html_text::set_module_folder_for_tests(empty.path());
    QString reason;
    QVERIFY(!html_text::load_module(&reason));
    QVERIFY(reason.contains(html_text::module_file_name()));

    QCOMPARE(epub_text::read_lines(fixture(QStringLiteral("order.epub"))),
             std::optional<QStringList>(expected(QStringLiteral("order.epub"))));
    epub_text::Failure failure = epub_text::Failure::None;
    QCOMPARE(epub_text::read_lines(fixture(QStringLiteral("tag_soup.epub")),
                                   epub_text::default_max_text_size, &failure),
             std::nullopt);
    QCOMPARE(failure, epub_text::Failure::NoHtmlModule);
}

QTEST_GUILESS_MAIN(EpubTextTest)
#include "tst_epub_text.moc"
