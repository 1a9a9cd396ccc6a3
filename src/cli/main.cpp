// lexmora-cli: the window's jobs without the window, one verb per job.
// Each verb lives in its own <verb>_command.cpp; `lexmora-cli VERB --help`
// describes its options.

#include "cli/cli_support.h"
#include "cli/commands.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <new>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct Verb
{
    const char *name;
    int (*run)(const QStringList &args);
    const char *summary;
};

// Keep in the order the window's tabs come.
const Verb verbs[] = {
    {"count", cli::run_count, "word-frequency statistics of documents or standard input"},
    {"text", cli::run_text, "the text the document reader gives for a file"},
    {"compare", cli::run_compare, "word-list comparison of two workbooks or two documents"},
    {"examples", cli::run_examples, "example sentences for words.txt from a corpus folder"},
    {"transcode", cli::run_transcode, "re-encode the corpus folders' text files to UTF-8"},
    {"search", cli::run_search, "keyword search at the resource search service"},
    {"download", cli::run_download, "pronunciation MP3s of a workbook's words into ./mp3"},
    {"compile", cli::run_compile, "the files of ./mp3 compiled into one MP3"},
    {"profile", cli::run_profile, "vocabulary profile: bands, exam levels, words to learn next"},
    {"deck", cli::run_deck, "an Anki package of the words to learn, with sentences and sound"},
};

void print_usage(FILE *stream)
{
    QByteArray text = "usage: lexmora-cli VERB [OPTIONS] [ARGS]\n"
                      "       lexmora-cli VERB --help\n\nverbs:\n";
    for (const Verb &verb : verbs)
        text += QByteArray("  ") + QByteArray(verb.name).leftJustified(10) + verb.summary + '\n';
    cli::write_out(stream, text);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Bytes out as they are: no CR inserted before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    // Progress comes in hundreds of thousands of lines on large texts; the
    // log handler flushes stderr, which keeps lines in order.
    static char err_buffer[1 << 16];
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        print_usage(stderr);
        return cli::fail(QStringLiteral("no command given"));
    }
    // Asked for: the usage is the answer, on standard output.
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
        args.first() == QLatin1String("help")) {
        print_usage(stdout);
        return cli::finish_stdout();
    }
    for (const Verb &verb : verbs) {
        if (args.first() != QLatin1String(verb.name))
            continue;
        int status = 1;
        try {
            status = verb.run(args);
        } catch (const std::bad_alloc &) {
            // The jobs catch this at their own edges; anything else that runs
            // out still ends with a reason instead of an abort.
            return cli::fail(QStringLiteral("内存不足，%1 未能完成。").arg(args.first()));
        }
        return status;
    }
    print_usage(stderr);
    return cli::fail(QStringLiteral("unknown command %1").arg(args.first()));
}
