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

// Rows go out through one buffer, written in large pieces: a write per row
// costs more than the row itself on long counts. A row is encoded straight
// into the buffer through one pointer, with room for its longest encoding
// made once beforehand, never through a UTF-8 copy of its fields: making
// each line a QString and that its UTF-8 takes a sixth of a 5 MB count.
class RowPrinter final
{
public:
    RowPrinter() : m_buffer(new char[kCapacity]), m_capacity(kCapacity) {}
    ~RowPrinter() { flush(); }
    RowPrinter(const RowPrinter &) = delete;
    RowPrinter &operator=(const RowPrinter &) = delete;

    void print(const ResultRow &row)
    {
        const QString *const fields[] = {&row.frequency, &row.word,   &row.yinbiao,  &row.mean,
                                         &row.collins,   &row.dagang, &row.my_dagang};
        // At most three bytes per UTF-16 unit, a separator after each field,
        // and the line number.
        std::size_t bound = 16;
        for (const QString *field : fields)
            bound += 3 * std::size_t(field->size()) + 1;
        if (m_capacity - m_size < bound) {
            flush();
            if (m_capacity < bound) {
                m_buffer.reset(new char[bound]);
                m_capacity = bound;
            }
        }
        auto *out = reinterpret_cast<unsigned char *>(m_buffer.get()) + m_size;
        out = append_number(out, row.line);
        for (const QString *field : fields) {
            *out++ = '\t';
            out = append_flat(out, *field);
        }
        *out++ = '\n';
        m_size = static_cast<std::size_t>(out - reinterpret_cast<unsigned char *>(m_buffer.get()));
        if (m_size >= kFlushAt)
            flush();
    }
    void flush()
    {
        if (m_size > 0)
            std::fwrite(m_buffer.get(), 1, m_size, stdout);
        m_size = 0;
    }

private:
    // Small enough to stay in the cache and to be touched fresh only a few
    // pages at a time (a fresh page costs a fault): a write per 64 KiB is
    // still few writes.
    static constexpr std::size_t kFlushAt = std::size_t(64) << 10;
    static constexpr std::size_t kCapacity = kFlushAt + (16 << 10);

    static unsigned char *append_number(unsigned char *out, int value)
    {
        unsigned magnitude = static_cast<unsigned>(value);
        if (value < 0) {
            *out++ = '-';
            magnitude = 0u - magnitude;
        }
        unsigned char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<unsigned char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0)
            *out++ = digits[--count];
        return out;
    }

    // The field's UTF-8 as QString::toUtf8 gives it (a lone surrogate as
    // '?'), with tab, CR and LF made spaces as flat() does.
    static unsigned char *append_flat(unsigned char *out, const QString &field)
    {
        const auto *in = reinterpret_cast<const char16_t *>(field.constData());
        const char16_t *end = in + field.size();
        while (in < end) {
            const char16_t u = *in++;
            if (u < 0x80) {
                *out++ = u == '\t' || u == '\r' || u == '\n' ? ' ' : static_cast<unsigned char>(u);
            } else if (u < 0x800) {
                *out++ = static_cast<unsigned char>(0xC0 | (u >> 6));
                *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else if (u < 0xD800 || u > 0xDFFF) {
                *out++ = static_cast<unsigned char>(0xE0 | (u >> 12));
                *out++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else if (u < 0xDC00 && in < end && *in >= 0xDC00 && *in <= 0xDFFF) {
                const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (*in++ - 0xDC00);
                *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else {
                *out++ = '?';
            }
        }
        return out;
    }

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};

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
    add_documents_argument(parser);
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
        return fail(not_a_document());

    ProgressPrinter progress;
    RunCallbacks callbacks;
    callbacks.progress = [&progress](int value, int maximum, int stage) {
        progress.print(value, maximum, stage);
    };
    RowPrinter rows;
    callbacks.row = [&rows](const ResultRow &row) { rows.print(row); };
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
    rows.flush(); // rows sent before a failure are printed too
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
                    QStringLiteral("Prints the text the document reader gives for FILE."), &status))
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
