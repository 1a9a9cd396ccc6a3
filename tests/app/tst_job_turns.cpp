// Jobs of different tabs started one after another: a new job waits for the
// running one without holding up the window, then starts; what the earlier
// job sends still arrives; a new count replaces a running count at once;
// closing the window stops everything and shows nothing more.

#include "app/mainwindow.h"
#include "audio/mp3_thread.h"
#include "audio_fixtures.h"
#include "corpus/movie_thread.h"
#include "stats/run_thread.h"
#include "stats/statistics_sink_factory.h"

#include <QAtomicInt>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace fixtures;

namespace {

// Holds a count before its first row until the test opens it or the run is
// asked to stop; gives up by itself after a while, so that a window that
// waits for it on the GUI thread fails the test instead of hanging it.
struct Gate
{
    QSemaphore open;
    QAtomicInt held;
    QAtomicInt stopped;
};

class HeldSink final : public StatisticsSink
{
public:
    explicit HeldSink(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate)), m_inner(make_statistics_sink())
    {
    }
    void begin() override
    {
        m_gate->held.storeRelease(1);
        for (int waited = 0; waited < 15000; waited += 10) {
            if (QThread::currentThread()->isInterruptionRequested()) {
                m_gate->stopped.storeRelease(1);
                break;
            }
            if (m_gate->open.tryAcquire(1, 10))
                break;
        }
        m_inner->begin();
    }
    void expect_rows(int rows) override { m_inner->expect_rows(rows); }
    void add_row(const ResultRow &row) override { m_inner->add_row(row); }
    bool finish(const QVector<ResultRow> &rows, QString *error) override
    {
        return m_inner->finish(rows, error);
    }

private:
    std::shared_ptr<Gate> m_gate;
    std::unique_ptr<StatisticsSink> m_inner;
};

class FailingSaveSink final : public StatisticsSink
{
public:
    void begin() override {}
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *error) override
    {
        *error = QStringLiteral("disk full");
        return false;
    }
};

class JobWindow : public MainWindow
{
public:
    QStringList messages;
    QString chosen_workbook;
    QStringList chosen_pair;
    QStringList chosen_documents;
    std::shared_ptr<Gate> hold_next_count;
    bool failing_save = false;

    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    QString MP3openfile() override { return chosen_workbook; }
    QStringList openfile(QWidget *) override { return chosen_documents; }
    QStringList open_some_files() override { return chosen_pair; }
    std::unique_ptr<RunThread> make_run_thread(const QStringList &paths, const QString &text,
                                               int thread_id) override
    {
        RunThread::SinkFactory sink;
        if (std::shared_ptr<Gate> gate = std::move(hold_next_count))
            sink = [gate] { return std::make_unique<HeldSink>(gate); };
        else if (failing_save)
            sink = [] { return std::make_unique<FailingSaveSink>(); };
        if (thread_id == 3)
            return std::make_unique<RunThread>(text, thread_id, sink);
        return std::make_unique<RunThread>(paths, thread_id, sink);
    }
};

const QString kDownloadDone = QStringLiteral("提示|下载完成，请点击合并.");
const QString kCompileDone = QStringLiteral("提示|保存完成，请到软件目录查看合成的音频文件.");
const QString kCompareDone = QStringLiteral("温馨提示|保存成功，快去软件所在目录看看吧！");

QStringList column(const QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *item = table->item(r, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

int files(const QString &pattern, const QString &folder = QStringLiteral("."))
{
    return QDir(folder).entryList({pattern}, QDir::Files).size();
}

void count_text(JobWindow &w, const QString &text)
{
    if (w.in_mode_action != 1)
        w.cp_in_action->trigger();
    w.textEdit->setPlainText(text);
    w.btn_wordcount->click();
}

void download(JobWindow &w, const QString &workbook, const QString &interval)
{
    w.textEdit_dl_interval->setPlainText(interval);
    w.chosen_workbook = QDir::current().absoluteFilePath(workbook);
    w.btn_get_mp3->click();
}

// Seconds of audio in every file of the folder, decoded by ffmpeg.
double folder_seconds(const QString &folder)
{
    double seconds = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        seconds += decode(folder + QLatin1Char('/') + name, 22050, 1).size() / 22050.0;
    return seconds;
}

double compiled_seconds()
{
    const QStringList made = QDir().entryList({QStringLiteral("合成单词*.mp3")}, QDir::Files);
    if (made.size() != 1)
        return -1;
    return probe(made.first())
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

bool write_text(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Posted ahead of everything already queued, as a user's click on the close
// box is handled while the window is busy with a long queue.
class Closer final : public QObject
{
public:
    explicit Closer(QWidget *window) : m_window(window) {}
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_window->close();
        return true;
    }

private:
    QWidget *m_window;
};

} // namespace

class TestJobTurns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void second_job_waits_its_turn_data();
    void second_job_waits_its_turn();
    void new_count_replaces_the_count_before_data();
    void new_count_replaces_the_count_before();
    void closing_shows_nothing_more();

private:
    QTemporaryDir m_resources;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
    std::unique_ptr<VoiceServer> m_server;
};

void TestJobTurns::initTestCase()
{
    QVERIFY(m_resources.isValid());
    QVERIFY(QDir(m_resources.path()).mkpath(QStringLiteral("data")));
    const QString data = m_resources.path() + QStringLiteral("/data");
    QVERIFY(write_text(data + QStringLiteral("/lemma.en.r2a.csv"),
                       "after_word,real_word\ncats,cat\nwent,go\n"));
    QVERIFY(run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sqlite3,sys\n"
                                "db=sqlite3.connect(sys.argv[1])\n"
                                "db.execute('create table englishwords(word text, phonetic "
                                "text, meaning text)')\n"
                                "db.executemany('insert into englishwords values(?,?,?)',"
                                "[('cat','kæt','n. 猫'),('dog','dɒg','n. 狗')])\n"
                                "db.commit()\n"),
                 data + QStringLiteral("/Qt.dll")}));
    qputenv("LEXMORA_RESOURCE_DIR", m_resources.path().toUtf8());
    qputenv("LEXMORA_CORPUS_CONTACT", "contact");
    m_server = std::make_unique<VoiceServer>();
    QVERIFY(m_server->port() > 0);
    QVERIFY(make_word_mp3(QStringLiteral("word"), m_server->default_voice()));
    qputenv("LEXMORA_VOICE_URL", m_server->url().toUtf8());
}

void TestJobTurns::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
}

void TestJobTurns::cleanup()
{
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
}

void TestJobTurns::second_job_waits_its_turn_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("download, then count") << "download"
                                          << "count";
    QTest::addRow("download, then compile") << "download"
                                            << "compile";
    QTest::addRow("download, then download") << "download"
                                             << "download";
    QTest::addRow("count, then compile") << "count"
                                         << "compile";
    QTest::addRow("count, then download") << "count"
                                          << "download";
    QTest::addRow("count, then search") << "count"
                                        << "search";
    QTest::addRow("count, then comparison") << "count"
                                            << "comparison";
}

// The second press comes back while the first job runs; the second job
// starts once the first has ended, and both show all they report.
void TestJobTurns::second_job_waits_its_turn()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(write_sheet(QStringLiteral("pair.xls"), QStringLiteral("[['a'], ['b']]")));
    QVERIFY(write_sheet(QStringLiteral("two.xls"), QStringLiteral("[['x'], ['y']]")));
    if (second == QLatin1String("compile")) {
        QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
        QVERIFY(make_word_mp3(QStringLiteral("apple"), QStringLiteral("mp3/00000apple.mp3")));
    }
    QVERIFY(write_text(QStringLiteral("words.txt"), "went home"));
    QVERIFY(QDir().mkpath(QStringLiteral("电影字幕语料")));
    QVERIFY(write_text(QStringLiteral("电影字幕语料/a.ass"),
                       "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,we go home now\r\n"));
    QVERIFY(write_text(QStringLiteral("a.txt"), "pear kiwi"));
    QVERIFY(write_text(QStringLiteral("b.txt"), "kiwi banana"));

    JobWindow w;
    auto gate = std::make_shared<Gate>();
    if (first == QLatin1String("count")) {
        w.hold_next_count = gate;
        count_text(w, QStringLiteral("cat cats dog"));
        QTRY_VERIFY_WITH_TIMEOUT(gate->held.loadAcquire() == 1, 30000);
    } else {
        download(w, QStringLiteral("pair.xls"), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(w.tableWidget_3->rowCount(), 2, 30000); // a, then the wait
    }
    const QPointer<QThread> first_job = w.thread.get();
    QVERIFY(first_job && first_job->isRunning());

    if (second == QLatin1String("count")) {
        count_text(w, QStringLiteral("dog"));
    } else if (second == QLatin1String("download")) {
        download(w, QStringLiteral("two.xls"), QStringLiteral("0"));
    } else if (second == QLatin1String("compile")) {
        w.btn_comb_mp3->click();
    } else if (second == QLatin1String("search")) {
        w.textEdit_2->setPlainText(QStringLiteral("1"));
        w.pushButton_search->click();
    } else {
        w.chosen_pair = QStringList{QDir::current().absoluteFilePath(QStringLiteral("a.txt")),
                                    QDir::current().absoluteFilePath(QStringLiteral("b.txt"))};
        w.pushButton_duibi_txt->click();
    }
    const QPointer<QThread> second_job = w.thread.get();
    QVERIFY(second_job && second_job != first_job);
    // Back from the press with the first job still at work: the second waits.
    QVERIFY(first_job && first_job->isRunning());
    QVERIFY(!second_job->isRunning() && !second_job->isFinished());
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    QTRY_VERIFY(ticks >= 3); // the window answers meanwhile
    QVERIFY(first_job && first_job->isRunning());
    QVERIFY(!second_job->isRunning() && !second_job->isFinished());

    gate->open.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 60000);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());
    w.flush_movie_text_now();

    QStringList expected_messages;
    if (first == QLatin1String("count")) {
        QCOMPARE(column(w.tableWidget, 1), (QStringList{"cat", "dog", ""}));
    } else if (second == QLatin1String("download")) {
        // The second download cut the table: only its own rows are there.
        QCOMPARE(column(w.tableWidget_3, 1), (QStringList{"x", "y", ""}));
        QCOMPARE(files(QStringLiteral("*"), QStringLiteral("mp3")), 2);
        expected_messages << kDownloadDone;
    } else {
        QCOMPARE(column(w.tableWidget_3, 1), (QStringList{"a", "b", ""}));
        QCOMPARE(column(w.tableWidget_3, 0), (QStringList{"0", "1", ""}));
        QCOMPARE(files(QStringLiteral("*"), QStringLiteral("mp3")), 2);
        expected_messages << kDownloadDone;
    }

    if (second == QLatin1String("count")) {
        QCOMPARE(column(w.tableWidget, 1), (QStringList{"dog", ""}));
        QCOMPARE(files(QStringLiteral("单词统计结果*.xls")), 1);
    } else if (second == QLatin1String("download")) {
        QCOMPARE(column(w.tableWidget_3, 1), (QStringList{"x", "y", ""}));
        expected_messages << kDownloadDone;
    } else if (second == QLatin1String("compile")) {
        // Every word of the finished folder, each followed by its 1 s pause.
        const double expected = folder_seconds(QStringLiteral("mp3")) +
                                files(QStringLiteral("*"), QStringLiteral("mp3"));
        const double seconds = compiled_seconds();
        QVERIFY2(std::abs(seconds - expected) < 0.1,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(seconds).arg(expected)));
        expected_messages << kCompileDone;
    } else if (second == QLatin1String("search")) {
        const QString pane = w.textEdit_3->toPlainText();
        QVERIFY2(pane.startsWith(QStringLiteral("你已设置每个单词导出1个例句")), qPrintable(pane));
        QCOMPARE(pane.count(QString(66, QLatin1Char('$'))), 2); // the completion banner
    } else if (second == QLatin1String("comparison")) {
        QCOMPARE(files(QStringLiteral("单词文件对比结果*.xls")), 1);
        expected_messages << kCompareDone;
    }
    if (first == QLatin1String("count"))
        QCOMPARE(files(QStringLiteral("单词统计结果*.xls")), 1);
    QCOMPARE(w.messages, expected_messages);
}

void TestJobTurns::new_count_replaces_the_count_before_data()
{
    QTest::addColumn<bool>("behind_download");
    QTest::addRow("running count") << false;
    QTest::addRow("count waiting behind a download") << true;
}

// A running count is asked to stop and the new one starts at once; a count
// that still waits never starts. Only the new count's rows and workbook
// remain; other jobs run to their end.
void TestJobTurns::new_count_replaces_the_count_before()
{
    QFETCH(bool, behind_download);
    QVERIFY(write_sheet(QStringLiteral("pair.xls"), QStringLiteral("[['a'], ['b']]")));
    JobWindow w;
    auto gate = std::make_shared<Gate>();
    if (behind_download) {
        download(w, QStringLiteral("pair.xls"), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(w.tableWidget_3->rowCount(), 2, 30000);
    }
    w.hold_next_count = gate;
    count_text(w, QStringLiteral("cat cats dog"));
    const QPointer<QThread> replaced = w.thread.get();
    if (!behind_download)
        QTRY_VERIFY_WITH_TIMEOUT(gate->held.loadAcquire() == 1, 30000);

    count_text(w, QStringLiteral("dog"));
    const QPointer<QThread> replacing = w.thread.get();
    if (behind_download) {
        QVERIFY(!replaced); // never started, gone
        QVERIFY(!replacing->isRunning() && !replacing->isFinished());
    } else {
        QVERIFY(replacing->isRunning() || replacing->isFinished());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 60000);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());

    QCOMPARE(gate->stopped.loadAcquire(), behind_download ? 0 : 1);
    QCOMPARE(column(w.tableWidget, 1), (QStringList{"dog", ""}));
    QCOMPARE(files(QStringLiteral("单词统计结果*.xls")), 1);
    if (behind_download) {
        QCOMPARE(column(w.tableWidget_3, 1), (QStringList{"a", "b", ""}));
        QCOMPARE(w.messages, QStringList{kDownloadDone});
    } else {
        QCOMPARE(w.messages, QStringList());
    }
}

// Closing the window while a count's rows and its failure box are still
// queued: the program's event loop ends without showing any of them.
void TestJobTurns::closing_shows_nothing_more()
{
    QVERIFY(write_text(QStringLiteral("book.txt"), QByteArray("cat dog cats ").repeated(2000)));
    auto w = std::make_unique<JobWindow>();
    w->failing_save = true;
    w->cipintongji_action->trigger(); // a document's every token is a row
    w->chosen_documents = QStringList{QDir::current().absoluteFilePath(QStringLiteral("book.txt"))};
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->btn_wordcount->click();
    // The whole run is queued behind the window, its failure included.
    QVERIFY(w->thread->wait(60000));
    const int rows = w->tableWidget->rowCount();
    QCOMPARE(rows, 1); // none shown yet

    Closer closer(w.get());
    QCoreApplication::postEvent(&closer, new QEvent(QEvent::User), Qt::HighEventPriority);
    bool loop_ended_by_closing = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
        loop_ended_by_closing = false;
        QCoreApplication::quit();
    });
    watchdog.start(60000);
    QCoreApplication::exec();
    QVERIFY(loop_ended_by_closing);
    QCOMPARE(w->messages, QStringList());
    QCOMPARE(w->tableWidget->rowCount(), rows);
    w.reset();
}

QTEST_MAIN(TestJobTurns)
#include "tst_job_turns.moc"
