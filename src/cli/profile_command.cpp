// lexmora-cli profile: the vocabulary profile of documents or standard input.
//
// Writes the profile workbook into the working directory and prints
// tab-separated summary, band, level, known and next lines (see
// README.md); percentages with two decimals and a dot.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "profile/known_words.h"
#include "profile/name_forms.h"
#include "profile/profile_workbook.h"
#include "profile/vocabulary_profile.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"

#include <QFileInfo>

#include <algorithm>

namespace cli {
namespace {

QString tabbed(const QStringList &fields)
{
    QStringList flat_fields;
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
        out += tabbed({QStringLiteral("band"), b.label, QString::number(b.running),
                       percent_text(p.share(b.running)),
                       percent_text(p.share(b.cumulative_running)), QString::number(b.lemmas),
                       percent_text(p.lemma_share(b.lemmas))});
    }
    for (const profile::LevelRow &l : p.levels) {
        out += tabbed({QStringLiteral("level"), l.name, QString::number(l.running),
                       percent_text(p.share(l.running)),
                       percent_text(p.share(l.cumulative_running))});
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

// The text of standard input or of the documents joined, for a job that
// needs it whole: at most kMaxDocumentBytes, every document checked first.
bool read_whole_text(bool from_stdin, const QStringList &files, QString *text, QString *error)
{
    if (from_stdin) {
        // By its descriptor, as feed_standard_input reads it: Qt's Windows
        // file engine reports a read at the end of a sequential FILE as an error.
        QFile in;
        if (!in.open(0, QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read standard input");
            return false;
        }
        const qint64 limit = std::min(standard_input_limit(), kMaxDocumentBytes);
        // A pipe gives what it has at each read: read on to its end, or
        // until past the limit.
        QByteArray bytes;
        for (;;) {
            const QByteArray piece = in.read(limit + 1 - bytes.size());
            if (piece.isEmpty())
                break;
            bytes += piece;
            if (bytes.size() > limit)
                break;
        }
        if (in.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read standard input: %1").arg(in.errorString());
            return false;
        }
        if (bytes.size() > limit) {
            *error = QStringLiteral("standard input is larger than %1 MB, the most a job "
                                    "that keeps the text takes; nothing was counted")
                         .arg(limit / (1024 * 1024));
            return false;
        }
        // Every byte, NULs included: QString::fromUtf8 of a QByteArray would
        // stop at the first NUL.
        *text = QString::fromUtf8(bytes.constData(), bytes.size());
        return true;
    }
    if (!document_count_accepts(files)) {
        *error = QStringLiteral("the first file is not a .txt, .docx or .pdf document");
        return false;
    }
    for (const QString &path : files) {
        *error = refusal_before_reading(path);
        if (!error->isEmpty())
            return false;
    }
    *error = refusal_of_total(files, kMaxDocumentBytes);
    if (!error->isEmpty())
        return false;
    // Joined with nothing between them, as the count joins them.
    for (const QString &path : files) {
        const DocumentText document = read_document(path);
        if (!document.refused.isEmpty()) {
            *error = document.refused;
            return false;
        }
        *text += document.text;
    }
    return true;
}

int profile_job(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption no_lemmatize(QStringLiteral("no-lemmatize"),
                                          QStringLiteral("Profile words as they stand."));
    const QCommandLineOption known_option(
        QStringLiteral("known"),
        QStringLiteral("Words taken as known: level:NAME (中考 高考 四级 六级 考研 托福 雅思 GRE), "
                       "top:N, syllabus (我的大纲词汇.txt) or mine (我的熟词.txt); may be repeated."),
        QStringLiteral("SET"));
    const QCommandLineOption names_option(
        QStringLiteral("names-known"),
        QStringLiteral("Count names (words only ever written with a capital, at least once "
                       "within a sentence) as known, and list them apart."));
    const QCommandLineOption from_stdin_option(
        QStringLiteral("stdin"), QStringLiteral("Profile standard input (UTF-8)."));
    parser.addOptions({no_lemmatize, known_option, names_option, from_stdin_option});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Documents (.txt, .docx, .pdf)."),
                                 QStringLiteral("FILE..."));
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
    for (const QString &set_name : parser.values(known_option)) {
        if (!add_known_set(set_name, &input.known, &error))
            return fail(error);
    }
    if (input.known.use_syllabus) {
        if (!QFileInfo::exists(word_lists::my_dagang_file()))
            return fail(QStringLiteral("the syllabus file %1 is missing")
                            .arg(word_lists::my_dagang_file()));
        input.known.syllabus = get_my_dagang_words();
    }
    // A missing known-words list knows nothing.
    if (input.known.use_mine)
        input.known.mine = profile::read_known_words();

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
        if (!document_count_accepts(files))
            return fail(QStringLiteral("the first file is not a .txt, .docx or .pdf document"));
        // Every document is checked before the first is read.
        for (const QString &path : files) {
            const QString refused = refusal_before_reading(path, kMaxStreamedTextBytes);
            if (!refused.isEmpty())
                return fail(refused);
        }
        const QString refused = refusal_of_total(files, kMaxStreamedTextBytes);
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
