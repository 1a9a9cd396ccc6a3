// EPUB books, subtitles and web pages in every verb of lexmora-cli that
// reads documents, as a user runs it: a separate process in a fresh working
// folder with the shipped dictionary. Each verb gives for them what it gives
// for their text saved as .txt files; `text` gives the lines the generators
// wrote (python3-ebooklib, pandoc, FFmpeg: tests/formats/make_*.py).

#include "../formats/xls_dump.h"
#include "cli_runner.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

using cli_runner::Result;

Result run_in(const QString &folder, const QStringList &args)
{
    cli_runner::Options options;
    options.working_dir = folder;
    return cli_runner::run_cli(args, options);
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a verb prints that depends on when it ran: the names of what it
// wrote, stamped with the time.
QByteArray without_stamps(QByteArray out)
{
    static const QRegularExpression stamp(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d"));
    return QString::fromUtf8(out).replace(stamp, QStringLiteral("STAMP")).toUtf8();
}

// The cells of a comparison workbook below its header row, which names the
// two files.
QStringList comparison_cells(const QString &folder)
{
    const QStringList books =
        QDir(folder).entryList({QStringLiteral("单词文件对比结果*.xls")}, QDir::Files);
    if (books.size() != 1)
        return {QStringLiteral("(%1 workbooks)").arg(books.size())};
    const XlsDump dump = dump_xls(QDir(folder).filePath(books.first()));
    if (!dump.error.isEmpty())
        return {dump.error};
    return dump.cell_lines(0).filter(QRegularExpression(QStringLiteral("^[1-9]")));
}

} // namespace

class TestCliDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void verbs_data();
    void verbs();
    void compare_documents();

private:
    // A fresh folder holding `documents`, or (saved) their texts as .txt
    // files; the names to give the verb.
    QStringList prepare(const QTemporaryDir &folder, const QStringList &documents, bool saved);

    QTemporaryDir m_fixtures;
};

void TestCliDocuments::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    for (const char *script : {"make_books.py", "make_subtitles.py", "make_pages.py"}) {
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/") + QLatin1String(script),
                     m_fixtures.path()});
        QVERIFY2(maker.waitForFinished(300000) && maker.exitCode() == 0, script);
    }
}

QStringList TestCliDocuments::prepare(const QTemporaryDir &folder, const QStringList &documents,
                                      bool saved)
{
    QStringList names;
    for (const QString &name : documents) {
        const QString source = m_fixtures.filePath(name);
        if (!saved) {
            if (!QFile::copy(source, folder.filePath(name)))
                return {};
            names << name;
            continue;
        }
        const Result r = run_in(folder.path(), {QStringLiteral("text"), source});
        QFile text(folder.filePath(name + QStringLiteral(".txt")));
        if (r.status != 0 || !text.open(QIODevice::WriteOnly) || text.write(r.out) != r.out.size())
            return {};
        names << name + QStringLiteral(".txt");
    }
    return names;
}

void TestCliDocuments::text_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"big.epub", "pandoc_epub3.epub", "two_hours.vtt", "utf16_nobom.ssa",
                             "big5.srt", "big.html"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestCliDocuments::text()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Result r = run_in(folder.path(), {QStringLiteral("text"), m_fixtures.filePath(name)});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(r.out, file_bytes(m_fixtures.filePath(name + QStringLiteral(".expected"))) + '\n');
}

void TestCliDocuments::verbs_data()
{
    QTest::addColumn<QStringList>("verb");
    QTest::addColumn<QStringList>("documents");
    const QStringList count{"count"};
    // A row per token: small documents, or the listing alone takes minutes
    // under the sanitizers.
    const QStringList listing{"count", "--no-lemmatize", "--no-frequency"};
    const QStringList profile{"profile", "--known", "top:1000"};
    const QStringList deck{"deck", "--known", "top:1000", "--limit", "300"};
    const QStringList mixed{"big.html", "two_hours.srt", "pandoc_epub2.epub"};
    const QList<QPair<QStringList, QStringList>> rows{
        {count, {"big.epub"}},
        {count, {"two_hours.ass"}},
        {count, mixed},
        {listing, {"pandoc_epub3.epub", "gbk.srt", "utf16.ass"}},
        {profile, {"big.epub"}},
        {profile, mixed},
        {deck, {"two_hours.vtt", "pandoc_epub2.epub"}},
    };
    for (const auto &row : rows)
        QTest::addRow("%s: %s", qPrintable(row.first.join(QLatin1Char(' '))),
                      qPrintable(row.second.join(QLatin1Char(' '))))
            << row.first << row.second;
}

// The lines a verb prints for the documents are the lines it prints for
// their saved texts.
void TestCliDocuments::verbs()
{
    QFETCH(QStringList, verb);
    QFETCH(QStringList, documents);
    QByteArray outputs[2];
    for (const bool saved : {false, true}) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList names = prepare(folder, documents, saved);
        QCOMPARE(names.size(), documents.size());
        const Result r = run_in(folder.path(), verb + names);
        QVERIFY2(r.status == 0, r.err.constData());
        outputs[saved] = without_stamps(r.out);
    }
    QVERIFY(outputs[0].count('\n') > 100);
    QCOMPARE(outputs[0], outputs[1]);
}

void TestCliDocuments::compare_documents()
{
    QStringList cells[2];
    for (const bool saved : {false, true}) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList names =
            prepare(folder, {QStringLiteral("big.epub"), QStringLiteral("two_hours.vtt")}, saved);
        QCOMPARE(names.size(), 2);
        const Result r =
            run_in(folder.path(),
                   QStringList{QStringLiteral("compare"), QStringLiteral("--docs")} + names);
        QVERIFY2(r.status == 0, r.err.constData());
        cells[saved] = comparison_cells(folder.path());
    }
    QVERIFY2(cells[0].size() > 1000, qPrintable(cells[0].join(QLatin1Char(' ')).left(300)));
    QCOMPARE(cells[0], cells[1]);
}

QTEST_GUILESS_MAIN(TestCliDocuments)
#include "tst_cli_documents.moc"
