#pragma once

// A really full disk for tests of writers: a 64 KiB tmpfs, mounted in a
// private user and mount namespace (`unshare`, which needs no privileges and
// leaves no mount behind), or directly when running as root where namespaces
// are not available. The test program runs one test function again inside
// it; that run finds the mounted folder in LEXMORA_SMALL_FS.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace small_fs {

// The small file system's folder when this process runs on one, else empty.
inline QString mounted_dir()
{
    return qEnvironmentVariable("LEXMORA_SMALL_FS");
}

// The system's text for a full disk, as writers should report it.
inline QString no_space_text()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// Runs `function` (a QtTest function name, optionally ":data tag") of this
// test program on a fresh small file system. Returns its exit status (0 when
// every check passed); its output goes to `log`.
inline int run_on_small_fs(const QString &function, QByteArray *log)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *log = "cannot make a mount point";
        return -1;
    }
    const QString script = QStringLiteral("dir=$1; shift\n"
                                          "mount -t tmpfs -o size=64k tmpfs \"$dir\" || exit 97\n"
                                          "echo SMALL_FS_READY\n"
                                          "LEXMORA_SMALL_FS=\"$dir\" \"$@\"\n"
                                          "rc=$?\n"
                                          "umount \"$dir\"\n"
                                          "exit $rc\n");
    const QStringList script_args = {QStringLiteral("-c"),
                                     script,
                                     QStringLiteral("sh"),
                                     dir.path(),
                                     QCoreApplication::applicationFilePath(),
                                     function};
    auto run = [&](const QString &program, const QStringList &args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForStarted() || !process.waitForFinished(300000)) {
            *log = "could not run " + program.toUtf8();
            return -1;
        }
        *log = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    };
    int status = run(QStringLiteral("unshare"),
                     QStringList{QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                 QStringLiteral("sh")} +
                         script_args);
#ifdef Q_OS_UNIX
    if (!log->contains("SMALL_FS_READY") && geteuid() == 0) {
        const QByteArray namespace_log = *log;
        status = run(QStringLiteral("sh"), script_args);
        if (!log->contains("SMALL_FS_READY"))
            *log = namespace_log + *log;
    }
#endif
    if (!log->contains("SMALL_FS_READY"))
        *log = "no small file system could be mounted (needs unshare or root):\n" + *log;
    return status;
}

// Fills the file system that holds `dir` with a file "filler" until a write
// fails. Returns whether it did fail for want of space.
inline bool fill_up(const QString &dir)
{
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
    return filler.errorString() == no_space_text();
}

} // namespace small_fs
