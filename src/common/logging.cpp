#include "common/logging.h"

#include "common/console_output.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>

namespace {

// Workers log from their own threads, so file and console writes are serialised.
QMutex g_mutex;
std::unique_ptr<QFile> g_file;
bool g_installed = false;

const char *level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "ERROR";
    }
    return "INFO";
}

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = (logging::format_line(type, message) + QLatin1Char('\n')).toUtf8();
    QMutexLocker lock(&g_mutex);
    if (type != QtDebugMsg) {
        console_output::write(stderr, line);
        std::fflush(stderr);
    }
    if (g_file) {
        g_file->write(line);
        g_file->flush();
    }
}

} // namespace

namespace logging {

QString format_line(QtMsgType type, const QString &message)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QLatin1Char(':') + QLatin1String(level_name(type)) + QLatin1Char(':') + message;
}

bool setup_logging(const QString &file_path)
{
    auto file = std::make_unique<QFile>(file_path);
    const bool opened = file->open(QIODevice::WriteOnly | QIODevice::Append);
    {
        QMutexLocker lock(&g_mutex);
        g_file = opened ? std::move(file) : nullptr;
    }
    if (!g_installed) {
        qInstallMessageHandler(handler);
        g_installed = true;
    }
    // Logged after the lock is released: the handler takes the same non-recursive mutex and would
    // deadlock.
    if (!opened)
        qWarning("cannot open log file %s", qUtf8Printable(file_path));
    return opened;
}

void shutdown_logging()
{
    if (g_installed) {
        qInstallMessageHandler(nullptr);
        g_installed = false;
    }
    // Waits for a handler still writing in another thread; one that enters later finds no file and
    // skips it.
    QMutexLocker lock(&g_mutex);
    g_file.reset();
}

} // namespace logging
