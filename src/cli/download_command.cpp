// lexmora-cli download: the audio tab's download job in the current folder.
//
// Each stored word goes to standard output as index, word and status
// separated by tabs; each message to standard error on a line of its own.
// Exit status 0 when every word was stored.

#include "audio/audio_fields.h"
#include "audio/pronunciation_download.h"
#include "audio/pronunciation_names.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"

namespace cli {
namespace {

// Validates the workbook path and the wait, then lets the global run_download do the fetching and
// report back through two callbacks, one for stored words and one for messages. The callbacks
// write to separate streams, so the table on standard output stays free of messages. run_download
// in this namespace brackets the job with logging set-up and shutdown, which the job's early
// returns therefore cannot skip.
int download_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Wait between requests, in whole seconds (default 2)."), QStringLiteral("S"),
        QStringLiteral("2"));
    parser.addOption(interval);
    parser.addPositionalArgument(QStringLiteral("WORKBOOK"),
                                 QStringLiteral("An .xls or .xlsx workbook; the first column of "
                                                "its first sheet holds the words."));
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Downloads each word's pronunciation into ./mp3, as the "
                                   "audio tab does."),
                    &status))
        return status;
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("download takes exactly one WORKBOOK"));
    const QString workbook = parser.positionalArguments().first();
    if (!workbook_path_accepted(workbook))
        return fail(QStringLiteral("文件类型错误，此功能支持Excel文件，请查看帮助了解详细。"));
    // Only the wait comes from the user; 0 and 1 fill the pause and repeat fields that compile
    // uses.
    const QString error =
        check_audio_fields(parser.value(interval), QStringLiteral("0"), QStringLiteral("1"));
    if (!error.isEmpty())
        return fail(error);
    int sleep_time = 0;
    parse_whole_number(parser.value(interval), &sleep_time);

    DownloadCallbacks callbacks;
    // The word goes through flat() because a tab or line break inside it would break the
    // three-column line.
    callbacks.stored = [](int, const QString &index, const QString &word, const QString &state) {
        write_out(stdout, (index + QLatin1Char('\t') + flat(word) + QLatin1Char('\t') + state +
                           QLatin1Char('\n'))
                              .toUtf8());
        // Flushed per word, so a program reading the pipe sees each word when it is stored and not
        // when the buffer fills.
        std::fflush(stdout);
    };
    callbacks.message = [](const QString &text) {
        write_out(stderr, (flat(text) + QLatin1Char('\n')).toUtf8());
        // main gives stderr a full 64 KiB buffer, so without this flush a message could wait there
        // long after its word.
        std::fflush(stderr);
    };
    // The leading :: is needed: inside cli the plain name finds the verb function below, which
    // takes only the argument list.
    const bool all_stored = ::run_download(workbook, sleep_time, callbacks);
    // Standard output is finished even when words failed; a failed word then gives 1 whatever
    // out_status says.
    const int out_status = finish_stdout();
    return all_stored ? out_status : 1;
}

} // namespace

int run_download(const QStringList &args)
{
    logging::setup_logging();
    const int status = download_job(args);
    logging::shutdown_logging();
    return status;
}

} // namespace cli
