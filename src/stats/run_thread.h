#pragma once

#include "stats/result_row.h"
#include "stats/statistics_run.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(CountTokens)

// A progress value of a count, sent after the first `rows_before` rows of
// the batch it comes with.
struct CountProgress
{
    int value = 0;
    int maximum = 0;
    int stage = 0;
    int rows_before = 0;
};

// The rows and progress values of a count in the order they were made, a
// batch at a time: a long count sends tens of thousands of each, which one
// signal apiece would queue faster than a window can take them. Progress
// values whose successor leaves a progress bar exactly as they would are
// left out (a value inside the range followed by another inside the same
// range and stage).
struct CountSteps
{
    QVector<ResultRow> rows;
    QVector<CountProgress> progress;
};
Q_DECLARE_METATYPE(CountSteps)

// Gathers a count's rows and progress values into CountSteps and hands them
// to `send` in batches: when a batch holds 1,000 rows or is 15 ms old, at a
// value at or past its maximum (the closing one), and on flush(), which the
// run calls before anything else it sends. Of two progress values in a row
// with the same stage (1 or 2) and maximum, both inside the range that the
// one before them set, only the second is kept: a progress bar ends the
// same without the first.
class CountStepBatcher final
{
public:
    explicit CountStepBatcher(std::function<void(const CountSteps &)> send);
    void add_row(const ResultRow &row);
    void add_progress(int value, int maximum, int stage);
    void flush();

private:
    static constexpr int kBatchRows = 1000;
    static constexpr qint64 kBatchMs = 15;

    void start_if_empty();

    std::function<void(const CountSteps &)> m_send;
    CountSteps m_steps;
    QElapsedTimer m_age;
    // The maximum the bar has before the last value of the batch, and after
    // the last batch sent; -1 while unknown.
    int m_maximum_before_last = -1;
    int m_maximum_sent = -1;
};

// The statistics worker. It gets every input at construction (the run flags
// are public and must be set before start()), touches no widget and reports
// only through its signals. Destroying it waits for its run to end; a run
// asked to stop (requestInterruption) ends early, sends nothing more and
// writes no workbook.
class RunThread : public QThread
{
    Q_OBJECT

public:
    // Where a count writes its rows; empty for the statistics workbook.
    using SinkFactory = std::function<std::unique_ptr<StatisticsSink>()>;

    // Documents (thread_id 1) or the two paths of a comparison (2 and 4).
    explicit RunThread(const QStringList &file_path, int thread_id = 1,
                       SinkFactory sink_factory = SinkFactory(), QObject *parent = nullptr);
    // The text of the text pane (thread_id 3).
    RunThread(const QString &text, int thread_id, SinkFactory sink_factory = SinkFactory(),
              QObject *parent = nullptr);
    ~RunThread() override;

    // A comparison job: the two paths in, false with the reason on failure.
    using CompareJob =
        std::function<bool(const QString &first, const QString &second, QString *error)>;
    // The comparison jobs (thread_id 2 and 4) come from the compare module,
    // which builds on this one: compare::attach_compare_jobs.
    void set_compare_jobs(CompareJob excel, CompareJob txt);
    // Run a comparison and report it: "1" on save_compare_file_signal, or the
    // reason on compare_failed_signal.
    void compare_excel(const QString &first, const QString &second);
    void compare_txt(const QString &first, const QString &second);

    const QStringList file_path;
    const QString text;
    const int thread_id;
    int huanyuan_mode = 1;
    int cipintongji_enable = 1;

signals:
    // Every progress value and every row, one signal each.
    void proessbar_signal(int value, int maximum, int stage);
    void words_signal(int line, const QString &frequency, const QString &word,
                      const QString &yinbiao, const QString &mean, const QString &collins,
                      const QString &dagang, const QString &my_dagang);
    // The same rows and progress values in batches, sent after what came
    // before them and before any other signal that follows them; the last
    // batch at the closing progress value, which needs no workbook yet.
    void count_steps_signal(const CountSteps &steps);
    void set_text_show_signal(const QString &text);
    // A count's tokens, once the text is cut, for the vocabulary profile.
    void tokens_signal(const CountTokens &tokens);
    void save_compare_file_signal(const QString &path);
    // The count ended but its workbook could not be saved. The window has
    // already shown its completion text by then, so it must say so.
    void workbook_failed_signal(const QString &reason);
    // Why the count ended without its workbook, for the user: a document
    // refused or unreadable, not enough memory. Nothing follows it.
    void message_signal(const QString &text);
    // A comparison ended without its workbook; the reason is for the user.
    void compare_failed_signal(const QString &reason);

protected:
    void run() override;

private:
    void run_compare(const CompareJob &job, const QString &first, const QString &second);

    SinkFactory m_sink_factory;
    CompareJob m_compare_excel;
    CompareJob m_compare_txt;
};
