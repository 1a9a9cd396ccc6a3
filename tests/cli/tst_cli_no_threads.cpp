// lexmora-cli count with no thread to be had: every helper thread of the
// engine refused through SideWork's switch (LEXMORA_SIDE_WORK_NO_THREADS=1),
// or every thread of the process refused by pthread_create itself, as a
// system at its task limit refuses them (a preloaded library, Linux). The
// same rows on standard output and the same workbook bytes as with threads,
// for a small text, a text past 6 MiB (read in two parts at once) and a
// .docx. Once the large text aborted on the uncaught refusal.

#include "../formats/xls_dump.h"
#include "cli_runner.h"
#include "stats_workspace.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using cli_runner::Result;

struct Count
{
    Result result;
    QByteArray workbook;
    QString workbook_path;
};

enum class Threads { Given, SwitchedOff, RefusedBySystem };

Count count_in(const QString &folder, const QString &document, Threads threads)
{
    cli_runner::Options options;
    options.working_dir = folder;
    if (threads == Threads::SwitchedOff)
        options.environment.insert(QStringLiteral("LEXMORA_SIDE_WORK_NO_THREADS"),
                                   QStringLiteral("1"));
#ifdef LEXMORA_THREADS_REFUSED
    if (threads == Threads::RefusedBySystem) {
        options.environment.insert(QStringLiteral("LD_PRELOAD"),
                                   QStringLiteral(LEXMORA_THREADS_REFUSED));
        // The sanitizers' runtime then no longer comes first.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        options.environment.insert(QStringLiteral("ASAN_OPTIONS"),
                                   asan + QStringLiteral(":verify_asan_link_order=0"));
    }
#endif
    Count count;
    count.result = cli_runner::run_cli({QStringLiteral("count"), document}, options);
    const QStringList books = QDir(folder).entryList({QStringLiteral("*.xls")}, QDir::Files);
    if (books.size() == 1) {
        count.workbook_path = QDir(folder).filePath(books.first());
        QFile file(count.workbook_path);
        if (file.open(QIODevice::ReadOnly))
            count.workbook = file.readAll();
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Threads)

class TestCliNoThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void count_data();
    void count();

private:
    QTemporaryDir m_inputs;
};

void TestCliNoThreads::initTestCase()
{
    qputenv("LEXMORA_RESOURCE_DIR", LEXMORA_SOURCE_DIR);
    QVERIFY(m_inputs.isValid());
    const QStringList forms = StatsWorkspace::shipped_lemma_forms();
    QVERIFY(forms.size() > 50000);
    QRandomGenerator random(36);
    QStringList vocabulary;
    for (int i = 0; i < 12000; ++i)
        vocabulary.append(forms.at(random.bounded(forms.size())));
    const auto sentence = [&](int words) {
        QByteArray line;
        for (int i = 0; i < words; ++i)
            line += vocabulary.at(random.bounded(vocabulary.size())).toUtf8() +
                    (i + 1 < words ? " " : ".\n");
        return line;
    };
    const struct
    {
        const char *name;
        int lines;
    } texts[] = {{"small.txt", 3}, {"large.txt", 90000}, {"paragraphs.txt", 3000}};
    for (const auto &text : texts) {
        QFile file(m_inputs.filePath(QString::fromLatin1(text.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < text.lines; ++i)
            file.write(sentence(12));
    }
    QVERIFY(QFileInfo(m_inputs.filePath(QStringLiteral("large.txt"))).size() > 6 * 1024 * 1024);
    // The paragraphs as a .docx, written by python-docx.
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import docx, sys\n"
                                "d = docx.Document()\n"
                                "for line in open(sys.argv[1], encoding='utf-8'):\n"
                                "    d.add_paragraph(line.rstrip('\\n'))\n"
                                "d.save(sys.argv[2])\n"),
                 m_inputs.filePath(QStringLiteral("paragraphs.txt")),
                 m_inputs.filePath(QStringLiteral("paragraphs.docx"))});
    QVERIFY(maker.waitForFinished(120000) && maker.exitCode() == 0);
}

void TestCliNoThreads::count_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("least_rows");
    QTest::addColumn<Threads>("threads");
    const struct
    {
        const char *name;
        Threads threads;
    } ways[] = {
        {"switched off", Threads::SwitchedOff},
#ifdef LEXMORA_THREADS_REFUSED
        {"refused by the system", Threads::RefusedBySystem},
#endif
    };
    for (const auto &way : ways) {
        QTest::addRow("small .txt, %s", way.name)
            << QStringLiteral("small.txt") << 20 << way.threads;
        QTest::addRow(".txt past 6 MiB, %s", way.name)
            << QStringLiteral("large.txt") << 8000 << way.threads;
        QTest::addRow(".docx, %s", way.name)
            << QStringLiteral("paragraphs.docx") << 5000 << way.threads;
    }
}

void TestCliNoThreads::count()
{
    QFETCH(QString, document);
    QFETCH(int, least_rows);
    QFETCH(Threads, threads);
    Count counts[2];
    QTemporaryDir folders[2];
    for (const int without_threads : {0, 1}) {
        QVERIFY(folders[without_threads].isValid());
        counts[without_threads] =
            count_in(folders[without_threads].path(), m_inputs.filePath(document),
                     without_threads ? threads : Threads::Given);
        const Result &r = counts[without_threads].result;
        QVERIFY2(r.status == 0, r.err.right(2000).constData());
        // The preloaded library did refuse the count's threads.
        QCOMPARE(r.err.contains("threads_refused: a thread was refused"),
                 bool(without_threads) && threads == Threads::RefusedBySystem);
    }
    const Count &without = counts[1];
    const int rows = without.result.out.count('\n');
    QVERIFY2(rows >= least_rows, qPrintable(QString::number(rows)));
    QVERIFY(without.result.out == counts[0].result.out);
    QVERIFY(without.workbook.size() > 1000);
    QVERIFY(without.workbook == counts[0].workbook);
    // An independent reader finds every row on the word sheet.
    const XlsDump dump = dump_xls(without.workbook_path, 1);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet(0).value(QStringLiteral("nrows")).toInt(), rows + 1);
    const QList<QByteArray> last = without.result.out.split('\n').at(rows - 1).split('\t');
    QCOMPARE(dump.cell(0, rows, 1).at(3).toString(), QString::fromUtf8(last.at(2)));
}

QTEST_GUILESS_MAIN(TestCliNoThreads)
#include "tst_cli_no_threads.moc"
