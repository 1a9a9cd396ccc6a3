// lexmora-cli transcode: the corpus tab's transcoding button.
//
// The pane's lines go to standard output, the console line of a missing
// corpus folder to standard error.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "corpus/transcode.h"

namespace cli {

int run_transcode(const QStringList &args)
{
    QCommandLineParser parser;
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Re-encodes the .ssa, .ass and .txt files of ./电影字幕语料 "
                                   "and ./英语文章语料 to UTF-8 with a byte-order mark."),
                    &status))
        return status;
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("transcode takes no arguments"));

    write_out(stdout,
              (transcode_start_lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    std::fflush(stdout);
    transcode_corpus(
        [](const QString &line) {
            write_out(stderr, (line + QLatin1Char('\n')).toUtf8());
            std::fflush(stderr);
        },
        [](const QString &line) {
            write_out(stdout, (line + QLatin1Char('\n')).toUtf8());
            std::fflush(stdout);
        });
    write_out(stdout, (transcode_done_line() + QLatin1Char('\n')).toUtf8());
    return finish_stdout();
}

} // namespace cli
