#include "cli/cli_support.h"

#include "common/console_output.h"

#include <QCoreApplication>

namespace cli {

void write_out(FILE *stream, const QByteArray &bytes)
{
    console_output::write(stream, bytes);
}

int fail(const QString &reason)
{
    std::fflush(stdout);
    write_out(stderr, (QStringLiteral("lexmora-cli: ") + reason + QLatin1Char('\n')).toUtf8());
    std::fflush(stderr);
    return 1;
}

QString flat(QString field)
{
    for (QChar &c : field) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return field;
}

int finish_stdout()
{
    std::fflush(stdout);
    return std::ferror(stdout) ? fail(QStringLiteral("cannot write standard output")) : 0;
}

bool parse_verb(QCommandLineParser &parser, const QStringList &args, const QString &summary,
                int *status)
{
    parser.setApplicationDescription(summary);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // QCommandLineParser skips the first element as the program name: the verb.
    if (!parser.parse(args)) {
        *status = fail(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        const QStringList app_args = QCoreApplication::arguments();
        if (!app_args.isEmpty())
            text.replace(QStringLiteral("Usage: ") + app_args.constFirst(),
                         QStringLiteral("Usage: lexmora-cli ") + args.value(0),
                         Qt::CaseSensitive);
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        write_out(stdout, text.toUtf8());
        *status = finish_stdout();
        return false;
    }
    return true;
}

} // namespace cli
