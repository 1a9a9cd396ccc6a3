#pragma once

// lexmora-cli started as a user starts it: a separate process with its
// arguments, a working folder, maybe standard input and environment
// variables; its exit status and both output streams collected.

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace cli_runner {

struct Result
{
    int status = -1; // exit code; -2 after a crash; -1 not started or not finished in time
    QByteArray out;
    QByteArray err;
};

struct Options
{
    QByteArray input;                   // standard input, closed after it
    QString working_dir;                // empty: the current folder
    QMap<QString, QString> environment; // set over this process's environment
    QString program;                    // empty: lexmora-cli
    int timeout_ms = 120000;
};

// The wait runs this thread's event loop, so a server that the test itself
// runs on 127.0.0.1 keeps answering the CLI.
inline Result run_cli(const QStringList &args, const Options &options)
{
    QProcess cli;
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
            env.insert(it.key(), it.value());
        cli.setProcessEnvironment(env);
    }
    cli.setWorkingDirectory(options.working_dir.isEmpty() ? QDir::currentPath()
                                                          : options.working_dir);
    cli.start(options.program.isEmpty() ? QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli")
                                        : options.program,
              args);
    Result result;
    if (!cli.waitForStarted())
        return result;
    cli.write(options.input);
    cli.closeWriteChannel();

    QEventLoop loop;
    QObject::connect(&cli, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(options.timeout_ms);
    if (cli.state() != QProcess::NotRunning)
        loop.exec();
    if (cli.state() != QProcess::NotRunning)
        return result; // QProcess's destructor kills it
    result.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

inline Result run_cli(const QStringList &args, const QByteArray &input = QByteArray())
{
    Options options;
    options.input = input;
    return run_cli(args, options);
}

} // namespace cli_runner
