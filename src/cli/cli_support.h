#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

class Tokenizer;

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

// The FILE... argument of the verbs that read documents, with the kinds
// they read.
void add_documents_argument(QCommandLineParser &parser);

// The failure when a verb's first file is of no kind a document job reads.
QString not_a_document();

// Cuts standard input into word tokens as it comes, decoded as UTF-8 (a
// wrong sequence gives a replacement character, which like a NUL separates
// words), never holding it whole. Fails, with the reason, when it cannot be
// read or holds more than standard_input_limit() bytes (nothing is then to
// be counted); `stop`, when given, is asked between two slices and ends the
// feed with false and the reason "stopped".
bool feed_standard_input(Tokenizer &tokenizer, QString *error,
                         const std::function<bool()> &stop = std::function<bool()>());

// Standard input whole, by its descriptor as feed_standard_input reads it,
// for a job that holds its text: every byte (NULs included), at most
// `limit` of them (less than a QByteArray holds). Fails, with the reason,
// when it cannot be read or holds more (nothing is then to be counted).
bool read_standard_input(qint64 limit, QByteArray *bytes, QString *error);

// The most standard input a verb takes: kMaxStreamedTextBytes, as for one
// document cut from its bytes. Tests lower it to reach it quickly.
qint64 standard_input_limit();
void set_standard_input_limit(qint64 bytes);

// Runs a verb's job, turning allocation failure (an input too large for
// memory) into a failure line: the verb fails, the program goes on to exit
// normally. `what` names the input in the message.
int catching_allocation_failure(const std::function<int()> &job, const QString &what);

} // namespace cli
