#pragma once

// Waits for a started program to end through the event loop, in place of
// QProcess::waitForFinished.
//
// On Windows QProcess learns of the end from a thread-pool wait on the
// process handle (QWinEventNotifier), whose callback writes into the
// notifier. waitForFinished waits on the handle itself and, once the
// program has ended, deletes the notifier; Qt's UnregisterWaitEx(...,
// INVALID_HANDLE_VALUE) is to wait for a callback under way, but Wine's
// (8.0) now and then returns before the callback has run, which then writes
// into freed memory and corrupts the heap (a crash later, in an allocation).
// Here the callback itself is what ends the wait, so it has run before the
// notifier goes.

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

// True when the program ended (normally or not) within `msecs`; false when
// it was not running (it did not start) or is still running.
inline bool wait_for_end(QProcess &process, int msecs = 30000)
{
    if (process.state() == QProcess::NotRunning)
        return false;
    QEventLoop loop;
    bool ended = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::stateChanged, &loop, [&](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            loop.quit();
    });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     [&] {
                         ended = true;
                         loop.quit();
                     });
    if (msecs >= 0)
        timer.start(msecs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return ended;
}
