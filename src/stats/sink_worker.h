#pragma once

#include "stats/result_row.h"

#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>
#include <exception>
#include <memory>

class QThread;

// Runs a sink's add_row and finish on a thread of its own while the run goes
// on with its lookups, rows and callbacks. The rows are not copied: the run
// fills `rows` (sized to the whole run beforehand) in order, through a
// pointer it took before the worker started, and publishes how many are
// complete; the worker reads a row only once it is published, and the run
// never touches a published row again. The sink sees the same calls in the
// same order as when the run calls it itself, only on the worker's thread,
// one call at a time.
class SinkWorker final
{
public:
    // `sink` must have been begun; `rows` must keep its size and its data
    // until the worker has ended (result(), or destruction).
    SinkWorker(StatisticsSink &sink, const QVector<ResultRow> &rows);
    // Abandons the worker unless its result was taken, and waits for it:
    // no thread outlives the worker, and an abandoned sink is not finished.
    ~SinkWorker();
    SinkWorker(const SinkWorker &) = delete;
    SinkWorker &operator=(const SinkWorker &) = delete;

    // rows[0, count) are complete. When the worker ended on an exception
    // (memory ran out), waits for it and throws that exception here.
    void publish(int count);
    // Every row is published: the worker adds what is left and finishes the
    // sink with all rows.
    void finish_rows();
    // Waits for the sink's finish and gives its result and reason; throws
    // the worker's exception, if it ended on one.
    bool result(QString *error);

private:
    void run();
    void end_thread();

    StatisticsSink &m_sink;
    const QVector<ResultRow> &m_rows;
    const ResultRow *m_row_at;
    std::unique_ptr<QThread> m_thread;

    // Guarded by m_mutex.
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_published = 0;
    bool m_finishing = false;
    bool m_abandoned = false;
    bool m_done = false;
    bool m_ok = false;
    QString m_error;
    std::exception_ptr m_exception;
};
