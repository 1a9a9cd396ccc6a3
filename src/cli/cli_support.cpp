#include "cli/cli_support.h"

#include "common/console_output.h"
#include "stats/document_reader.h"
#include "stats/tokens.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <QTextDecoder>
#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace cli {

void write_out(FILE *stream, const QByteArray &bytes)
{
    console_output::write(stream, bytes);
}

int fail(const QString &reason)
{
    // Pushes out buffered results first, so they come before the reason when both streams go to
    // one place.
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
    // The error flag stays set after a failed fwrite, so this also catches failures that write_out
    // did not report.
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
                         QStringLiteral("Usage: lexmora-cli ") + args.value(0), Qt::CaseSensitive);
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        write_out(stdout, text.toUtf8());
        *status = finish_stdout();
        return false;
    }
    return true;
}

void add_documents_argument(QCommandLineParser &parser)
{
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral(
            "Documents (.txt, .docx, .pdf, .epub, .srt, .vtt, .ass, .ssa, .html, .htm)."),
        QStringLiteral("FILE..."));
}

QString not_a_document()
{
    return QStringLiteral("the first file is not a .txt, .docx or .pdf document, nor "
                          ".epub, .srt, .vtt, .ass, .ssa, .html or .htm");
}

namespace {

qint64 &input_limit()
{
    static qint64 limit = kMaxStreamedTextBytes;
    return limit;
}

// By its descriptor, not its FILE: Qt's Windows file engine reports a read
// at the end of a sequential FILE as an error, not as the end.
bool open_standard_input(QFile &in, QString *error)
{
    if (in.open(0, QIODevice::ReadOnly))
        return true;
    *error = QStringLiteral("cannot read standard input");
    return false;
}

} // namespace

qint64 standard_input_limit()
{
    return input_limit();
}

void set_standard_input_limit(qint64 bytes)
{
    input_limit() = bytes;
}

bool feed_standard_input(Tokenizer &tokenizer, QString *error, const std::function<bool()> &stop)
{
    QFile in;
    if (!open_standard_input(in, error))
        return false;
    // A sequence cut at the end of a slice is completed by the next one.
    const std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    QByteArray buffer(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    const qint64 limit = standard_input_limit();
    qint64 total = 0;
    for (;;) {
        if (stop && stop()) {
            *error = QStringLiteral("stopped");
            return false;
        }
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = QStringLiteral("cannot read standard input: %1").arg(in.errorString());
            return false;
        }
        if (n == 0)
            break;
        total += n;
        if (total > limit) {
            *error = QStringLiteral("standard input is larger than %1 MB, the most a job "
                                    "takes; nothing was counted")
                         .arg(limit / (1024 * 1024));
            return false;
        }
        tokenizer.feed(decoder->toUnicode(buffer.constData(), static_cast<int>(n)));
    }
    return true;
}

bool read_standard_input(qint64 limit, QByteArray *bytes, QString *error)
{
    QFile in;
    if (!open_standard_input(in, error))
        return false;
    bytes->clear();
    // A pipe gives what it has at each read: read on to its end, or until
    // one byte past the limit.
    QByteArray slice(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 n =
            in.read(slice.data(), std::min<qint64>(slice.size(), limit + 1 - bytes->size()));
        if (n < 0) {
            *error = QStringLiteral("cannot read standard input: %1").arg(in.errorString());
            return false;
        }
        if (n == 0)
            break;
        bytes->append(slice.constData(), static_cast<int>(n));
        if (bytes->size() > limit)
            break;
    }
    if (bytes->size() > limit) {
        *error = QStringLiteral("standard input is larger than %1 MB, the most a job that "
                                "keeps the text takes; nothing was counted")
                     .arg(limit / (1024 * 1024));
        return false;
    }
    return true;
}

int catching_allocation_failure(const std::function<int()> &job, const QString &what)
{
    try {
        return job();
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
        // a container asked to grow past what it can hold
    }
    qInfo("error");
    return fail(QStringLiteral("out of memory: %1 too large for this job").arg(what));
}

} // namespace cli
