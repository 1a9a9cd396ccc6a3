// lexmora-cli count and text: the statistics tab's jobs.
//
// count prints one line per result row (the eight fields, tab-separated) to
// standard output and progress to standard error, at most one line per
// percent.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"

#include <QtDebug>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

namespace cli {
namespace {

// One line per row: the line number and the seven texts, tab-separated, as
// UTF-8, each field kept to its column.
void print_row(const ResultRow &row)
{
    const QString line =
        QString::number(row.line) + QLatin1Char('\t') + flat(row.frequency) + QLatin1Char('\t') +
        flat(row.word) + QLatin1Char('\t') + flat(row.yinbiao) + QLatin1Char('\t') +
        flat(row.mean) + QLatin1Char('\t') + flat(row.collins) + QLatin1Char('\t') +
        flat(row.dagang) + QLatin1Char('\t') + flat(row.my_dagang) + QLatin1Char('\n');
    write_out(stdout, line.toUtf8());
}

// Progress lines, at most one per whole percent of the maximum: a long count
// has hundreds of thousands of steps. A new stage or maximum, and any value
// at or past the maximum (the last rows and the closing value), always print.
class ProgressPrinter final
{
public:
    void print(int value, int maximum, int stage)
    {
        const qint64 percent = maximum > 0 ? qint64(value) * 100 / maximum : -1;
        if (stage == m_stage && maximum == m_maximum && maximum > 0 && value < maximum &&
            percent == m_percent)
            return;
        m_stage = stage;
        m_maximum = maximum;
        m_percent = percent;
        std::fprintf(stderr, "progress\t%d\t%d\t%d\n", value, maximum, stage);
    }

private:
    int m_stage = 0;
    int m_maximum = -1;
    qint64 m_percent = -1;
};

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

    ProgressPrinter progress;
    RunCallbacks callbacks;
    callbacks.progress = [&progress](int value, int maximum, int stage) {
        progress.print(value, maximum, stage);
    };
    callbacks.row = print_row; // rows sent before a failure are printed too
    // The reason also ends the run's error, printed as the failure line.
    callbacks.notice = [](const QString &message) { qDebug().noquote() << message; };
    const std::unique_ptr<StatisticsSink> sink = make_statistics_sink();
    bool ok = false;
    // Allocation failure is caught here, at the edge of the job: the count
    // fails with a reason instead of the program aborting.
    try {
        if (from_stdin) {
            // Cut as it comes, never held whole: only its distinct words grow.
            const auto feed = [](Tokenizer &tokenizer, QString *why) {
                return feed_standard_input(tokenizer, why);
            };
            ok = run_fed_text_statistics(feed, flags, *sink, callbacks, &error);
        } else {
            ok = run_document_statistics(files, flags, *sink, callbacks, &error);
        }
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("out of memory: the text is too large");
        ok = false;
    } catch (const std::length_error &) {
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
    return catching_allocation_failure(
        [&parser] {
            const DocumentText document = read_document(parser.positionalArguments().first());
            if (!document.refused.isEmpty())
                return fail(document.refused);
            write_out(stdout, document.text.toUtf8());
            return finish_stdout();
        },
        QStringLiteral("the document is"));
}

} // namespace cli
