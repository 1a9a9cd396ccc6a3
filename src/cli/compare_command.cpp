// lexmora-cli compare: the word-list comparison tab's two jobs.
//
// On success the saved workbook's file name is the one line on standard
// output; on failure the reason goes to standard error and nothing is saved.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/logging.h"
#include "compare/compare_jobs.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

int compare_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption xls(QStringLiteral("xls"),
                                 QStringLiteral("Compare the first columns of two workbooks "
                                                "(.xls or .xlsx)."));
    const QCommandLineOption docs(QStringLiteral("docs"),
                                  QStringLiteral("Compare the words of two documents "
                                                 "(.txt, .docx, .pdf, .epub, .srt, .vtt, "
                                                 ".ass, .ssa, .html, .htm)."));
    parser.addOptions({xls, docs});
    parser.addPositionalArgument(QStringLiteral("A"), QStringLiteral("The first list."));
    parser.addPositionalArgument(QStringLiteral("B"), QStringLiteral("The second list."));
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Compares two word lists as the comparison tab does and "
                                   "writes the comparison workbook in the current folder."),
                    &status))
        return status;
    if (parser.isSet(xls) == parser.isSet(docs))
        return fail(QStringLiteral("give exactly one of --xls and --docs"));
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2)
        return fail(QStringLiteral("compare takes exactly two files"));

    // The window's file dialog gives absolute paths with forward slashes,
    // and the workbook's headers show them.
    const QString first = QDir::fromNativeSeparators(QFileInfo(files.at(0)).absoluteFilePath());
    const QString second = QDir::fromNativeSeparators(QFileInfo(files.at(1)).absoluteFilePath());
    QString saved;
    QString error;
    const bool ok = parser.isSet(xls) ? compare::compare_excel(first, second, &saved, &error)
                                      : compare::compare_txt(first, second, &saved, &error);
    if (!ok) {
        qInfo("error");
        return fail(error);
    }
    write_out(stdout, saved.toUtf8() + '\n');
    return finish_stdout();
}

} // namespace

int run_compare(const QStringList &args)
{
    logging::setup_logging();
    // Allocation failure is caught at the edge of the job.
    const int status = catching_allocation_failure([&args] { return compare_job(args); },
                                                   QStringLiteral("the lists are"));
    logging::shutdown_logging();
    return status;
}

} // namespace cli
