// lexmora-cli: the window's statistics jobs without the window.
//
//   lexmora-cli count [--no-lemmatize] [--no-frequency] FILE...
//   lexmora-cli count --stdin [--no-lemmatize]
//   lexmora-cli text FILE
//
// count prints one line per result row (the eight fields, tab-separated) to
// standard output and progress to standard error.

#include "common/logging.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"
#include "stats/word_lists.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char usage[] = "usage: lexmora-cli count [--no-lemmatize] [--no-frequency] FILE...\n"
                     "       lexmora-cli count --stdin [--no-lemmatize]\n"
                     "       lexmora-cli text FILE\n";

void write_out(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int fail(const QString &reason)
{
    std::fflush(stdout);
    write_out(stderr, (QStringLiteral("lexmora-cli: ") + reason + QLatin1Char('\n')).toUtf8());
    std::fflush(stderr);
    return 1;
}

// A field keeps to its line and column: tab, CR and LF each become a space.
QString flat(QString field)
{
    for (QChar &c : field) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return field;
}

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

int run_count(const QStringList &args)
{
    RunFlags flags;
    bool from_stdin = false;
    QStringList files;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--no-lemmatize"))
            flags.huanyuan_mode = 0;
        else if (arg == QLatin1String("--no-frequency"))
            flags.cipintongji_enable = 0;
        else if (arg == QLatin1String("--stdin"))
            from_stdin = true;
        else if (arg.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unknown option %1").arg(arg));
        else
            files.append(arg);
    }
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
    const auto sink = make_statistics_sink();
    bool ok = false;
    if (from_stdin) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read standard input"));
        const QString text = QString::fromUtf8(in.readAll());
        ok = run_text_statistics(text, flags, *sink, callbacks, &error);
    } else {
        ok = run_document_statistics(files, flags, *sink, callbacks, &error);
    }
    if (!ok) {
        qInfo("error");
        return fail(error);
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? fail(QStringLiteral("cannot write standard output")) : 0;
}

int run_text(const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("text takes exactly one FILE"));
    write_out(stdout, read_file(args.first()).toUtf8());
    std::fflush(stdout);
    return std::ferror(stdout) ? fail(QStringLiteral("cannot write standard output")) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Bytes out as they are: no CR inserted before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    // Progress comes in hundreds of thousands of lines on large texts; the
    // log handler flushes stderr, which keeps lines in order.
    static char err_buffer[1 << 16];
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);

    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(usage, stderr);
        return fail(QStringLiteral("no command given"));
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("count")) {
        logging::setup_logging();
        const int status = run_count(args);
        logging::shutdown_logging();
        return status;
    }
    if (command == QLatin1String("text"))
        return run_text(args);
    std::fputs(usage, stderr);
    return fail(QStringLiteral("unknown command %1").arg(command));
}
