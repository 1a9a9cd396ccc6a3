#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>

// Shared plumbing of the lexmora-cli verbs: output, failure lines and the
// per-verb option parser.
namespace cli {

// Writes UTF-8 text to `stream`: as it is into a pipe or a file, as wide
// characters on a Windows console (common/console_output).
void write_out(FILE *stream, const QByteArray &bytes);

// Prints "lexmora-cli: reason" on standard error and returns 1.
int fail(const QString &reason);

// A field keeps to its line and column: tab, CR and LF each become a space.
QString flat(QString field);

// Flushes standard output; 0, or a failure when the write did not succeed.
int finish_stdout();

// Parses `args` (the verb first, then its arguments) with the verb's own
// options plus --help. Returns true when the verb should run; otherwise
// *status holds the exit status (0 after --help, 1 after a parse error,
// whose reason has been printed).
bool parse_verb(QCommandLineParser &parser, const QStringList &args, const QString &summary,
                int *status);

} // namespace cli
