// lexmora-cli examples: the corpus tab's example-sentence search.
//
// Every message of the job goes to standard output in the order sent, each
// followed by a line feed; the workbook is written as the window writes it.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"
#include "corpus/search_word.h"

namespace cli {
namespace {

int examples_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption subtitles(QStringLiteral("subtitles"),
                                       QStringLiteral("Search the folder 电影字幕语料 by lines."));
    const QCommandLineOption articles(
        QStringLiteral("articles"), QStringLiteral("Search the folder 英语文章语料 by sentences."));
    const QCommandLineOption limit_option(QStringLiteral("limit"),
                                          QStringLiteral("Examples per word (default 10)."),
                                          QStringLiteral("N"), QStringLiteral("10"));
    parser.addOptions({subtitles, articles, limit_option});
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Finds example sentences for the words of words.txt as the "
                                   "corpus tab does and writes the example workbook."),
                    &status))
        return status;
    if (parser.isSet(subtitles) == parser.isSet(articles))
        return fail(QStringLiteral("give exactly one of --subtitles and --articles"));
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("examples takes no arguments"));
    int limit = 0;
    if (!search_word::parse_limit(parser.value(limit_option), &limit))
        return fail(QStringLiteral("--limit must be a whole number, not \"%1\"")
                        .arg(parser.value(limit_option)));

    const int mode =
        parser.isSet(subtitles) ? search_word::kSubtitleMode : search_word::kArticleMode;
    search_word::SearchData data;
    const auto send = [](const QString &text) { write_out(stdout, text.toUtf8() + '\n'); };
    QString error;
    if (!search_word::run_example_search(mode, limit, data, send, search_word::StopFn(), &error))
        return fail(error);
    return finish_stdout();
}

} // namespace

int run_examples(const QStringList &args)
{
    logging::setup_logging();
    const int status = examples_job(args);
    logging::shutdown_logging();
    return status;
}

} // namespace cli
