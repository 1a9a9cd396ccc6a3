// A whole statistics count: the per-word loop, both modes, failures, and
// RunThread's signals.

#include "common/settings.h"
#include "stats/dictionary.h"
#include "stats/run_thread.h"
#include "stats/statistics_run.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"
#include "text_read_fault.h"

#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records every callback and sink call in one event list, so that tests see
// the order in which they happened.
struct Recorder
{
    // One string per call: "progress value maximum stage", "row n", "add n", "finish count" or
    // "begin". Tests compare the whole list, so an extra, missing or swapped call shows up.
    QStringList events;
    QVector<ResultRow> rows;
    // The list handed to the sink at the end, kept apart from the rows sent one at a time so that
    // tests can compare the two.
    QVector<ResultRow> finished;
    QString shown;
    // Tells a call with an empty text from no call at all, which `shown` alone cannot.
    bool shown_called = false;
    // What RecordingSink::finish returns; false plays a workbook that cannot be saved.
    bool finish_result = true;

    // The callbacks capture `this`, so the recorder must stay alive and in place until the run has
    // ended.
    RunCallbacks callbacks()
    {
        RunCallbacks cb;
        cb.progress = [this](int v, int m, int s) {
            events.append(QStringLiteral("progress %1 %2 %3").arg(v).arg(m).arg(s));
        };
        cb.row = [this](const ResultRow &row) {
            events.append(QStringLiteral("row %1").arg(row.line));
            rows.append(row);
        };
        // Leaves no event, so tests of the event order do not see the text; they check `shown` and
        // `shown_called` instead.
        cb.text_show = [this](const QString &text) {
            shown = text;
            shown_called = true;
        };
        return cb;
    }

    QStringList progress(int stage) const
    {
        return events.filter(QRegularExpression(QStringLiteral("^progress .* %1$").arg(stage)));
    }
};

// Keeps nothing itself. RunThread gets its sinks from a factory and owns them, so whatever a test
// wants to read afterwards has to live in the Recorder.
class RecordingSink final : public StatisticsSink
{
public:
    explicit RecordingSink(Recorder &recorder) : m_recorder(recorder) {}
    void begin() override { m_recorder.events.append(QStringLiteral("begin")); }
    void add_row(const ResultRow &row) override
    {
        m_recorder.events.append(QStringLiteral("add %1").arg(row.line));
    }
    bool finish(const QVector<ResultRow> &rows, QString *error) override
    {
        m_recorder.events.append(QStringLiteral("finish %1").arg(rows.size()));
        m_recorder.finished = rows;
        if (!m_recorder.finish_result)
            *error = QStringLiteral("disk full");
        return m_recorder.finish_result;
    }

private:
    Recorder &m_recorder;
};

// Flattens a row into strings in the order in which words_signal passes its arguments, so that one
// QCOMPARE covers all eight columns.
QStringList row_fields(const ResultRow &r)
{
    return {QString::number(r.line),
            r.frequency,
            r.word,
            r.yinbiao,
            r.mean,
            r.collins,
            r.dagang,
            r.my_dagang};
}

// Gives "cat:2" for a row, enough to check the choice, order and count of words without their
// dictionary columns.
QStringList words_of(const QVector<ResultRow> &rows)
{
    QStringList words;
    for (const ResultRow &r : rows)
        words.append(r.word + QLatin1Char(':') + r.frequency);
    return words;
}

// Only "cat" and "dog" are known; words such as "owl" or "ending" in the tests take the path for
// words that are not found.
const QString kSmallDict =
    QStringLiteral("INSERT INTO englishwords VALUES ('cat', 'kæt', 'n. 猫');\n"
                   "INSERT INTO englishwords VALUES ('dog', 'dɒg', 'n. 狗');\n");

} // namespace

class TestStatisticsRun : public QObject
{
    Q_OBJECT

private slots:
    void per_word_loop_order_and_progress_data();
    void per_word_loop_order_and_progress();
    void rows_and_syllabus_flags();
    void document_mode_data();
    void document_mode();
    void pasted_text_always_counts();
    void large_dictionary_for_the_whole_run();
    void failures_end_the_run_data();
    void failures_end_the_run();
    void undecodable_word_list_does_not_stop_the_count();
    void run_thread_signals();
    void run_thread_failure_logs_error();
    void run_thread_destructor_waits();
    void run_thread_other_ids_do_nothing();
    void stop_request_ends_the_run_data();
    void stop_request_ends_the_run();
    void token_and_lemma_loops_stop();
    void run_thread_interrupted_sends_nothing_more();
    void run_thread_survives_allocation_failure_data();
    void run_thread_survives_allocation_failure();
    void stop_during_lookups_sends_nothing_more();
    void failed_lookup_ends_at_the_row_it_would_one_by_one();
    void refused_document_ends_the_count_data();
    void refused_document_ends_the_count();
    void documents_too_large_together_data();
    void documents_too_large_together();
    void text_past_the_whole_limit_is_counted_from_its_bytes();
    void unreadable_document_ends_the_count_data();
    void unreadable_document_ends_the_count();
};

void TestStatisticsRun::per_word_loop_order_and_progress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Four tokens give the maximum of stage 1, three distinct words that of stage 2. Stage 2
    // starts at 1 and rises after each row, so the third row reports 4 of 3 and the closing call
    // brings it back to 3. Each row is sent before the sink gets it.
    QTest::addRow("three words") << QStringLiteral("cat dog cat owl")
                                 << QStringList{
                                        "progress 0 4 1", "progress 1 3 2", "begin",
                                        "row 0",          "add 0",          "progress 2 3 2",
                                        "row 1",          "add 1",          "progress 3 3 2",
                                        "row 2",          "add 2",          "progress 4 3 2",
                                        "progress 3 3 2", "finish 3"};
    // A count without words still begins and finishes (writes) the workbook.
    QTest::addRow("no words") << QStringLiteral("1 2 3 !")
                              << QStringList{"progress 1 0 2", "begin", "progress 0 0 2",
                                             "finish 0"};
}

void TestStatisticsRun::per_word_loop_order_and_progress()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    QVERIFY2(run_text_statistics(text, RunFlags{}, sink, rec.callbacks(), &error),
             qPrintable(error));
    QCOMPARE(rec.events, expected);
    // What goes to the workbook must be as many rows as were shown.
    QCOMPARE(rec.finished.size(), rec.rows.size());
}

void TestStatisticsRun::rows_and_syllabus_flags()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    // Case is folded and "cats" becomes "cat", so "cat" counts 2 and comes first although "Dog"
    // opens the text.
    const QString text = QStringLiteral("Dog cats CAT owl");

    // Without the syllabus file every row says 否, and the count does not create it.
    QVERIFY(run_text_statistics(text, RunFlags{}, sink, rec.callbacks(), &error));
    QCOMPARE(rec.rows.size(), 3);
    QCOMPARE(row_fields(rec.rows.at(0)),
             (QStringList{"0", "2", "cat", "kæt", "n. 猫", "-", "-", "否"}));
    for (const ResultRow &row : qAsConst(rec.rows))
        QCOMPARE(row.my_dagang, QStringLiteral("否"));
    // Has to be checked before the file is written below, since the first run must not have
    // created it.
    QVERIFY(!QFile::exists(word_lists::my_dagang_file()));

    // Entries match as written: "Owl" is not "owl".
    QVERIFY(ws.write_file(word_lists::my_dagang_file(), "dog,Owl cat"));
    // A fresh recorder, as the first one still holds the rows of the run without the syllabus.
    Recorder again;
    RecordingSink sink2(again);
    QVERIFY(run_text_statistics(text, RunFlags{}, sink2, again.callbacks(), &error));
    QStringList flags;
    for (const ResultRow &row : qAsConst(again.rows))
        flags.append(row.word + QLatin1Char('=') + row.my_dagang);
    QCOMPARE(flags, (QStringList{"cat=是我的大纲词汇", "dog=是我的大纲词汇", "owl=否"}));
    QCOMPARE(again.finished.size(), 3);
    QCOMPARE(row_fields(again.finished.at(2)), row_fields(again.rows.at(2)));
}

void TestStatisticsRun::document_mode_data()
{
    QTest::addColumn<int>("huanyuan");
    QTest::addColumn<int>("cipintongji");
    QTest::addColumn<QStringList>("expected");
    // Texts "the cats end" + "start cats a dog": the join makes "endstart".
    QTest::addRow("counted and lemmatized")
        << 1 << 1 << QStringList{"cat:2", "endstart:1", "dog:1"};
    // "cats" stands once in each text, so it counts 2 under its own form. "the" is a stop word
    // here and "a" is dropped as well.
    QTest::addRow("counted, not lemmatized")
        << 0 << 1 << QStringList{"cats:2", "endstart:1", "dog:1"};
    // Listing: every token, lemmatized anyway, stop words and "a" kept.
    QTest::addRow("frequencies off")
        << 0 << 0 << QStringList{"the:1", "cat:1", "endstart:1", "cat:1", "a:1", "dog:1"};
}

void TestStatisticsRun::document_mode()
{
    QFETCH(int, huanyuan);
    QFETCH(int, cipintongji);
    QFETCH(QStringList, expected);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    QVERIFY(ws.write_file(word_lists::stopword_file(), "the"));
    QVERIFY(ws.write_file(QStringLiteral("one.txt"), "the cats end"));
    QVERIFY(ws.write_file(QStringLiteral("two.txt"), "start cats a dog"));
    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    QVERIFY2(run_document_statistics({"one.txt", "two.txt"}, RunFlags{huanyuan, cipintongji}, sink,
                                     rec.callbacks(), &error),
             qPrintable(error));
    QVERIFY(rec.shown_called);
    QCOMPARE(rec.shown, QStringLiteral("the cats endstart cats a dog"));
    QCOMPARE(words_of(rec.rows), expected);

    // Nobody showing the text: the same rows.
    Recorder unshown;
    RecordingSink unshown_sink(unshown);
    RunCallbacks callbacks = unshown.callbacks();
    callbacks.text_show = nullptr;
    QVERIFY2(run_document_statistics({"one.txt", "two.txt"}, RunFlags{huanyuan, cipintongji},
                                     unshown_sink, callbacks, &error),
             qPrintable(error));
    QCOMPARE(unshown.events, rec.events);
    QVERIFY(!unshown.shown_called);
}

void TestStatisticsRun::pasted_text_always_counts()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    // The second flag is off, which for documents means a plain listing of the tokens. Pasted text
    // must ignore it: "dog" appears once with 2, not twice with 1.
    QVERIFY(run_text_statistics(QStringLiteral("dog cat dog"), RunFlags{1, 0}, sink,
                                rec.callbacks(), &error));
    QCOMPARE(words_of(rec.rows), (QStringList{"dog:2", "cat:1"}));
    QVERIFY(!rec.shown_called); // the text is already in the pane
}

void TestStatisticsRun::large_dictionary_for_the_whole_run()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    // Stored as "Dog" but looked up as "dog": the row must be found despite the case and show the
    // word as counted, not as stored.
    QVERIFY(ws.make_big_dict(
        QStringLiteral("INSERT INTO stardict (word, phonetic, translation, collins, tag) "
                       "VALUES ('Dog', 'dɔːg', 'n. 狗', 4, 'zk');\n")));
    QVERIFY(ws.write_file(word_lists::stopword_file(), "the"));
    QVERIFY(ws.write_file(word_lists::my_dagang_file(), "dog"));
    // Taken after the fixtures are written and before the run, so any difference later comes from
    // the count itself.
    const QStringList files_before = QDir().entryList(QDir::Files, QDir::Name);
    // The names alone would not reveal a file rewritten in place, so the contents are compared
    // too.
    QHash<QString, QByteArray> bytes_before;
    for (const QString &f : files_before)
        bytes_before.insert(f, StatsWorkspace::read_bytes(f));

    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    QVERIFY2(run_text_statistics(QStringLiteral("dog dog cat"), RunFlags{}, sink, rec.callbacks(),
                                 &error),
             qPrintable(error));
    QCOMPARE(rec.rows.size(), 2);
    QCOMPARE(row_fields(rec.rows.at(0)),
             (QStringList{"0", "2", "dog", "dɔːg", "n. 狗", "4", "中考", "是我的大纲词汇"}));
    // The built-in dictionary has "cat" but is not asked.
    QCOMPARE(row_fields(rec.rows.at(1)),
             (QStringList{"1", "1", "cat", "---", "--", "---", "---", "否"}));

    // Nothing the user owns was written or added.
    QCOMPARE(QDir().entryList(QDir::Files, QDir::Name), files_before);
    for (const QString &f : files_before)
        QCOMPARE(StatsWorkspace::read_bytes(f), bytes_before.value(f));
}

void TestStatisticsRun::failures_end_the_run_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QStringList>("expected");
    // The text "cat cat dog" has 3 tokens and 2 words. The bad file shows up only at the lookups,
    // when lemmatizing and begin() are already done, hence these three events and no row.
    QTest::addRow("large dictionary is no database")
        << "garbage" << QStringList{"progress 0 3 1", "progress 1 2 2", "begin"};
    // "cat" is absent, "dog" is found in a table too narrow to read: the
    // first row stays sent, nothing is finished.
    QTest::addRow("failure after a row")
        << "narrow" << QStringList{"progress 0 3 1", "progress 1 2 2", "begin",
                                   "row 0",          "add 0",          "progress 2 2 2"};
    // No event at all: the missing map must be noticed before the first progress call and before
    // the sink begins.
    QTest::addRow("lemma map missing") << "no-lemmas" << QStringList{};
    // Everything up to the closing progress call has been sent by the time saving fails, so only
    // the return value and the error tell this run from a good one.
    QTest::addRow("workbook cannot be saved")
        << "finish" << QStringList{"progress 0 3 1", "progress 1 2 2", "begin",   "row 0",
                                   "add 0",          "progress 2 2 2", "row 1",   "add 1",
                                   "progress 3 2 2", "progress 2 2 2", "finish 2"};
}

void TestStatisticsRun::failures_end_the_run()
{
    QFETCH(QString, case_name);
    QFETCH(QStringList, expected);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    // Leaving the file out is the failure under test in the "no-lemmas" case.
    if (case_name != QLatin1String("no-lemmas"))
        QVERIFY(ws.write_lemma_map(""));
    if (case_name == QLatin1String("garbage"))
        QVERIFY(ws.write_file(QStringLiteral("big_data.rsf"), "not a database at all"));
    // The table has no translation, collins or tag column. Looking up "cat" finds no record and
    // passes; "dog" has one, and reading it fails.
    if (case_name == QLatin1String("narrow"))
        QVERIFY(StatsWorkspace::make_sqlite(
            QStringLiteral("big_data.rsf"),
            QStringLiteral("CREATE TABLE stardict (id, word COLLATE NOCASE, sw, phonetic);"
                           "INSERT INTO stardict VALUES (1, 'dog', '', 'p');")));
    Recorder rec;
    rec.finish_result = case_name != QLatin1String("finish");
    RecordingSink sink(rec);
    QString error;
    QVERIFY(!run_text_statistics(QStringLiteral("cat cat dog"), RunFlags{}, sink, rec.callbacks(),
                                 &error));
    // Only the presence of a reason is checked here, as its wording differs from case to case.
    QVERIFY(!error.isEmpty());
    QCOMPARE(rec.events, expected);
}

void TestStatisticsRun::undecodable_word_list_does_not_stop_the_count()
{
    GbkLocale gbk;
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    // The byte FF starts no GBK character. The words on both sides of it must still work as stop
    // words, which leaves "dog" and "emu".
    QVERIFY(ws.write_file(word_lists::stopword_file(), "cat \xFF\xFF owl"));
    // 81 begins a two-byte GBK character, but a space cannot be its second byte. "dog" after it
    // must still be recognized as an entry.
    QVERIFY(ws.write_file(word_lists::my_dagang_file(), "\x81 dog"));
    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    const bool ok = run_text_statistics(QStringLiteral("cat dog owl emu"), RunFlags{}, sink,
                                        rec.callbacks(), &error);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(words_of(rec.rows), (QStringList{"dog:1", "emu:1"}));
    QCOMPARE(rec.rows.at(0).my_dagang, QStringLiteral("是我的大纲词汇"));
}

void TestStatisticsRun::run_thread_signals()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "dog cats end"));
    QVERIFY(ws.write_file(QStringLiteral("b.txt"), "ing cat"));
    Recorder rec;

    RunThread worker(QStringList{"a.txt", "b.txt"}, 1,
                     [&rec] { return std::make_unique<RecordingSink>(rec); });
    worker.huanyuan_mode = 1;
    worker.cipintongji_enable = 1;
    // One spy on everything keeps the order in which the signals were sent.
    QStringList order;
    connect(&worker, &RunThread::proessbar_signal, this, [&](int v, int m, int s) {
        order.append(QStringLiteral("p%1/%2/%3").arg(v).arg(m).arg(s));
    });
    connect(&worker, &RunThread::words_signal, this,
            [&](int line, const QString &freq, const QString &word, const QString &yinbiao,
                const QString &mean, const QString &collins, const QString &dagang,
                const QString &my_dagang) {
                order.append(QStringList{QString::number(line), freq, word, yinbiao, mean, collins,
                                         dagang, my_dagang}
                                 .join(QLatin1Char('|')));
            });
    connect(&worker, &RunThread::set_text_show_signal, this,
            [&](const QString &text) { order.append(QStringLiteral("text:") + text); });
    // The same rows and values in batches, after the text they follow.
    QStringList batched;
    connect(&worker, &RunThread::count_steps_signal, this, [&](const CountSteps &steps) {
        if (!order.isEmpty() && order.first().startsWith(QLatin1String("text:")))
            batched.append(QStringLiteral("after the text"));
        int row = 0;
        for (const CountProgress &p : steps.progress) {
            for (; row < p.rows_before; ++row)
                batched.append(steps.rows.at(row).word);
            batched.append(QStringLiteral("p%1/%2/%3").arg(p.value).arg(p.maximum).arg(p.stage));
        }
        for (; row < steps.rows.size(); ++row)
            batched.append(steps.rows.at(row).word);
    });
    QSignalSpy finished(&worker, &QThread::finished);
    worker.start();
    QVERIFY(finished.wait(30000));
    QCoreApplication::processEvents(); // deliver the queued signals

    const QStringList expected{
        "text:dog cats ending cat",
        "p0/4/1",
        "p1/3/2",
        "0|2|cat|kæt|n. 猫|-|-|否",
        "p2/3/2",
        "1|1|dog|dɒg|n. 狗|-|-|否",
        "p3/3/2",
        QString("2|1|ending|---|牛津词典查无此词" + settings::dict_notfound_note() + "|---|---|否"),
        "p4/3/2",
        "p3/3/2"};
    QCOMPARE(order, expected);
    // Nothing to leave out here: each value changes what the bar shows.
    QCOMPARE(batched.filter(QRegularExpression(QStringLiteral("^(p|cat|dog|ending)"))),
             (QStringList{"p0/4/1", "p1/3/2", "cat", "p2/3/2", "dog", "p3/3/2", "ending", "p4/3/2",
                          "p3/3/2"}));
    QVERIFY(batched.startsWith(QStringLiteral("after the text")));
    QVERIFY(rec.events.endsWith(QStringLiteral("finish 3")));
}

void TestStatisticsRun::run_thread_failure_logs_error()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("big_data.rsf"), "garbage"));
    QTest::ignoreMessage(QtInfoMsg, "error");
    Recorder rec;
    {
        RunThread worker(QStringLiteral("dog"), 3,
                         [&rec] { return std::make_unique<RecordingSink>(rec); });
        QSignalSpy rows(&worker, &RunThread::words_signal);
        worker.start();
        QVERIFY(worker.wait(30000));
        QCOMPARE(rows.count(), 0);
    }
    QVERIFY(!rec.events.contains(QStringLiteral("finish 1")));
}

void TestStatisticsRun::run_thread_destructor_waits()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    // Enough distinct words that the run is still going when the worker dies.
    QString text;
    for (int i = 0; i < 20000; ++i) {
        for (int n = i; n > 0; n /= 26)
            text += QChar(QLatin1Char('a').unicode() + n % 26);
        text += QStringLiteral("zz ");
    }
    Recorder rec;
    {
        RunThread worker(text, 3, [&rec] { return std::make_unique<RecordingSink>(rec); });
        worker.start();
    } // destroyed while running
    QVERIFY(!rec.events.isEmpty());
    QVERIFY(rec.events.last().startsWith(QLatin1String("finish ")));
}

void TestStatisticsRun::run_thread_other_ids_do_nothing()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "dog"));
    for (int id : {0, 2, 4, 5}) {
        Recorder rec;
        RunThread worker(QStringList{"a.txt", "a.txt"}, id,
                         [&rec] { return std::make_unique<RecordingSink>(rec); });
        QSignalSpy progress(&worker, &RunThread::proessbar_signal);
        QSignalSpy text(&worker, &RunThread::set_text_show_signal);
        worker.start();
        QVERIFY(worker.wait(30000));
        QCOMPARE(progress.count() + text.count(), 0);
        QVERIFY(rec.events.isEmpty());
    }
}

void TestStatisticsRun::stop_request_ends_the_run_data()
{
    QTest::addColumn<int>("frequencies");  // cipintongji_enable
    QTest::addColumn<int>("stopAfterRow"); // -1: asked to stop before the run
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("before the run") << 1 << -1 << QStringList{};
    QTest::addRow("listing, before the run") << 0 << -1 << QStringList{};
    // Nothing after the row during which the request came: no more rows, no
    // closing progress, and no workbook.
    QTest::addRow("after the first row")
        << 1 << 0 << QStringList{"progress 0 3 1", "progress 1 2 2", "begin",
                                 "row 0",          "add 0",          "progress 2 2 2"};
    QTest::addRow("after the last row")
        << 1 << 1
        << QStringList{"progress 0 3 1", "progress 1 2 2", "begin", "row 0",         "add 0",
                       "progress 2 2 2", "row 1",          "add 1", "progress 3 2 2"};
}

void TestStatisticsRun::stop_request_ends_the_run()
{
    QFETCH(int, frequencies);
    QFETCH(int, stopAfterRow);
    QFETCH(QStringList, expected);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "cat cat dog"));
    Recorder rec;
    RecordingSink sink(rec);
    // Already true at the start for -1, so the very first question gets a yes.
    bool stop = stopAfterRow < 0;
    RunCallbacks callbacks = rec.callbacks();
    // A copy of the recorder's callback, taken before it is replaced; calling callbacks.row from
    // inside the new lambda would call the lambda itself without end.
    const auto record_row = callbacks.row;
    // The request comes while a row is being sent, yet that row still reaches the sink and reports
    // its progress. A row is thus finished before the stop takes effect.
    callbacks.row = [&](const ResultRow &row) {
        record_row(row);
        if (row.line == stopAfterRow)
            stop = true;
    };
    callbacks.stop = [&stop] { return stop; };
    QString error;
    QVERIFY(!run_document_statistics({QStringLiteral("a.txt")}, RunFlags{1, frequencies}, sink,
                                     callbacks, &error));
    QCOMPARE(error, QStringLiteral("stopped"));
    QCOMPARE(rec.events, expected);
    // If the stop came before the run, the text must not have been shown either; in the other
    // cases this line demands nothing.
    QVERIFY(!rec.shown_called || stopAfterRow >= 0);
}

void TestStatisticsRun::token_and_lemma_loops_stop()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("cats,cat\n"));
    // A text of some 18 MB (9 MB as UTF-8), fed in slices of about 1 MB:
    // the loops must not run it to the end.
    QString text;
    // Nine characters and two tokens per round, so a million rounds give the 2000000 tokens
    // checked below.
    for (int i = 0; i < 1000000; ++i)
        text += QStringLiteral("cats dog ");
    const qint64 all = tokenize(text).size();
    QCOMPARE(all, qint64(2000000));
    int asked = 0;
    // The first three questions get a no and the fourth a yes, so only the first few slices are
    // cut into tokens.
    const TokenList cut = tokenize(text, [&asked] { return ++asked > 3; });
    QVERIFY(asked > 3);
    QVERIFY2(cut.size() < all / 2, qPrintable(QString::number(cut.size())));
    // The same for the bytes of a UTF-8 document.
    const QByteArray utf8 = text.toUtf8();
    asked = 0;
    Tokenizer from_bytes;
    // feed_utf8 reports the stop by returning false; finish() can still be called and gives the
    // tokens of what was fed until then.
    QVERIFY(!from_bytes.feed_utf8(utf8.constData(), utf8.size(), [&asked] { return ++asked > 3; }));
    const qint64 cut_bytes = from_bytes.finish().size();
    QVERIFY2(cut_bytes < all / 2, qPrintable(QString::number(cut_bytes)));
    // Never asked to stop, the slices give the whole text's tokens, a
    // character cut between two slices (the Kelvin sign, three bytes, folds
    // to "k") joined again.
    const QByteArray straddling = QByteArray(int(Tokenizer::kSliceBytes) - 1, 'a') +
                                  "\xE2\x84\xAA" + QByteArray(int(Tokenizer::kSliceBytes), 'b');
    Tokenizer sliced(Tokenizer::Order::Keep);
    // An empty StopFn means that nobody can ask to stop, and the feed must run to the end.
    QVERIFY(sliced.feed_utf8(straddling.constData(), straddling.size(), StopFn()));
    // With N bytes per slice the input has 2N + 2 bytes, and the sign's first byte is the last of
    // slice one. Its three bytes become one "k", so a single token of N - 1 + 1 + N = 2N letters
    // is expected.
    QCOMPARE(sliced.finish().to_list(),
             QStringList{QString(int(Tokenizer::kSliceBytes) - 1, QLatin1Char('a')) +
                         QLatin1Char('k') +
                         QString(int(Tokenizer::kSliceBytes), QLatin1Char('b'))});

    WordList words;
    QString error;
    bool stop = false;
    int progress_calls = 0;
    // The progress callback doubles as the trigger: its second call raises the request, so the
    // stop comes in the middle of the lemma loop and not before it.
    const ProgressFn progress = [&](int, int, int) {
        if (++progress_calls == 2)
            stop = true;
    };
    // The listing lemmatizes each token without counting, so two million tokens keep it busy long
    // enough for a late reaction to show in the number of progress calls.
    QVERIFY(!frequency_off_listing(word_tokens(text), progress, &words, &error,
                                   [&stop] { return stop; }));
    QCOMPARE(error, QStringLiteral("stopped"));
    QVERIFY2(progress_calls < 60000 / 2, qPrintable(QString::number(progress_calls)));
}

void TestStatisticsRun::run_thread_interrupted_sends_nothing_more()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    // The request comes while the first row is written, as when the window
    // closes during a long count.
    class InterruptingSink final : public StatisticsSink
    {
    public:
        explicit InterruptingSink(Recorder &rec) : m_rec(rec) {}
        void begin() override { m_rec.events.append(QStringLiteral("begin")); }
        void add_row(const ResultRow &row) override
        {
            m_rec.events.append(QStringLiteral("add %1").arg(row.line));
            QThread::currentThread()->requestInterruption();
        }
        bool finish(const QVector<ResultRow> &, QString *) override
        {
            m_rec.events.append(QStringLiteral("finish"));
            return true;
        }

    private:
        Recorder &m_rec;
    };
    Recorder rec;
    RunThread worker(QStringLiteral("cat dog owl emu cat"), 3,
                     [&rec] { return std::make_unique<InterruptingSink>(rec); });
    QSignalSpy rows(&worker, &RunThread::words_signal);
    QSignalSpy progress(&worker, &RunThread::proessbar_signal);
    QSignalSpy failed(&worker, &RunThread::workbook_failed_signal);
    QSignalSpy messages(&worker, &RunThread::message_signal);
    worker.start();
    QVERIFY(worker.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(rec.events, (QStringList{"begin", "add 0"}));
    QCOMPARE(rows.count(), 1);
    // (0, 5, 1) lemmatizing, (1, 4, 2) before the loop, (2, 4, 2) after row 0.
    QCOMPARE(progress.count(), 3);
    QCOMPARE(failed.count() + messages.count(), 0);
}

void TestStatisticsRun::run_thread_survives_allocation_failure_data()
{
    QTest::addColumn<int>("threadId");     // 3: a count, 4: a comparison of documents
    QTest::addColumn<bool>("lengthError"); // std::length_error instead of std::bad_alloc
    QTest::addRow("count, allocation refused") << 3 << false;
    QTest::addRow("count, container past its size") << 3 << true;
    QTest::addRow("comparison, allocation refused") << 4 << false;
    QTest::addRow("comparison, container past its size") << 4 << true;
}

// Running out of memory ends the job at its edge with a message, never the
// program; a comparison says so as its failure.
void TestStatisticsRun::run_thread_survives_allocation_failure()
{
    QFETCH(int, threadId);
    QFETCH(bool, lengthError);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    const auto exhausted = [lengthError] {
        if (lengthError)
            throw std::length_error("vector");
        throw std::bad_alloc();
    };
    class ExhaustedSink final : public StatisticsSink
    {
    public:
        explicit ExhaustedSink(std::function<void()> exhaust) : m_exhaust(std::move(exhaust)) {}
        void begin() override {}
        void add_row(const ResultRow &) override { m_exhaust(); }
        bool finish(const QVector<ResultRow> &, QString *) override { return true; }

    private:
        std::function<void()> m_exhaust;
    };
    const RunThread::SinkFactory sink = [exhausted] {
        return std::make_unique<ExhaustedSink>(exhausted);
    };
    std::unique_ptr<RunThread> worker =
        threadId == 3 ? std::make_unique<RunThread>(QStringLiteral("cat dog"), 3, sink)
                      : std::make_unique<RunThread>(QStringList{"a.txt", "b.txt"}, 4, sink);
    const RunThread::CompareJob job = [exhausted](const QString &, const QString &, QString *) {
        exhausted();
        return true;
    };
    worker->set_compare_jobs(job, job);
    QSignalSpy messages(worker.get(), &RunThread::message_signal);
    QSignalSpy failed(worker.get(), &RunThread::compare_failed_signal);
    QSignalSpy saved(worker.get(), &RunThread::save_compare_file_signal);
    if (threadId == 3)
        QTest::ignoreMessage(QtWarningMsg, "statistics run ran out of memory");
    QTest::ignoreMessage(QtInfoMsg, "error");
    worker->start();
    QVERIFY(worker->wait(30000));
    QCoreApplication::processEvents();
    QSignalSpy &said = threadId == 3 ? messages : failed;
    QCOMPARE(said.count(), 1);
    QVERIFY2(said.first().first().toString().contains(QStringLiteral("内存不足")),
             qPrintable(said.first().first().toString()));
    QCOMPARE(messages.count() + failed.count(), 1);
    QCOMPARE(saved.count(), 0);
}

// Thousands of words: the lookups run before any row is sent, and a request
// that comes while they run ends the job with nothing more sent.
void TestStatisticsRun::stop_during_lookups_sends_nothing_more()
{
    StatsWorkspace ws;
    // The recursive query fills the dictionary with w0 to w2999, so every word of the list below
    // exists in it.
    QVERIFY(ws.make_small_dict(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO englishwords SELECT 'w' || i, 'p', 'm' FROM n;\n")));
    WordList words;
    // 7919 and 3000 share no factor, so each word appears exactly once but far from sorted order:
    // w0, then w1919, then w838. The falling counts keep the list in order of frequency.
    for (int i = 0; i < 3000; ++i)
        words.append(WordCount{QStringLiteral("w%1").arg((i * 7919) % 3000), 3000 - i});
    Recorder rec;
    RecordingSink sink(rec);
    RunCallbacks callbacks = rec.callbacks();
    int polls = 0;
    // Says yes from the third question on. With thousands of words that is still during the
    // lookups.
    callbacks.stop = [&polls] { return ++polls >= 3; };
    QString error;
    // Called directly, without tokens or lemmas, which is why this workspace has no lemma map.
    QVERIFY(!set_table_item(words, {}, sink, callbacks, &error));
    QCOMPARE(error, QStringLiteral("stopped"));
    // The first yes must be enough: a further question would mean that work went on after it.
    QCOMPARE(polls, 3);
    // The opening progress and begin() come before the lookups; no row may follow them.
    QCOMPARE(rec.events, (QStringList{"progress 1 3000 2", "begin"}));
}

// A damaged dictionary: the rows sent before the failure and its reason are
// those of one lookup per row in the list's order, although the batch meets
// a damaged page at another word first.
void TestStatisticsRun::failed_lookup_ends_at_the_row_it_would_one_by_one()
{
    StatsWorkspace ws;
    // With an index a lookup reads only the pages on its way to one word, so damage to a few pages
    // hits some words and spares the rest. A scan of the table would meet the damage for many
    // more.
    QVERIFY(ws.make_small_dict(QStringLiteral(
        "CREATE UNIQUE INDEX englishwords_word ON englishwords (word);\n"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "INSERT INTO englishwords SELECT 'w' || i, 'p' || i, 'n. 词义 ' || i || ' of some length' "
        "FROM n;\n")));
    {
        // Damage a few pages in the middle: lookups that reach them fail,
        // the others still work.
        QFile file(ws.small_dict_path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / 4096;
        // The file must be large enough that three spoiled pages are a small part of it.
        QVERIFY(pages > 40);
        // The division comes first, so the offset falls on a multiple of 4096: 101 pages give 50 *
        // 4096. Whole blocks are spoiled, and the file's start stays intact so that it still
        // opens.
        QVERIFY(file.seek(pages / 2 * 4096));
        QCOMPARE(file.write(QByteArray(3 * 4096, '\xA5')), qint64(3 * 4096));
    }
    QStringList all;
    for (int i = 0; i < 3000; ++i)
        all.append(QStringLiteral("w%1").arg(i));
    // Sorted as text, so w10 and w100 come before w2. The positions in this list then tell which
    // words lie before or after another in sorted order.
    std::sort(all.begin(), all.end());
    // Which words fail when looked up alone, each on a fresh connection.
    QVector<bool> fails;
    for (const QString &word : all) {
        word_info info;
        QString error;
        // The temporary dictionary is gone after each word, so a failure or a page already read
        // cannot influence the next lookup.
        fails.append(!SmallDictionary(ws.small_dict_path()).row_lookup(word, &info, &error));
    }
    const int failing = int(std::count(fails.cbegin(), fails.cend(), true));
    // Without a failing word there is nothing to test, and with too many there would be too few
    // good ones to place around it.
    QVERIFY2(failing > 0 && failing < all.size() / 2, qPrintable(QString::number(failing)));
    // The last failing word goes into the list after 200 words that work,
    // half of them after it in sorted order, so that the batch fails before
    // reaching them; the rest of the words follow.
    const int last = int(std::find(fails.crbegin(), fails.crend(), true) - fails.crbegin());
    // `last` counts from the end: a value of 5 in 3000 words means index 2994.
    const int failing_at = all.size() - 1 - last;
    QStringList order;
    // The increments sit inside the conditions: they happen only when a word qualifies, and their
    // result is never zero, so each also counts the word it lets through. At most 100 words come
    // from each side.
    for (int i = 0, below = 0, above = 0; i < all.size(); ++i) {
        if (fails.at(i))
            continue;
        if (i < failing_at && below < 100 && ++below)
            order.append(all.at(i));
        else if (i > failing_at && above < 100 && ++above)
            order.append(all.at(i));
    }
    // Fails here if one side of the failing word had fewer than 100 good words, since the layout
    // would then not be the intended one.
    QCOMPARE(order.size(), 200);
    order.append(all.at(failing_at));
    // The other failing words land behind position 200 too, so in list order the chosen word is
    // the first to fail.
    for (const QString &word : all) {
        if (!order.contains(word))
            order.append(word);
    }
    WordList words;
    for (int i = 0; i < order.size(); ++i)
        words.append(WordCount{order.at(i), order.size() - i});

    // One lookup per row, in the list's order, on one connection.
    QStringList expected;
    QString expected_error;
    {
        // The reference result: the plain loop stops at the first failure and leaves its reason in
        // expected_error.
        SmallDictionary one_by_one(ws.small_dict_path());
        for (const WordCount &w : words) {
            word_info info;
            if (!one_by_one.row_lookup(w.word, &info, &expected_error))
                break;
            expected.append(info.word + QLatin1Char('|') + info.phonetic);
        }
    }
    // The 200 good words pass, and the word at index 200 fails.
    QCOMPARE(expected.size(), 200);

    Recorder rec;
    RecordingSink sink(rec);
    QString error;
    QVERIFY(!set_table_item(words, {}, sink, rec.callbacks(), &error));
    // The batch may have met its first error at another word, but the reported reason must be that
    // of the row where the plain loop stops.
    QCOMPARE(error, expected_error);
    QStringList sent;
    for (const ResultRow &row : rec.rows)
        sent.append(row.word + QLatin1Char('|') + row.yinbiao);
    QCOMPARE(sent, expected);
    // Rows were sent, but no workbook may be written from an incomplete list.
    QCOMPARE(rec.events.filter(QStringLiteral("finish")), QStringList());
}

void TestStatisticsRun::refused_document_ends_the_count_data()
{
    // Without anyone to show the text, a UTF-8 .txt is cut from its bytes.
    QTest::addColumn<bool>("textShown");
    QTest::addColumn<QString>("kind"); // what stands at the second path
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");     // part of the reason
    QTest::addColumn<bool>("beforeReading"); // refused before a.txt is read
    for (const bool shown : {true, false}) {
        const char *how = shown ? "text shown" : "from the bytes";
        QTest::addRow("%s: 1 GiB, not UTF-8", how) << shown << "sparse"
                                                   << "huge.txt"
                                                   << "256 MB" << shown;
        QTest::addRow("%s: a folder", how) << shown << "folder"
                                           << "folder.txt"
                                           << "不是普通文件" << true;
        QTest::addRow("%s: missing", how) << shown << "missing"
                                          << "gone.txt"
                                          << "不存在" << true;
        QTest::addRow("%s: not a document", how) << shown << "text"
                                                 << "notes.rtf"
                                                 << "不是 txt、docx 或 pdf 文档" << true;
        QTest::addRow("%s: text named pdf", how) << shown << "text"
                                                 << "paper.pdf"
                                                 << "无法读取 PDF 文档" << false;
        QTest::addRow("%s: text named docx", how) << shown << "text"
                                                  << "paper.docx"
                                                  << "无法读取 Word 文档" << false;
    }
    // Cut from its bytes a text may be far larger than one held whole, but
    // not past what every count can hold.
    QTest::addRow("from the bytes: 5 GiB of NULs") << false << "sparse5"
                                                   << "vast.txt"
                                                   << "4000 MB" << true;
}

// A document refused or unreadable ends the count: no row, no workbook, the
// reason for the user and the caller. What can be told without reading is
// told before any document is read.
void TestStatisticsRun::refused_document_ends_the_count()
{
    QFETCH(bool, textShown);
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(bool, beforeReading);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "cat dog cat"));
    if (kind.startsWith(QLatin1String("sparse"))) {
        // No room on the disk, far past what is read whole.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(kind == QLatin1String("sparse5") ? qint64(5) << 30 : qint64(1) << 30));
        // A byte no UTF-8 text holds: read whole, so refused by size.
        QVERIFY(huge.seek(0) && huge.write("\xFF", 1) == 1);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(ws.write_file(path, "cat dog owl"));
    }
    // Counts the reads of a.txt; lets them go on.
    // Shown or not, a UTF-8 .txt is read from its bytes.
    TextReadFault first_read(QStringLiteral("a.txt"), TextReading::Check, 0,
                             [] { return QString(); });
    Recorder rec;
    RecordingSink sink(rec);
    QStringList notices;
    RunCallbacks callbacks = rec.callbacks();
    callbacks.notice = [&notices](const QString &text) { notices.append(text); };
    if (!textShown)
        callbacks.text_show = nullptr;
    QString error;
    QVERIFY(!run_document_statistics({QStringLiteral("a.txt"), path}, RunFlags{}, sink, callbacks,
                                     &error));
    QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains(path) && notices.first().contains(reason) &&
                 notices.first().contains(QStringLiteral("未导出结果")),
             qPrintable(notices.first()));
    QCOMPARE(first_read.hits(), beforeReading ? 0 : 1);
    QVERIFY(rec.rows.isEmpty());
    QCOMPARE(rec.events, QStringList());
    QVERIFY(!rec.shown_called);
}

void TestStatisticsRun::documents_too_large_together_data()
{
    QTest::addColumn<bool>("textShown");
    QTest::addColumn<int>("frequencies"); // cipintongji_enable
    QTest::addColumn<int>("parts");       // documents after a.txt
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<QString>("reason");
    const qint64 mib = qint64(1) << 20;
    // Each within its own limit, too much for one text or one token order.
    QTest::addRow("text shown") << true << 1 << 4 << 250 * mib << "1000 MB";
    QTest::addRow("every token kept") << false << 0 << 4 << 250 * mib << "1000 MB";
    // Each within what is cut from the bytes, together past what a count
    // can hold.
    QTest::addRow("from the bytes") << false << 1 << 3 << 1500 * mib << "4000 MB";
}

// Documents that each pass but are too much together are refused before
// any of them is read.
void TestStatisticsRun::documents_too_large_together()
{
    QFETCH(bool, textShown);
    QFETCH(int, frequencies);
    QFETCH(int, parts);
    QFETCH(qint64, partSize);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "cat dog cat"));
    QStringList paths{QStringLiteral("a.txt")};
    for (int i = 0; i < parts; ++i) {
        paths << QStringLiteral("part%1.txt").arg(i);
        QFile part(paths.last());
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(partSize));
    }
    // Shown or not, a UTF-8 .txt is read from its bytes.
    TextReadFault first_read(QStringLiteral("a.txt"), TextReading::Check, 0,
                             [] { return QString(); });
    Recorder rec;
    RecordingSink sink(rec);
    QStringList notices;
    RunCallbacks callbacks = rec.callbacks();
    callbacks.notice = [&notices](const QString &text) { notices.append(text); };
    if (!textShown)
        callbacks.text_show = nullptr;
    QString error;
    QVERIFY(!run_document_statistics(paths, RunFlags{1, frequencies}, sink, callbacks, &error));
    QVERIFY2(error.contains(QStringLiteral("合计超过 ") + reason), qPrintable(error));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(first_read.hits(), 0);
    QCOMPARE(rec.events, QStringList());
}

// A UTF-8 .txt larger than any document read whole is counted from its
// bytes, when nobody shows its text and the count keeps no token order.
void TestStatisticsRun::text_past_the_whole_limit_is_counted_from_its_bytes()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("stopword.txt"), "the and"));
    const QByteArray line = "the cat met a dog, and the dog met the café owl — 中文\n";
    const qint64 repeats = kMaxDocumentBytes / line.size() + 1000;
    {
        QFile big(QStringLiteral("big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray block = line.repeated(4096);
        qint64 written = 0;
        while (written + 4096 <= repeats) {
            QCOMPARE(big.write(block), qint64(block.size()));
            written += 4096;
        }
        for (; written < repeats; ++written)
            QCOMPARE(big.write(line), qint64(line.size()));
    }
    QVERIFY(QFileInfo(QStringLiteral("big.txt")).size() > kMaxDocumentBytes);
    Recorder rec;
    RecordingSink sink(rec);
    RunCallbacks callbacks = rec.callbacks();
    callbacks.text_show = nullptr;
    QString error;
    QVERIFY2(run_document_statistics({QStringLiteral("big.txt")}, RunFlags{0, 1}, sink, callbacks,
                                     &error),
             qPrintable(error));
    const QString twice = QString::number(2 * repeats);
    const QString once = QString::number(repeats);
    QCOMPARE(words_of(rec.rows), (QStringList{"met:" + twice, "dog:" + twice, "cat:" + once,
                                              "caf:" + once, "owl:" + once}));
    QCOMPARE(rec.events.filter(QStringLiteral("finish")), QStringList{"finish 5"});

    // The same document whole, or with every token kept in order, is refused.
    for (const bool shown : {true, false}) {
        Recorder refused;
        RecordingSink refused_sink(refused);
        RunCallbacks whole = refused.callbacks();
        if (!shown)
            whole.text_show = nullptr;
        QVERIFY(!run_document_statistics({QStringLiteral("big.txt")}, RunFlags{0, shown ? 1 : 0},
                                         refused_sink, whole, &error));
        QVERIFY2(error.contains(QStringLiteral("256 MB")), qPrintable(error));
        QCOMPARE(refused.events, QStringList());
    }
}

void TestStatisticsRun::unreadable_document_ends_the_count_data()
{
    QTest::addColumn<bool>("textShown");
    QTest::addColumn<int>("reading"); // the TextReading that fails
    QTest::addColumn<qint64>("offset");
    // Shown or not, the document is read from its bytes.
    for (const bool shown : {true, false}) {
        const char *how = shown ? "text shown" : "not shown";
        QTest::addRow("%s: bytes checked", how) << shown << int(TextReading::Check) << qint64(0);
        QTest::addRow("%s: bytes cut, second slice", how)
            << shown << int(TextReading::Tokens) << Tokenizer::kSliceBytes;
    }
}

// The second of two documents fails part-way: the count sends no row,
// writes no workbook, and says which document and why.
void TestStatisticsRun::unreadable_document_ends_the_count()
{
    QFETCH(bool, textShown);
    QFETCH(int, reading);
    QFETCH(qint64, offset);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(kSmallDict));
    QVERIFY(ws.write_lemma_map(""));
    QVERIFY(ws.write_file(QStringLiteral("a.txt"), "cat dog cat"));
    // Two slices of UTF-8 with non-ASCII letters: read from its bytes.
    QByteArray book;
    // One and a half slices make sure that there is a second slice in which to fail.
    while (book.size() < Tokenizer::kSliceBytes * 3 / 2)
        book += "the café cat met a dog — 中文\n";
    QVERIFY(ws.write_file(QStringLiteral("book.txt"), book));

    // Set up after book.txt was written, and kept until the test ends so that its hits can be
    // read. The name limits the fault to this document, and a.txt reads normally.
    TextReadFault fault(QStringLiteral("book.txt"), TextReading(reading), offset,
                        QStringLiteral("Input/output error"));
    Recorder rec;
    RecordingSink sink(rec);
    QStringList notices;
    RunCallbacks callbacks = rec.callbacks();
    callbacks.notice = [&notices](const QString &text) { notices.append(text); };
    if (!textShown)
        callbacks.text_show = nullptr;
    QString error;
    QVERIFY(!run_document_statistics({QStringLiteral("a.txt"), QStringLiteral("book.txt")},
                                     RunFlags{}, sink, callbacks, &error));
    // Exactly one hit shows that the intended reading took place and was not tried again after the
    // failure.
    QCOMPARE(fault.hits(), 1);
    QVERIFY2(error.contains(QStringLiteral("book.txt")), qPrintable(error));
    // One notice for the failure, naming the document and the reason and saying that no result was
    // exported.
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains(QStringLiteral("book.txt")) &&
                 notices.first().contains(QStringLiteral("Input/output error")) &&
                 notices.first().contains(QStringLiteral("未导出结果")),
             qPrintable(notices.first()));
    QVERIFY(rec.rows.isEmpty());
    // Not even begin() may have been called, so the sink is opened only after the documents are
    // read. Progress events are left out of the filter and may occur.
    QCOMPARE(rec.events.filter(QRegularExpression(QStringLiteral("^(begin|add|finish)"))),
             QStringList());
    // The text of a.txt must not be shown either, although it was read without trouble.
    QVERIFY(!rec.shown_called);
}

QTEST_GUILESS_MAIN(TestStatisticsRun)
#include "tst_statistics_run.moc"
