// A count hands its rows to the workbook's own thread (SinkWorker) and shares
// a long lookup batch with a second thread. On thousands of rows, with the
// shipped dictionary and lemma map, that must give exactly what the serial
// run gives: the rows, the progress values, the workbook byte for byte; a
// failing save must end the run with the same reason and leave no file; a
// stop must leave no workbook and no thread behind.

#include "../formats/xls_dump.h"
#include "../small_filesystem.h"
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

// Runs a document count into a statistics workbook whose rows go to a
// worker thread or not. `stop_when` is asked on every stop request.
Record run_count(const QString &path, const RunFlags &flags, bool on_worker,
                 const std::function<bool(const Record &)> &stop_when = {})
{
    Record record;
    StatisticsWorkbook workbook;
    workbook.set_rows_on_worker(on_worker);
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

// Removes what a run left, so the next run starts from the same folder.
void remove_files(const Record &record)
{
    for (const QString &name : record.files)
        QFile::remove(name);
}

// The first difference between two runs, or an empty text.
QString difference(const Record &serial, const Record &worker)
{
    if (serial.ok != worker.ok)
        return QStringLiteral("ok %1 against %2").arg(serial.ok).arg(worker.ok);
    if (serial.error != worker.error)
        return QStringLiteral("error \"%1\" against \"%2\"").arg(serial.error, worker.error);
    if (serial.rows.size() != worker.rows.size())
        return QStringLiteral("%1 rows against %2").arg(serial.rows.size()).arg(worker.rows.size());
    for (int i = 0; i < serial.rows.size(); ++i) {
        if (serial.rows.at(i) != worker.rows.at(i))
            return QStringLiteral("row %1: %2 against %3")
                .arg(i)
                .arg(serial.rows.at(i).join(QLatin1Char('|')),
                     worker.rows.at(i).join(QLatin1Char('|')));
    }
    if (serial.progress != worker.progress)
        return QStringLiteral("the progress values differ (%1 against %2 calls)")
            .arg(serial.progress.size())
            .arg(worker.progress.size());
    if (serial.files.size() != worker.files.size())
        return QStringLiteral("files %1 against %2")
            .arg(serial.files.join(QLatin1Char(',')), worker.files.join(QLatin1Char(',')));
    if (serial.workbook != worker.workbook)
        return QStringLiteral("the workbooks differ (%1 bytes against %2)")
            .arg(serial.workbook.size())
            .arg(worker.workbook.size());
    return {};
}

// Threads of this process (Linux); -1 where that cannot be read.
int thread_count()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

} // namespace

class TestCountOverlap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void worker_gives_the_serial_count_data();
    void worker_gives_the_serial_count();
    void listing_past_one_sheet_on_the_worker();
    void full_disk_on_the_worker();
    void stop_leaves_no_workbook_and_no_thread_data();
    void stop_leaves_no_workbook_and_no_thread();

private:
    QString input(const QString &name) const { return m_inputs.filePath(name); }

    QTemporaryDir m_inputs;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestCountOverlap::initTestCase()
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
    } texts[] = {{"book.txt", 300000}, {"listing.txt", 40000}, {"rows.txt", 80000}};
    for (const auto &text : texts) {
        QFile file(input(QString::fromLatin1(text.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = generated_text(vocabulary, text.words, quint32(text.words));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
}

void TestCountOverlap::init()
{
    m_old_cwd = QDir::currentPath();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestCountOverlap::cleanup()
{
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
}

void TestCountOverlap::worker_gives_the_serial_count_data()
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

void TestCountOverlap::worker_gives_the_serial_count()
{
    QFETCH(QString, file);
    QFETCH(int, lemmatize);
    QFETCH(int, frequencies);
    QFETCH(int, least_rows);
    const RunFlags flags{lemmatize, frequencies};

    const Record serial = run_count(input(file), flags, false);
    QVERIFY2(serial.ok, qPrintable(serial.error));
    remove_files(serial);
    const Record worker = run_count(input(file), flags, true);
    QVERIFY2(worker.ok, qPrintable(worker.error));
    QCOMPARE(difference(serial, worker), QString());
    QVERIFY2(worker.rows.size() >= least_rows, qPrintable(QString::number(worker.rows.size())));
    QVERIFY(worker.workbook.size() > 100000);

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
// save. The word sheets go on on the worker as on the run's thread: the
// same rows, the same bytes. (A save that fails on the worker is the full
// disk below.)
void TestCountOverlap::listing_past_one_sheet_on_the_worker()
{
    const RunFlags flags{1, 0};
    const Record serial = run_count(input(QStringLiteral("rows.txt")), flags, false);
    QVERIFY2(serial.ok, qPrintable(serial.error));
    remove_files(serial);
    const Record worker = run_count(input(QStringLiteral("rows.txt")), flags, true);
    QVERIFY2(worker.ok, qPrintable(worker.error));
    QCOMPARE(difference(serial, worker), QString());
    QCOMPARE(worker.rows.size(), 80000);
    const XlsDump dump = dump_xls(worker.files.first(), 3);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(), QStringList({"词频统计", "词频统计2", "词汇分类", "词汇分类2"}));
    QCOMPARE(dump.sheet(1).value(QStringLiteral("nrows")).toInt(), 80000 - 65535 + 1);
    QCOMPARE(dump.cell(1, 80000 - 65535, 1).at(3).toString(), worker.rows.last().at(2));
}

void TestCountOverlap::full_disk_on_the_worker()
{
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status =
            small_fs::run_on_small_fs(QStringLiteral("full_disk_on_the_worker"), &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }

    // On the small file system now: the count's folder is full.
    QDir::setCurrent(dir);
    QVERIFY(small_fs::fill_up(dir));
    const QStringList before = entries();
    const RunFlags flags{1, 1};
    const Record serial = run_count(input(QStringLiteral("book.txt")), flags, false);
    const Record worker = run_count(input(QStringLiteral("book.txt")), flags, true);
    QVERIFY(!worker.ok);
    QVERIFY2(worker.error.contains(small_fs::no_space_text()), qPrintable(worker.error));
    QVERIFY(worker.rows.size() > 8000);
    QCOMPARE(entries(), before);
    // The reason names the workbook, whose name holds the time of the save.
    const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d"));
    Record serial_named = serial;
    serial_named.error.replace(time, QStringLiteral("TIME"));
    Record worker_named = worker;
    worker_named.error.replace(time, QStringLiteral("TIME"));
    QCOMPARE(difference(serial_named, worker_named), QString());
}

void TestCountOverlap::stop_leaves_no_workbook_and_no_thread_data()
{
    QTest::addColumn<int>("stop_after_rows"); // -1: as soon as the lookups begin
    QTest::addRow("during the lookups") << -1;
    QTest::addRow("after the first row") << 1;
    QTest::addRow("half-way through the rows") << 4000;
    QTest::addRow("before the last row") << 8000;
}

void TestCountOverlap::stop_leaves_no_workbook_and_no_thread()
{
    QFETCH(int, stop_after_rows);
    const auto stop_when = [stop_after_rows](const Record &record) {
        if (stop_after_rows < 0)
            return !record.progress.isEmpty() && record.progress.last().at(2) == 2;
        return record.rows.size() >= stop_after_rows;
    };
    const int threads = thread_count();
    const RunFlags flags{1, 1};
    const Record serial = run_count(input(QStringLiteral("book.txt")), flags, false, stop_when);
    const Record worker = run_count(input(QStringLiteral("book.txt")), flags, true, stop_when);
    QVERIFY(!worker.ok);
    QCOMPARE(worker.error, QStringLiteral("stopped"));
    QCOMPARE(worker.rows.size(), qMax(stop_after_rows, 0));
    QCOMPARE(worker.files, QStringList());
    QCOMPARE(difference(serial, worker), QString());
    // The worker's thread has ended (a thread may take a moment to leave
    // the system's list once it has returned).
    if (threads > 0)
        QTRY_COMPARE(thread_count(), threads);
}

QTEST_GUILESS_MAIN(TestCountOverlap)
#include "tst_count_overlap.moc"
