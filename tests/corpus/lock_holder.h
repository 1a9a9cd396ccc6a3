#pragma once

// A save running in another process, for the tests of the temporary files
// that xlsx saves leave when they are killed: this test program started
// again with LEXMORA_HOLD_LOCK set takes that QLockFile, as a save does,
// says "locked" and waits until it is killed. Killed, it leaves the lock of
// a process that is gone, as `kill -9` during a save does.
//
// Each suite that uses it has a test function `lock_holder` that calls
// hold_lock_when_asked().

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QtTest>
#include <cstdio>

namespace lock_holder {

// In the started program: hold the lock until killed. Elsewhere: nothing to do.
inline bool hold_lock_when_asked()
{
    const QString path = qEnvironmentVariable("LEXMORA_HOLD_LOCK");
    if (path.isEmpty())
        return false;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return true;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    QThread::sleep(300);
    return true;
}

class Holder
{
public:
    // Starts the holder of `lock_path` and waits until it holds the lock.
    bool start(const QString &lock_path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LEXMORA_HOLD_LOCK"), lock_path);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("lock_holder")});
        if (!m_process.waitForStarted())
            return false;
        // The word alone: on Windows the holder's text-mode stdout ends it
        // with CR LF.
        QByteArray out;
        while (!out.contains("locked") && m_process.waitForReadyRead(30000))
            out += m_process.readAllStandardOutput();
        return out.contains("locked");
    }
    // As kill -9 does: the lock file stays, its owner is gone.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_process;
};

} // namespace lock_holder
