// lexmora-cli search: the resources tab's keyword search.
//
// Prints the lines the results pane would get, one per line, on standard
// output. A search that fails prints its reason on standard error instead of
// the pane's failure line and exits with status 1.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"
#include "netsearch/resource_search.h"

namespace cli {
namespace {

int search_job(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(
        QStringLiteral("KEYWORD"),
        QStringLiteral("The keyword, sent exactly as given (use -- before one that starts "
                       "with a dash)."));
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Searches the resource search service as the resources tab "
                                   "does (address and credentials from LEXMORA_SEARCH_URL, "
                                   "LEXMORA_SEARCH_APPKEY, LEXMORA_SEARCH_OPENID or the build)."),
                    &status))
        return status;
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("search takes exactly one KEYWORD"));

    const netsearch::SearchOutcome outcome = netsearch::search_resources(
        netsearch::build_search_settings(), parser.positionalArguments().constFirst());
    for (const QString &line : outcome.lines)
        write_out(stdout, (line + QLatin1Char('\n')).toUtf8());
    if (!outcome.failure.isEmpty())
        return fail(outcome.failure);
    return finish_stdout();
}

} // namespace

int run_search(const QStringList &args)
{
    logging::setup_logging();
    const int status = search_job(args);
    logging::shutdown_logging();
    return status;
}

} // namespace cli
