// lexmora-cli count and text: the statistics tab's jobs.
//
// count prints one line per result row (the eight fields, tab-separated) to
// standard output and progress to standard error.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"
#include "stats/word_lists.h"

#include <QFile>
#include <QtDebug>
#include <new>

namespace cli {
namespace {

void print_row(const ResultRow &row)
{
    const QString line =
        QString::number(row.line) + QLatin1Char('\t') + flat(row.frequency) + QLatin1Char('\t') +
        flat(row.word) + QLatin1Char('\t') + flat(row.yinbiao) + QLatin1Char('\t') +
        flat(row.mean) + QLatin1Char('\t') + flat(row.collins) + QLatin1Char('\t') +
        flat(row.dagang) + QLatin1Char('\t') + flat(row.my_dagang) + QLatin1Char('\n');
    write_out(stdout, line.toUtf8());
}

void print_progress(int value, int maximum, int stage)
{
    std::fprintf(stderr, "progress\t%d\t%d\t%d\n", value, maximum, stage);
}

int count_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption no_lemmatize(QStringLiteral("no-lemmatize"),
                                          QStringLiteral("Count words as they stand."));
    const QCommandLineOption no_frequency(
        QStringLiteral("no-frequency"),
        QStringLiteral("List the words in text order, without counting."));
    const QCommandLineOption from_stdin_option(
        QStringLiteral("stdin"), QStringLiteral("Count standard input (UTF-8) as pasted text."));
    parser.addOptions({no_lemmatize, no_frequency, from_stdin_option});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Documents (.txt, .docx, .pdf)."),
                                 QStringLiteral("FILE..."));
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Counts words as the statistics tab does and writes the "
                                   "statistics workbook."),
                    &status))
        return status;

    RunFlags flags;
    if (parser.isSet(no_lemmatize))
        flags.huanyuan_mode = 0;
    if (parser.isSet(no_frequency))
        flags.cipintongji_enable = 0;
    const bool from_stdin = parser.isSet(from_stdin_option);
    const QStringList files = parser.positionalArguments();
    if (from_stdin == !files.isEmpty())
        return fail(QStringLiteral("give either --stdin or at least one FILE"));

    // The window makes sure of the stop-word file before every count.
    QString error;
    if (!word_lists::ensure_stopword_file(&error))
        return fail(QStringLiteral("cannot create stopword.txt: %1").arg(error));
    if (!from_stdin && !document_count_accepts(files))
        return fail(QStringLiteral("the first file is not a .txt, .docx or .pdf document"));

    RunCallbacks callbacks;
    callbacks.progress = print_progress;
    callbacks.row = print_row;
    callbacks.notice = [](const QString &message) {
        qWarning().noquote() << message;
    };
    const auto sink = make_statistics_sink();
    bool ok = false;
    try {
        if (from_stdin) {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read standard input"));
            const QString text = QString::fromUtf8(in.readAll());
            ok = run_text_statistics(text, flags, *sink, callbacks, &error);
        } else {
            ok = run_document_statistics(files, flags, *sink, callbacks, &error);
        }
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("out of memory: the text is too large");
        ok = false;
    }
    if (!ok) {
        qInfo("error");
        return fail(error);
    }
    return finish_stdout();
}

} // namespace

int run_count(const QStringList &args)
{
    logging::setup_logging();
    const int status = count_job(args);
    logging::shutdown_logging();
    return status;
}

int run_text(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A document."));
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Prints the text the document reader gives for FILE."),
                    &status))
        return status;
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("text takes exactly one FILE"));
    write_out(stdout, read_file(parser.positionalArguments().first()).toUtf8());
    return finish_stdout();
}

} // namespace cli
