// EPUB books, subtitles and web pages through the document reader: their
// kinds by extension, their text (one line per paragraph or cue line, as
// the generators wrote them), every refusal with its reason, the limits
// before reading, and a count of them equal to the count of their text
// saved as .txt files.

#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QtTest>

namespace {

class RowSink final : public StatisticsSink
{
public:
    void begin() override {}
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }
};

// Word, frequency and the looked-up cells of every row of a count.
QStringList count_rows(const QStringList &paths, QString *error)
{
    QStringList rows;
    RunCallbacks callbacks;
    callbacks.row = [&rows](const ResultRow &r) {
        rows << QStringList{r.frequency, r.word, r.yinbiao, r.mean, r.my_dagang}.join(
            QLatin1Char('|'));
    };
    RowSink sink;
    if (!run_document_statistics(paths, RunFlags(), sink, callbacks, error))
        rows << QStringLiteral("(failed)");
    return rows;
}

bool run_script(const QString &script, const QString &folder)
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/") + script, folder});
    return maker.waitForFinished(300000) && maker.exitStatus() == QProcess::NormalExit &&
           maker.exitCode() == 0;
}

bool make_sparse(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.resize(size);
}

} // namespace

Q_DECLARE_METATYPE(DocumentKind)

class TestMarkupDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void text_is_the_lines_data();
    void text_is_the_lines();
    void refused_data();
    void refused();
    void limits_before_reading();
    void count_equals_saved_text_data();
    void count_equals_saved_text();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
};

void TestMarkupDocuments::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    for (const char *script : {"make_books.py", "make_subtitles.py", "make_pages.py"})
        QVERIFY2(run_script(QLatin1String(script), m_fixtures.path()), script);
}

void TestMarkupDocuments::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<DocumentKind>("kind");
    using K = DocumentKind;
    QTest::newRow("epub") << "novel.epub" << K::Epub;
    QTest::newRow("EPUB in capitals") << "C:/书/NOVEL.EPUB" << K::Epub;
    QTest::newRow("srt") << "film.Srt" << K::SubRip;
    QTest::newRow("vtt") << "film.vtt" << K::WebVtt;
    QTest::newRow("ass") << "film.ASS" << K::Ass;
    QTest::newRow("ssa") << "film.ssa" << K::Ass;
    QTest::newRow("html") << "saved/page.html" << K::Html;
    QTest::newRow("htm") << "page.HTM" << K::Html;
    QTest::newRow("a folder's name is no extension") << "books.epub/notes" << K::None;
    QTest::newRow("xhtml is not a web page here") << "page.xhtml" << K::None;
    QTest::newRow("txt still text") << "film.srt.txt" << K::Text;
}

void TestMarkupDocuments::kinds()
{
    QFETCH(QString, path);
    QFETCH(DocumentKind, kind);
    QCOMPARE(document_kind(path), kind);
    QCOMPARE(document_count_accepts({path}), kind != DocumentKind::None);
}

void TestMarkupDocuments::text_is_the_lines_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"order.epub", "pandoc_epub2.epub", "big.epub", "two_hours.srt", "two_hours.vtt",
          "two_hours.ass", "gbk.srt", "utf16.ass", "pandoc.html", "gbk_meta.html"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Each line ends in a line feed: the last word stays apart from the next
// document's first.
void TestMarkupDocuments::text_is_the_lines()
{
    QFETCH(QString, name);
    const DocumentText document = read_document(fixture(name));
    QCOMPARE(document.refused, QString());
    QFile expected(fixture(name + QStringLiteral(".expected")));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(document.text, QString::fromUtf8(expected.readAll()) + QLatin1Char('\n'));
}

void TestMarkupDocuments::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written under `name` when not empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("no archive") << "text.epub" << QByteArray() << "不是 EPUB 电子书";
    QTest::newRow("another mimetype") << "odt.epub" << QByteArray() << "不是 EPUB 电子书";
    QTest::newRow("encrypted") << "encrypted.epub" << QByteArray() << "加密（DRM）";
    QTest::newRow("leaving the archive") << "leaving.epub" << QByteArray() << "指向电子书之外";
    QTest::newRow("chapter missing") << "missing.epub" << QByteArray() << "文件已损坏";
    QTest::newRow("billion laughs") << "laughs.epub" << QByteArray() << "文件已损坏";
    QTest::newRow("zip bomb") << "bomb.epub" << QByteArray() << "正文超过 256 MB";
    QTest::newRow("SubRip named WebVTT")
        << "renamed.vtt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n")
        << "不是 WebVTT 字幕";
    QTest::newRow("prose named srt")
        << "prose.srt" << QByteArray("Just some text.\n") << "不是 SRT 字幕";
    QTest::newRow("no events") << "styles.ass" << QByteArray("[Script Info]\nTitle: x\n")
                               << "不是 ASS/SSA 字幕";
    QTest::newRow("half a UTF-16 unit")
        << "odd.srt" << QByteArray("\xFF\xFE\x31", 3) << "无法识别字幕";
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    QTest::newRow("nested too deeply") << "deep.html" << deep << "嵌套过深";
    QTest::newRow("not a kind") << "notes.rtf" << QByteArray("{\\rtf1}")
                                << "不是 txt、docx 或 pdf 文档，也不是 epub 电子书";
}

void TestMarkupDocuments::refused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString path = bytes.isEmpty() ? fixture(name) : work.filePath(name);
    if (!bytes.isEmpty())
        QVERIFY(StatsWorkspace::write_file(path, bytes));
    const DocumentText document = read_document(path);
    QCOMPARE(document.text, QString());
    QVERIFY2(document.refused.contains(reason), qPrintable(document.refused));
    QVERIFY2(document.refused.contains(QDir::toNativeSeparators(path)),
             qPrintable(document.refused));
    // A count of it ends with that reason, never counts it as empty.
    QString error;
    QCOMPARE(count_rows({path}, &error), QStringList{QStringLiteral("(failed)")});
    QCOMPARE(error, document.refused);
}

// Subtitles and pages are read whole: their size is checked before a byte
// is read. A book is limited by its text as inflated, not by its pictures.
void TestMarkupDocuments::limits_before_reading()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString film = work.filePath(QStringLiteral("film.srt"));
    const QString page = work.filePath(QStringLiteral("page.html"));
    const QString book = work.filePath(QStringLiteral("book.epub"));
    QVERIFY(make_sparse(film, kMaxDocumentBytes + 1));
    QVERIFY(make_sparse(page, qint64(64) * 1024 * 1024 + 1));
    QVERIFY(make_sparse(book, qint64(1) << 30));
    QVERIFY2(refusal_before_reading(film).contains(QStringLiteral("256 MB")),
             qPrintable(refusal_before_reading(film)));
    QVERIFY2(refusal_before_reading(page).contains(QStringLiteral("64 MB")),
             qPrintable(refusal_before_reading(page)));
    QCOMPARE(refusal_before_reading(book), QString());
    const qint64 limit = qint64(100) * 1024 * 1024;
    QCOMPARE(refusal_of_total({book}, limit), QString());
    QVERIFY(!refusal_of_total({film}, limit).isEmpty());
}

void TestMarkupDocuments::count_equals_saved_text_data()
{
    QTest::addColumn<QStringList>("documents");
    QTest::newRow("a book of 400 chapters") << QStringList{"big.epub"};
    QTest::newRow("two hours of subtitles, three formats")
        << QStringList{"two_hours.srt", "two_hours.ass", "two_hours.vtt"};
    QTest::newRow("a page, a book, subtitles in GBK")
        << QStringList{"big.html", "pandoc_epub2.epub", "gbk.srt"};
}

// The rows of a count of the documents are the rows of a count of their
// texts saved as .txt files, row for row.
void TestMarkupDocuments::count_equals_saved_text()
{
    QFETCH(QStringList, documents);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(
        QStringLiteral("INSERT INTO englishwords VALUES ('chapter', 'ˈtʃæptə', 'n. 章');\n"
                       "INSERT INTO englishwords VALUES ('judy', 'ˈdʒuːdi', 'n. 朱迪');\n")));
    QVERIFY(ws.write_lemma_map("chapters,chapter\nwent,go\n"));
    QVERIFY(ws.write_file(word_lists::stopword_file(), "the\nand"));
    QStringList paths;
    QStringList saved;
    for (const QString &name : documents) {
        paths << fixture(name);
        const DocumentText document = read_document(fixture(name));
        QCOMPARE(document.refused, QString());
        saved << name + QStringLiteral(".txt");
        QVERIFY(StatsWorkspace::write_file(saved.last(), document.text.toUtf8()));
    }
    QString error;
    const QStringList rows = count_rows(paths, &error);
    QCOMPARE(error, QString());
    QVERIFY(rows.size() > 100);
    QCOMPARE(rows, count_rows(saved, &error));
    QCOMPARE(error, QString());
}

QTEST_GUILESS_MAIN(TestMarkupDocuments)
#include "tst_markup_documents.moc"
