#include "stats/run_thread.h"

#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"

#include <QtDebug>
#include <new>
#include <stdexcept>

namespace {

// Passes rows on and remembers whether saving the workbook was what failed.
class SaveWatchingSink final : public StatisticsSink
{
public:
    explicit SaveWatchingSink(StatisticsSink &inner) : m_inner(inner) {}
    void begin() override { m_inner.begin(); }
    void expect_rows(int rows) override { m_inner.expect_rows(rows); }
    void add_row(const ResultRow &row) override { m_inner.add_row(row); }
    bool finish(const QVector<ResultRow> &rows, QString *error) override
    {
        m_save_failed = !m_inner.finish(rows, error);
        return !m_save_failed;
    }
    bool save_failed() const { return m_save_failed; }

private:
    StatisticsSink &m_inner;
    bool m_save_failed = false;
};

} // namespace

CountStepBatcher::CountStepBatcher(std::function<void(const CountSteps &)> send)
    : m_send(std::move(send))
{
}

void CountStepBatcher::add_row(const ResultRow &row)
{
    start_if_empty();
    m_steps.rows.append(row);
    if (m_steps.rows.size() >= kBatchRows || m_age.elapsed() >= kBatchMs)
        flush();
}

void CountStepBatcher::add_progress(int value, int maximum, int stage)
{
    start_if_empty();
    const CountProgress step{value, maximum, stage, m_steps.rows.size()};
    // The bar shows the same once the next value is set: same stage text, a
    // value inside the range that was already there, no completion.
    const auto inside = [maximum](int v) { return v >= 0 && v < maximum; };
    if (!m_steps.progress.isEmpty()) {
        const CountProgress &last = m_steps.progress.constLast();
        if ((stage == 1 || stage == 2) && last.stage == stage && last.maximum == maximum &&
            m_maximum_before_last == maximum && inside(last.value) && inside(value)) {
            m_steps.progress.last() = step;
            return;
        }
    }
    m_maximum_before_last =
        m_steps.progress.isEmpty() ? m_maximum_sent : m_steps.progress.constLast().maximum;
    m_steps.progress.append(step);
    if (value >= maximum || m_age.elapsed() >= kBatchMs)
        flush();
}

void CountStepBatcher::flush()
{
    if (m_steps.rows.isEmpty() && m_steps.progress.isEmpty())
        return;
    if (!m_steps.progress.isEmpty())
        m_maximum_sent = m_steps.progress.constLast().maximum;
    m_send(m_steps);
    m_steps = CountSteps();
}

void CountStepBatcher::start_if_empty()
{
    if (m_steps.rows.isEmpty() && m_steps.progress.isEmpty())
        m_age.start();
}

RunThread::RunThread(const QStringList &file_path, int thread_id, SinkFactory sink_factory,
                     QObject *parent)
    : QThread(parent), file_path(file_path), thread_id(thread_id),
      m_sink_factory(sink_factory ? std::move(sink_factory) : SinkFactory(make_statistics_sink))
{
    // These signals cross threads.
    qRegisterMetaType<CountTokens>();
    qRegisterMetaType<CountSteps>();
}

RunThread::RunThread(const QString &text, int thread_id, SinkFactory sink_factory, QObject *parent)
    : QThread(parent), text(text), thread_id(thread_id),
      m_sink_factory(sink_factory ? std::move(sink_factory) : SinkFactory(make_statistics_sink))
{
    qRegisterMetaType<CountTokens>();
    qRegisterMetaType<CountSteps>();
}

RunThread::~RunThread()
{
    // Waiting here, not in a base destructor, keeps the members that run() uses alive until it
    // returns. No stop is requested, so a long count blocks the caller unless one was requested
    // before.
    wait();
}

void RunThread::run()
{
    if (thread_id == 2 || thread_id == 4) {
        const QString first = file_path.value(0);
        const QString second = file_path.value(1);
        if (thread_id == 2)
            compare_excel(first, second);
        else
            compare_txt(first, second);
        return;
    }
    if (thread_id != 1 && thread_id != 3)
        return;

    CountStepBatcher steps([this](const CountSteps &batch) { emit count_steps_signal(batch); });
    RunCallbacks callbacks;
    callbacks.progress = [this, &steps](int value, int maximum, int stage) {
        emit proessbar_signal(value, maximum, stage);
        steps.add_progress(value, maximum, stage);
    };
    callbacks.row = [this, &steps](const ResultRow &row) {
        emit words_signal(row.line, row.frequency, row.word, row.yinbiao, row.mean, row.collins,
                          row.dagang, row.my_dagang);
        steps.add_row(row);
    };
    callbacks.text_show = [this, &steps](const QString &joined) {
        steps.flush();
        emit set_text_show_signal(joined);
    };
    callbacks.tokens = [this, &steps](const CountTokens &tokens) {
        steps.flush();
        emit tokens_signal(tokens);
    };
    callbacks.notice = [this, &steps](const QString &message) {
        steps.flush();
        qWarning().noquote() << message;
        emit message_signal(message);
    };
    callbacks.stop = [this] { return isInterruptionRequested(); };

    const RunFlags flags{huanyuan_mode, cipintongji_enable};
    QString error;
    bool ok = false;
    bool save_failed = false;
    bool out_of_memory = false;
    // Allocation failure is caught here, at the edge of the job, so that a
    // text too large for memory ends the count instead of the program.
    try {
        const std::unique_ptr<StatisticsSink> workbook = m_sink_factory();
        SaveWatchingSink sink(*workbook);
        ok = thread_id == 1 ? run_document_statistics(file_path, flags, sink, callbacks, &error)
                            : run_text_statistics(text, flags, sink, callbacks, &error);
        save_failed = sink.save_failed();
    } catch (const std::bad_alloc &) {
        out_of_memory = true;
    } catch (const std::length_error &) {
        out_of_memory = true; // a container asked to grow past what it can hold
    }
    steps.flush();
    if (out_of_memory) {
        qWarning("statistics run ran out of memory");
        qInfo("error");
        emit message_signal(QStringLiteral("内存不足，文本太大，统计已停止，未导出结果。"));
        return;
    }
    if (isInterruptionRequested()) {
        qInfo("statistics run stopped on request");
        return;
    }
    if (!ok) {
        qDebug("statistics run failed: %s", qUtf8Printable(error));
        qInfo("error");
        if (save_failed)
            emit workbook_failed_signal(error);
    }
}

void RunThread::set_compare_jobs(CompareJob excel, CompareJob txt)
{
    m_compare_excel = std::move(excel);
    m_compare_txt = std::move(txt);
}

void RunThread::compare_excel(const QString &first, const QString &second)
{
    run_compare(m_compare_excel, first, second);
}

void RunThread::compare_txt(const QString &first, const QString &second)
{
    run_compare(m_compare_txt, first, second);
}

void RunThread::run_compare(const CompareJob &job, const QString &first, const QString &second)
{
    QString error;
    bool ok = false;
    // As for a count: two lists too large for memory end the job, not the
    // program.
    try {
        ok = job && job(first, second, &error);
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("内存不足，单词表太大，未导出结果。");
    } catch (const std::length_error &) {
        error = QStringLiteral("内存不足，单词表太大，未导出结果。");
    }
    if (ok) {
        emit save_compare_file_signal(QStringLiteral("1"));
        return;
    }
    if (!job)
        error = QStringLiteral("没有可用的对比功能");
    qDebug("comparison failed: %s", qUtf8Printable(error));
    qInfo("error");
    emit compare_failed_signal(error);
}
