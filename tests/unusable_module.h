#pragma once

// What the suites of the modules loaded on first use (FFmpeg, PDF, network,
// compound file) share:
// the unusable stand-ins of a module (missing, not a library, no entry
// table, from another build; built by tests/unusable_module.cmake), what a
// process has mapped, what a program needs at start, and a copy of
// lexmora-cli in a folder without modules. Each suite checks its own
// module's message to the user.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace unusable_module {

// Adds the columns "stand_in" (what place() puts in) and "reason" (part of
// the loader's reason) and a row per way a module is unusable.
// `entry_symbol` is the module's entry function.
inline void add_rows(const char *entry_symbol)
{
    QTest::addColumn<QString>("stand_in");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing") << QString() << QString();
    QTest::addRow("not a library") << QStringLiteral("garbage") << QString();
    QTest::addRow("no entry table")
        << QStringLiteral(UNUSABLE_MODULE_WITHOUT_ENTRY) << QString::fromLatin1(entry_symbol);
    QTest::addRow("another build")
        << QStringLiteral(UNUSABLE_MODULE_OTHER_BUILD) << QStringLiteral("is from another build");
}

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
// only in its own folder.
inline Run run_program(const QString &program, const QStringList &args, const QString &work_dir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(LEXMORA_BIN_DIR));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work_dir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace unusable_module
