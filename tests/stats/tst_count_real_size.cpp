// Counts of real size, with the shipped dictionary and lemma map: thousands
// of rows, a lookup batch shared with a second thread, the workbook's strings
// written on a second thread. The rows must reach the workbook as an
// independent reader finds them; a failing save must end the run with the
// disk's reason and leave no file; a stop must leave no workbook and no
// thread behind. With no thread to be had, every count and the dictionary's
// batch give the same rows and bytes as with threads.

#include "../formats/xls_dump.h"
#include "../small_filesystem.h"
#include "common/side_work_testing.h"
#include "stats/dictionary.h"
#include "stats/statistics_run.h"
#include "stats/statistics_workbook.h"
#include "stats_workspace.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

// What a run sent and left behind.
struct Record
{
    QVector<QStringList> rows;
    QVector<QVector<int>> progress;
    bool ok = false;
    QString error;
    QStringList files;   // new files in the working directory
    QByteArray workbook; // the one new workbook's bytes, when there is one
};

// `words` words drawn from `vocabulary` (forms; now and then a prefix of
// one, two run together, or upper case), between ASCII and non-ASCII
// separators.
QByteArray generated_text(const QStringList &vocabulary, int words, quint32 seed)
{
    static const char *const separators[] = {
        " ", " ", " ", ", ", ".\n", "'", "\xC3\xA9 ", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "7"};
    QRandomGenerator random(seed);
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        QByteArray word = vocabulary.at(random.bounded(vocabulary.size())).toUtf8();
        switch (random.bounded(40)) {
        case 0:
            word = word.left(1 + random.bounded(word.size()));
            break;
        case 1:
            word += vocabulary.at(random.bounded(vocabulary.size())).toUtf8();
            break;
        case 2:
            word = word.toUpper();
            break;
        default:
            break;
        }
        text += word;
        text += separators[random.bounded(10)];
    }
    return text;
}

QStringList entries()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs a document count into a statistics workbook. `stop_when` is asked on
// every stop request.
Record run_count(const QString &path, const RunFlags &flags,
                 const std::function<bool(const Record &)> &stop_when = {})
{
    Record record;
    StatisticsWorkbook workbook;
    RunCallbacks callbacks;
    callbacks.progress = [&](int value, int maximum, int stage) {
        record.progress.append({value, maximum, stage});
    };
    callbacks.row = [&](const ResultRow &row) {
        record.rows.append({QString::number(row.line), row.frequency, row.word, row.yinbiao,
                            row.mean, row.collins, row.dagang, row.my_dagang});
    };
    if (stop_when)
        callbacks.stop = [&] { return stop_when(record); };
    const QStringList before = entries();
    record.ok = run_document_statistics({path}, flags, workbook, callbacks, &record.error);
    for (const QString &name : entries()) {
        if (!before.contains(name))
            record.files.append(name);
    }
    if (record.files.size() == 1 && record.files.first().endsWith(QLatin1String(".xls"))) {
        QFile file(record.files.first());
        if (file.open(QIODevice::ReadOnly))
            record.workbook = file.readAll();
    }
    return record;
}

// Threads of this process (Linux); -1 where that cannot be read.
int thread_count()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

} // namespace

class TestCountRealSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void count_reaches_the_workbook_data();
    void count_reaches_the_workbook();
    void listing_past_one_sheet();
    void full_disk();
    void stop_leaves_no_workbook_and_no_thread_data();
    void stop_leaves_no_workbook_and_no_thread();
    void same_without_threads_data();
    void same_without_threads();
    void dictionary_batch_without_threads_data();
    void dictionary_batch_without_threads();

private:
    QString input(const QString &name) const { return m_inputs.filePath(name); }

    QTemporaryDir m_inputs;
    QStringList m_vocabulary;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestCountRealSize::initTestCase()
{
    // The shipped dictionary, its lookup table and the shipped lemma map.
    qputenv("LEXMORA_RESOURCE_DIR", LEXMORA_SOURCE_DIR);
    QVERIFY(QFile::exists(QStringLiteral(LEXMORA_SOURCE_DIR "/data/Qt.lookup.bin")));
    const QStringList forms = StatsWorkspace::shipped_lemma_forms();
    QVERIFY(forms.size() > 50000);
    // A vocabulary of 12,000 forms: about ten thousand rows once counted.
    QStringList vocabulary;
    QRandomGenerator random(15);
    for (int i = 0; i < 12000; ++i)
        vocabulary.append(forms.at(random.bounded(forms.size())));
    const struct
    {
        const char *name;
        int words;
    } texts[] = {{"book.txt", 300000},
                 {"listing.txt", 40000},
                 {"rows.txt", 80000},
                 // Past 6 MiB: read in two parts at once.
                 {"large.txt", 850000}};
    for (const auto &text : texts) {
        QFile file(input(QString::fromLatin1(text.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = generated_text(vocabulary, text.words, quint32(text.words));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    QVERIFY(QFileInfo(input(QStringLiteral("large.txt"))).size() > 6 * 1024 * 1024);
    m_vocabulary = vocabulary;
}

void TestCountRealSize::init()
{
    m_old_cwd = QDir::currentPath();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestCountRealSize::cleanup()
{
    side_work_testing::set_threads_fail(false);
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
}

void TestCountRealSize::count_reaches_the_workbook_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lemmatize");
    QTest::addColumn<int>("frequencies");
    QTest::addColumn<int>("least_rows");
    QTest::addRow("lemmatized count") << QStringLiteral("book.txt") << 1 << 1 << 8000;
    QTest::addRow("words as they stand") << QStringLiteral("book.txt") << 0 << 1 << 9000;
    // Every token a row: the same words again and again.
    QTest::addRow("listing without frequencies")
        << QStringLiteral("listing.txt") << 1 << 0 << 40000;
}

void TestCountRealSize::count_reaches_the_workbook()
{
    QFETCH(QString, file);
    QFETCH(int, lemmatize);
    QFETCH(int, frequencies);
    QFETCH(int, least_rows);
    const RunFlags flags{lemmatize, frequencies};

    const Record worker = run_count(input(file), flags);
    QVERIFY2(worker.ok, qPrintable(worker.error));
    QCOMPARE(worker.files.size(), 1);
    QVERIFY2(worker.rows.size() >= least_rows, qPrintable(QString::number(worker.rows.size())));
    QVERIFY(worker.workbook.size() > 100000);
    // One stage-2 step per row, its first and its closing value.
    const QVector<QVector<int>> counting = [&] {
        QVector<QVector<int>> steps;
        for (const QVector<int> &step : worker.progress) {
            if (step.at(2) == 2)
                steps.append(step);
        }
        return steps;
    }();
    QCOMPARE(counting.size(), worker.rows.size() + 2);
    QCOMPARE(counting.first(), (QVector<int>{1, worker.rows.size(), 2}));
    QCOMPARE(counting.last(), (QVector<int>{worker.rows.size(), worker.rows.size(), 2}));

    // Not two equal empty answers: most words are found in the dictionary,
    // and an independent reader finds the rows in the worker's workbook.
    int found = 0;
    for (const QStringList &row : worker.rows)
        found += row.at(5) == QLatin1String("-");
    QVERIFY2(found > worker.rows.size() / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(found).arg(worker.rows.size())));
    const XlsDump dump = dump_xls(worker.files.first(), 3);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet(0).value(QStringLiteral("nrows")).toInt(), worker.rows.size() + 1);
    const int last = worker.rows.size();
    const QStringList &last_row = worker.rows.last();
    QCOMPARE(dump.cell(0, last, 0).at(3).toString(), last_row.at(1));
    QCOMPARE(dump.cell(0, last, 1).at(3).toString(), last_row.at(2));
    QCOMPARE(dump.cell(0, last, 2).at(3).toString(),
             QStringLiteral("[ ") + last_row.at(3) + QStringLiteral(" ]"));
    QCOMPARE(dump.cell(0, last, 3).at(3).toString(), last_row.at(4));
    QCOMPARE(dump.cell(0, 1, 1).at(3).toString(), worker.rows.first().at(2));
}

// 80,000 tokens listed: more rows than a sheet holds, which once failed the
// save. The word sheets go on on further sheets.
void TestCountRealSize::listing_past_one_sheet()
{
    const RunFlags flags{1, 0};
    const Record worker = run_count(input(QStringLiteral("rows.txt")), flags);
    QVERIFY2(worker.ok, qPrintable(worker.error));
    QCOMPARE(worker.rows.size(), 80000);
    const XlsDump dump = dump_xls(worker.files.first(), 3);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), QStringList({"词频统计", "词频统计2", "词汇分类", "词汇分类2"}));
    QCOMPARE(dump.sheet(1).value(QStringLiteral("nrows")).toInt(), 80000 - 65535 + 1);
    QCOMPARE(dump.cell(1, 80000 - 65535, 1).at(3).toString(), worker.rows.last().at(2));
}

void TestCountRealSize::full_disk()
{
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(QStringLiteral("full_disk"), &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }

    // On the small file system now: the count's folder is full.
    QDir::setCurrent(dir);
    QVERIFY(small_fs::fill_up(dir));
    const QStringList before = entries();
    const RunFlags flags{1, 1};
    const Record worker = run_count(input(QStringLiteral("book.txt")), flags);
    QVERIFY(!worker.ok);
    QVERIFY2(worker.error.contains(small_fs::no_space_text()), qPrintable(worker.error));
    // The reason names the workbook, whose name holds the time of the save.
    QVERIFY2(worker.error.contains(
                 QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d"))),
             qPrintable(worker.error));
    QVERIFY(worker.rows.size() > 8000);
    QCOMPARE(entries(), before);
}

void TestCountRealSize::stop_leaves_no_workbook_and_no_thread_data()
{
    QTest::addColumn<int>("stop_after_rows"); // -1: as soon as the lookups begin
    QTest::addRow("during the lookups") << -1;
    QTest::addRow("after the first row") << 1;
    QTest::addRow("half-way through the rows") << 4000;
    QTest::addRow("before the last row") << 8000;
}

void TestCountRealSize::stop_leaves_no_workbook_and_no_thread()
{
    QFETCH(int, stop_after_rows);
    const auto stop_when = [stop_after_rows](const Record &record) {
        if (stop_after_rows < 0)
            return !record.progress.isEmpty() && record.progress.last().at(2) == 2;
        return record.rows.size() >= stop_after_rows;
    };
    const int threads = thread_count();
    const RunFlags flags{1, 1};
    const Record worker = run_count(input(QStringLiteral("book.txt")), flags, stop_when);
    QVERIFY(!worker.ok);
    QCOMPARE(worker.error, QStringLiteral("stopped"));
    QCOMPARE(worker.rows.size(), qMax(stop_after_rows, 0));
    QCOMPARE(worker.files, QStringList());
    // The run's helper threads have ended (a thread may take a moment to
    // leave the system's list once it has returned).
    if (threads > 0)
        QTRY_COMPARE(thread_count(), threads);
}

void TestCountRealSize::same_without_threads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lemmatize");
    QTest::addColumn<int>("frequencies");
    QTest::addRow("lemmatized count") << QStringLiteral("book.txt") << 1 << 1;
    QTest::addRow("words as they stand") << QStringLiteral("book.txt") << 0 << 1;
    QTest::addRow("listing without frequencies") << QStringLiteral("listing.txt") << 1 << 0;
    QTest::addRow("past 6 MiB") << QStringLiteral("large.txt") << 1 << 1;
}

// Every helper thread of the count refused (the preparation, the two parts
// of a large text, the word decisions, the lookups, the workbook's
// strings): the same rows, progress and workbook bytes as with threads.
void TestCountRealSize::same_without_threads()
{
    QFETCH(QString, file);
    QFETCH(int, lemmatize);
    QFETCH(int, frequencies);
    const RunFlags flags{lemmatize, frequencies};
    const Record with_threads = run_count(input(file), flags);
    QVERIFY2(with_threads.ok, qPrintable(with_threads.error));
    cleanup();
    init();
    side_work_testing::set_threads_fail(true);
    const Record without = run_count(input(file), flags);
    QVERIFY2(without.ok, qPrintable(without.error));
    QVERIFY(without.rows.size() > 5000);
    QCOMPARE(without.rows.size(), with_threads.rows.size());
    for (int i = 0; i < without.rows.size(); ++i) {
        if (without.rows.at(i) != with_threads.rows.at(i))
            QFAIL(qPrintable(QStringLiteral("row %1: %2 != %3")
                                 .arg(i)
                                 .arg(without.rows.at(i).join(QLatin1Char('|')),
                                      with_threads.rows.at(i).join(QLatin1Char('|')))));
    }
    QCOMPARE(without.progress, with_threads.progress);
    QVERIFY(without.workbook.size() > 100000);
    QVERIFY(without.workbook == with_threads.workbook);
    // An independent reader finds the last row in it.
    const XlsDump dump = dump_xls(without.files.first(), 1);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    const int last = qMin(without.rows.size(), 65535);
    QCOMPARE(dump.cell(0, last, 1).at(3).toString(), without.rows.at(last - 1).at(2));
}

void TestCountRealSize::dictionary_batch_without_threads_data()
{
    QTest::addColumn<bool>("threads_fail");
    QTest::addColumn<int>("stop_at_poll"); // 0: never asked to stop
    QTest::addRow("with threads") << false << 0;
    QTest::addRow("no thread") << true << 0;
    // The second half runs on this thread: it must ask `stop` too.
    QTest::addRow("no thread, stopped in the second half") << true << 30;
}

// The shipped dictionary's batch over thousands of words (shared with a
// second thread) gives what one lookup per word gives, also when the
// second half runs here.
void TestCountRealSize::dictionary_batch_without_threads()
{
    QFETCH(bool, threads_fail);
    QFETCH(int, stop_at_poll);
    QStringList words = m_vocabulary;
    words.removeDuplicates();
    QVERIFY(words.size() > 8192);
    const QString path = QStringLiteral(LEXMORA_SOURCE_DIR "/data/Qt.dll");
    QVector<QStringList> expected;
    {
        SmallDictionary one_by_one(path);
        for (const QString &word : words) {
            word_info info;
            QString error;
            QVERIFY2(one_by_one.row_lookup(word, &info, &error), qPrintable(error));
            expected.append({info.word, info.phonetic, info.meaning, info.collins, info.tags});
        }
    }
    side_work_testing::set_threads_fail(threads_fail);
    int polls = 0;
    const StopFn stop = [&] { return stop_at_poll > 0 && ++polls >= stop_at_poll; };
    SmallDictionary batch_dictionary(path);
    QVector<word_info> infos;
    QVector<bool> looked_up;
    QString error;
    const Dictionary::Batch batch =
        batch_dictionary.row_lookup_sorted(words, stop, &infos, &looked_up, &error);
    QCOMPARE(batch, stop_at_poll > 0 ? Dictionary::Batch::Stopped : Dictionary::Batch::Done);
    int found = 0;
    for (int i = 0; i < words.size(); ++i) {
        if (stop_at_poll == 0)
            QVERIFY(looked_up.at(i));
        if (!looked_up.at(i))
            continue;
        const word_info &info = infos.at(i);
        const QStringList fields{info.word, info.phonetic, info.meaning, info.collins, info.tags};
        if (fields != expected.at(i))
            QFAIL(qPrintable(words.at(i)));
        found += info.phonetic != QLatin1String("---");
    }
    // Most words are found, and a stop comes well after the first half.
    QVERIFY2(found > words.size() / (stop_at_poll > 0 ? 3 : 2), qPrintable(QString::number(found)));
}

QTEST_GUILESS_MAIN(TestCountRealSize)
#include "tst_count_real_size.moc"
