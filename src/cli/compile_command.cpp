// lexmora-cli compile: the audio tab's compilation job in the current folder.
//
// Prints the saved file's name on standard output and the message on
// standard error; on failure the reason and a non-zero status.

#include "audio/audio_compilation.h"
#include "audio/audio_fields.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"

namespace cli {
namespace {

// Checks the command line, turns pause and repeat into numbers and hands ./mp3 to output_mp3,
// which does the compiling. The folder is a relative path, so the job works on wherever the
// program was started. run_compile wraps compile_job in logging set-up and shutdown; the split
// lets the job leave by any of its early returns and still reach the shutdown.
int compile_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption pause(QStringLiteral("pause"),
                                   QStringLiteral("Silence after each hearing, in whole seconds "
                                                  "(default 1)."),
                                   QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("How often each word is heard (default 1)."),
                                    QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({pause, repeat});
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Compiles the files of ./mp3 into one MP3, as the audio tab "
                                   "does."),
                    &status))
        return status;
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("compile takes no FILE"));

    // The first argument is the wait between downloads, for which this verb has no option; a fixed
    // 0 fills it.
    const QString error =
        check_audio_fields(QStringLiteral("0"), parser.value(pause), parser.value(repeat));
    if (!error.isEmpty())
        return fail(error);
    int pl_interval = 0;
    int repeat_time = 0;
    // The results of these calls are not looked at because both strings have already passed
    // check_audio_fields, so the check has to stay ahead of them.
    parse_whole_number(parser.value(pause), &pl_interval);
    parse_whole_number(parser.value(repeat), &repeat_time);

    const CompileOutcome outcome = output_mp3(QStringLiteral("./mp3"), pl_interval, repeat_time);
    if (!outcome.ok)
        return fail(outcome.message);
    write_out(stdout, (outcome.file_name + QLatin1Char('\n')).toUtf8());
    write_out(stderr, (outcome.message + QLatin1Char('\n')).toUtf8());
    return finish_stdout();
}

} // namespace

int run_compile(const QStringList &args)
{
    logging::setup_logging();
    const int status = compile_job(args);
    logging::shutdown_logging();
    return status;
}

} // namespace cli
