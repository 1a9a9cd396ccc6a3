#pragma once

// What tests/modules/tst_modules, the suite of the modules loaded on first
// use, needs around them: placing an unusable stand-in of a module (missing,
// not a library, or one of the libraries that tests/unusable_module.cmake
// builds), what a process has mapped, what a program needs at start, and a
// copy of lexmora-cli in a folder without modules.

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace unusable_module {

// Puts a row's stand-in at `module_path`: nothing, garbage bytes, or a copy
// of a stand-in library.
inline bool place(const QString &stand_in, const QString &module_path)
{
    if (stand_in.isEmpty())
        return !QFile::exists(module_path);
    if (stand_in == QLatin1String("garbage")) {
        QFile f(module_path);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096;
    }
    return QFile::copy(stand_in, module_path);
}

// This process's memory map: which libraries are loaded (Linux only).
inline QByteArray own_mappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The dynamic loader's list of what `program` needs at start (what ldd shows).
inline QByteArray needed_at_start(const QString &program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, QStringList());
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        return QByteArray();
    return p.readAllStandardOutput();
}

struct Run
{
    int status = -1; // exit code; -2 after a crash; -1 not started or not finished
    QByteArray out;
    QString err;
};

// A copy of lexmora-cli in a folder of its own, without the modules that
// the build folder holds beside the original, and with the build's data.
class CliWithoutModules
{
public:
    CliWithoutModules()
    {
        m_path = m_folder.filePath(QStringLiteral("lexmora-cli"));
        m_ready = m_folder.isValid() &&
                  QFile::copy(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), m_path) &&
                  QFile::link(QStringLiteral(LEXMORA_BIN_DIR "/data"),
                              m_folder.filePath(QStringLiteral("data")));
    }
    bool ready() const { return m_ready; }
    QString path() const { return m_path; }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_ready = false;
};

// Runs `program` in `work_dir` with the build folder, which holds the
// modules, on the library search path: a program must look for its modules
// only in its own folder. The caller's event loop runs meanwhile, so that a
// server of the test on the same thread answers the program.
inline Run run_program(const QString &program, const QStringList &args, const QString &work_dir,
                       QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(LEXMORA_BIN_DIR));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work_dir);
    QEventLoop loop;
    QObject::connect(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted())
        return r;
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace unusable_module
