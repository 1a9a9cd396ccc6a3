#pragma once

#include <QString>

// Process-wide logging through Qt's message handler. Every record goes to the
// log file; INFO and above also go to standard error. A line reads
// "2021-03-15 14:03:09:INFO:message". qDebug is DEBUG, qInfo INFO, qWarning
// WARNING, qCritical and qFatal ERROR.
namespace logging {

// Opens (creating if needed) the log file for appending and installs the
// handler. Returns false when the file cannot be opened; console logging is
// installed all the same.
bool setup_logging(const QString &file_path = QStringLiteral("example.log"));

// Removes the handler and closes the file (tests, orderly shutdown).
void shutdown_logging();

// The line that the handler writes for one record, without the line end.
QString format_line(QtMsgType type, const QString &message);

} // namespace logging
