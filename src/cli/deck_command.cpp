// lexmora-cli deck: a study deck for Anki from documents or standard input.
//
// Writes 单词卡片<timestamp>.apkg and .txt into the working directory and
// prints one tab-separated `note` line per note, then a `deck` line (see
// README.md); messages of the pronunciation fetch go to standard error.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/text_job.h"
#include "common/logging.h"
#include "deck/deck_export.h"

namespace cli {
namespace {

// A whole number of at least 1.
bool positive_number(const QString &text, int *value)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return false;
    *value = n;
    return true;
}

int deck_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption no_lemmatize(QStringLiteral("no-lemmatize"),
                                          QStringLiteral("Take words as they stand."));
    const QCommandLineOption known_option = known_sets_option();
    const QCommandLineOption names_option(
        QStringLiteral("names-known"),
        QStringLiteral("Count names (words only ever written with a capital, at least once "
                       "within a sentence) as known: no notes for them."));
    const QCommandLineOption min_count_option(
        QStringLiteral("min-count"),
        QStringLiteral("Running words a lemma needs to get a note (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption limit_option(QStringLiteral("limit"),
                                          QStringLiteral("Notes at most (default all)."),
                                          QStringLiteral("N"));
    const QCommandLineOption examples_option(
        QStringLiteral("examples"),
        QStringLiteral("Up to three example lines per word from 电影字幕语料 and 英语文章语料."));
    const QCommandLineOption download_option(
        QStringLiteral("download"),
        QStringLiteral("Fetch the pronunciations that ./mp3 lacks into a folder of the deck's "
                       "own (LEXMORA_VOICE_URL)."));
    const QCommandLineOption name_option(
        QStringLiteral("name"), QStringLiteral("The deck's name in Anki (default Lexmora)."),
        QStringLiteral("DECK"));
    const QCommandLineOption from_stdin_option(QStringLiteral("stdin"),
                                               QStringLiteral("Read standard input (UTF-8)."));
    parser.addOptions({no_lemmatize, known_option, names_option, min_count_option, limit_option,
                       examples_option, download_option, name_option, from_stdin_option});
    add_documents_argument(parser);
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Writes an Anki package and a tab-separated text of the words "
                                   "to learn in a text, with meanings, the text's own sentences "
                                   "and pronunciations."),
                    &status))
        return status;

    const bool from_stdin = parser.isSet(from_stdin_option);
    const QStringList files = parser.positionalArguments();
    if (from_stdin == !files.isEmpty())
        return fail(QStringLiteral("give either --stdin or at least one FILE"));

    deck::DeckOptions options;
    options.lemmatize = !parser.isSet(no_lemmatize);
    options.names_known = parser.isSet(names_option);
    options.examples = parser.isSet(examples_option);
    options.download = parser.isSet(download_option);
    if (!positive_number(parser.value(min_count_option), &options.min_count))
        return fail(QStringLiteral("--min-count needs a whole number of 1 or more, not \"%1\"")
                        .arg(parser.value(min_count_option)));
    if (parser.isSet(limit_option) && !positive_number(parser.value(limit_option), &options.limit))
        return fail(QStringLiteral("--limit needs a whole number of 1 or more, not \"%1\"")
                        .arg(parser.value(limit_option)));
    if (parser.isSet(name_option)) {
        options.deck_name = parser.value(name_option).trimmed();
        if (options.deck_name.isEmpty())
            return fail(QStringLiteral("--name needs a deck name"));
    }
    QString error;
    if (!read_known_sets(parser.values(known_option), &options.known, &error))
        return fail(error);

    // The text itself, not only its tokens: the notes quote its sentences.
    QString text;
    if (!read_whole_text(from_stdin, files, &text, &error))
        return fail(error);

    deck::ExportCallbacks callbacks;
    callbacks.message = [](const QString &message) {
        write_out(stderr, (flat(message) + QLatin1Char('\n')).toUtf8());
        std::fflush(stderr);
    };
    deck::ExportResult result;
    if (!deck::export_deck(text, options, callbacks, &result, &error))
        return fail(error);
    QByteArray out;
    for (int i = 0; i < result.notes.size(); ++i) {
        const deck::DeckNote &note = result.notes.at(i);
        out += (QStringLiteral("note\t%1\t").arg(i + 1) + flat(note.word) +
                QStringLiteral("\t%1\t").arg(note.count) +
                (note.audio_path.isEmpty() ? QStringLiteral("-") : QStringLiteral("audio")) +
                QLatin1Char('\n'))
                   .toUtf8();
    }
    out += (QStringLiteral("deck\t") + result.package +
            QStringLiteral("\t%1\t%2\n").arg(result.notes.size()).arg(result.media_files))
               .toUtf8();
    write_out(stdout, out);
    return finish_stdout();
}

} // namespace

int run_deck(const QStringList &args)
{
    logging::setup_logging();
    // Allocation failure is caught at the edge of the job.
    const int status = catching_allocation_failure([&args] { return deck_job(args); },
                                                   QStringLiteral("the text is"));
    logging::shutdown_logging();
    return status;
}

} // namespace cli
