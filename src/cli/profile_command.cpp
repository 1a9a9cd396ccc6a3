// lexmora-cli profile: the vocabulary profile of documents or standard input.
//
// Writes the profile workbook into the working directory and prints
// tab-separated summary, band, level, known and next lines (see
// README.md); percentages with two decimals and a dot.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/text_job.h"
#include "profile/name_forms.h"
#include "profile/profile_workbook.h"
#include "profile/vocabulary_profile.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/tokens.h"

namespace cli {
namespace {

// Gathers the known words, feeds the input to one Tokenizer, has make_profile compute the result
// from it, then saves the workbook and prints the same result as lines. Data flows one way:
// options fill a ProfileInput, text fills the tokenizer, and both meet in make_profile.
// profile_lines turns the finished profile into text and relies on tabbed for each line. Every
// failure returns at once through fail, so a later step can count on the earlier ones having
// succeeded.
QString tabbed(const QStringList &fields)
{
    QStringList flat_fields;
    // Each field is flattened before the join, so the tabs in the line are separators alone: three
    // fields always give two tabs.
    for (const QString &field : fields)
        flat_fields << flat(field);
    return flat_fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString profile_lines(const profile::VocabularyProfile &p)
{
    using profile::percent_text;
    QString out = tabbed({QStringLiteral("summary"), QString::number(p.running_words),
                          QString::number(p.distinct_lemmas)});
    for (const profile::BandRow &b : p.bands) {
        out +=
            tabbed({QStringLiteral("band"), b.label, QString::number(b.running),
                    percent_text(p.share(b.running)), percent_text(p.share(b.cumulative_running)),
                    QString::number(b.lemmas), percent_text(p.lemma_share(b.lemmas))});
    }
    for (const profile::LevelRow &l : p.levels) {
        out +=
            tabbed({QStringLiteral("level"), l.name, QString::number(l.running),
                    percent_text(p.share(l.running)), percent_text(p.share(l.cumulative_running))});
    }
    out += tabbed({QStringLiteral("known"), QString::number(p.known_running),
                   percent_text(p.share(p.known_running)), QString::number(p.known_lemmas),
                   percent_text(p.lemma_share(p.known_lemmas))});
    for (const profile::NameRow &n : p.names)
        out += tabbed({QStringLiteral("name"), n.form, QString::number(n.count)});
    for (int i = 0; i < p.next.size(); ++i) {
        const profile::NextRow &n = p.next.at(i);
        out += tabbed({QStringLiteral("next"), QString::number(i + 1), n.lemma,
                       QString::number(n.count), percent_text(p.share(n.covered_after))});
    }
    return out;
}

int profile_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption no_lemmatize(QStringLiteral("no-lemmatize"),
                                          QStringLiteral("Profile words as they stand."));
    const QCommandLineOption known_option = known_sets_option();
    const QCommandLineOption names_option(
        QStringLiteral("names-known"),
        QStringLiteral("Count names (words only ever written with a capital, at least once "
                       "within a sentence) as known, and list them apart."));
    const QCommandLineOption from_stdin_option(QStringLiteral("stdin"),
                                               QStringLiteral("Profile standard input (UTF-8)."));
    parser.addOptions({no_lemmatize, known_option, names_option, from_stdin_option});
    add_documents_argument(parser);
    int status = 0;
    if (!parse_verb(parser, args,
                    QStringLiteral("Prints the vocabulary profile of a text: frequency bands, "
                                   "exam levels, the known share and the words to learn next."),
                    &status))
        return status;

    const bool from_stdin = parser.isSet(from_stdin_option);
    const QStringList files = parser.positionalArguments();
    if (from_stdin == !files.isEmpty())
        return fail(QStringLiteral("give either --stdin or at least one FILE"));

    profile::ProfileInput input;
    input.lemmatize = !parser.isSet(no_lemmatize);
    input.names_known = parser.isSet(names_option);
    QString error;
    if (!read_known_sets(parser.values(known_option), &input.known, &error))
        return fail(error);

    // Cut into tokens as they are read, the order dropped: the profile needs
    // only the distinct words and what follows each, so a text may be as
    // large as a count's. Names are told by the text's case: with them the
    // text is held whole, as large as one document may be.
    Tokenizer tokenizer;
    QString text;
    if (input.names_known) {
        if (!read_whole_text(from_stdin, files, &text, &error))
            return fail(error);
        tokenizer.feed(text);
    } else if (from_stdin) {
        if (!feed_standard_input(tokenizer, &error))
            return fail(error);
    } else {
        // Every document is checked before the first is read.
        const QString refused =
            refusal_of_documents(files, kMaxStreamedTextBytes, kMaxStreamedTextBytes);
        if (!refused.isEmpty())
            return fail(refused);
        // Fed one after another, the documents join as their texts would.
        for (const QString &path : files) {
            QString failure;
            const FeedResult fed = feed_utf8_text_document(path, tokenizer, StopFn(), &failure);
            if (fed == FeedResult::Failed)
                return fail(failure);
            if (fed == FeedResult::NotTaken) {
                const DocumentText document = read_document(path);
                if (!document.refused.isEmpty())
                    return fail(document.refused);
                tokenizer.feed(document.text);
            }
        }
    }

    if (input.names_known)
        input.name_forms = profile::find_name_forms(text);
    text.clear();
    profile::VocabularyProfile result;
    if (!make_profile(tokenizer.finish(), input, &result, &error))
        return fail(error);
    if (!profile::write_profile_workbook(result, profile::profile_workbook_name(), &error))
        return fail(error);
    write_out(stdout, profile_lines(result).toUtf8());
    return finish_stdout();
}

} // namespace

int run_profile(const QStringList &args)
{
    // Allocation failure is caught at the edge of the job.
    return catching_allocation_failure([&args] { return profile_job(args); },
                                       QStringLiteral("the text is"));
}

} // namespace cli
