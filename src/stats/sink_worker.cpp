#include "stats/sink_worker.h"


#include <QMutexLocker>
#include <QThread>
#include <algorithm>

namespace {

// Rows added between two looks at whether the run was abandoned: a stop is
// answered within this many rows, whatever the worker's backlog.
constexpr int kRowsBetweenChecks = 256;

} // namespace

SinkWorker::SinkWorker(StatisticsSink &sink, const QVector<ResultRow> &rows)
    : m_sink(sink), m_rows(rows), m_row_at(rows.constData())
{
    // Started in the constructor's body, when the mutex and the flags that run() uses are already
    // initialised.
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

SinkWorker::~SinkWorker()
{
    // Null once result() or a throwing publish() has joined the thread.
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_abandoned = true;
        m_changed.wakeAll();
    }
    m_thread->wait();
}

void SinkWorker::publish(int count)
{
    QMutexLocker lock(&m_mutex);
    if (m_done && m_exception) {
        lock.unlock();
        end_thread();
        std::rethrow_exception(m_exception);
    }
    m_published = count;
    m_changed.wakeAll();
}

void SinkWorker::finish_rows()
{
    QMutexLocker lock(&m_mutex);
    m_published = m_rows.size();
    m_finishing = true;
    m_changed.wakeAll();
}

bool SinkWorker::result(QString *error)
{
    {
        QMutexLocker lock(&m_mutex);
        // Needs finish_rows() first, or this waits until the sink throws. The loop is there
        // because m_changed also wakes for other changes.
        while (!m_done)
            m_changed.wait(&m_mutex);
    }
    end_thread();
    if (m_exception)
        std::rethrow_exception(m_exception);
    if (!m_ok && error)
        *error = m_error;
    return m_ok;
}

void SinkWorker::end_thread()
{
    m_thread->wait();
    m_thread.reset();
}

void SinkWorker::run()
{
    int added = 0;
    bool ok = false;
    QString error;
    std::exception_ptr exception;
    try {
        for (;;) {
            int ready = 0;
            bool finishing = false;
            {
                QMutexLocker lock(&m_mutex);
                while (!m_abandoned && !m_finishing && m_published == added)
                    m_changed.wait(&m_mutex);
                if (m_abandoned)
                    break;
                ready = std::min(m_published, added + kRowsBetweenChecks);
                finishing = m_finishing && ready == m_published;
            }
            for (; added < ready; ++added)
                m_sink.add_row(m_row_at[added]);
            if (finishing) {
                ok = m_sink.finish(m_rows, &error);
                break;
            }
        }
    } catch (...) {
        exception = std::current_exception();
    }
    QMutexLocker lock(&m_mutex);
    m_done = true;
    m_ok = ok;
    m_error = error;
    m_exception = exception;
    m_changed.wakeAll();
}
