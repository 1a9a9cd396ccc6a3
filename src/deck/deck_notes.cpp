#include "deck/deck_notes.h"

#include "deck/corpus_examples.h"
#include "deck/pronunciations.h"
#include "deck/text_sentences.h"
#include "profile/name_forms.h"
#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"
#include "stats/tokens.h"

#include <QHash>
#include <string>
#include <string_view>
#include <unordered_map>

namespace deck {

namespace {

QString html_lines(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return html;
}

QString band_of(int rank)
{
    using namespace profile;
    const int band =
        rank < 1 || rank > kBandCount * kBandSize ? kBandCount : (rank - 1) / kBandSize;
    return band_label(band);
}

// The first token of each note's lemma in the text, found as the profile
// takes tokens for running words: contraction pieces none, a negation stem
// before "t" its verb, the rest their lemma.
void find_first_forms(const QString &text, const LemmaMap *map, const QSet<QByteArray> &names,
                      QVector<DeckNote> *notes)
{
    QHash<QByteArray, int> note_of_lemma;
    for (int i = 0; i < notes->size(); ++i)
        note_of_lemma.insert(notes->at(i).word.toUtf8(), i);
    int missing = notes->size();
    if (missing == 0)
        return;
    // Decided once per word and whether "t" follows it; -1 for no note.
    std::unordered_map<std::string, int> decided;
    const auto note_of = [&](const std::string &letters, bool before_t) {
        std::string key = letters;
        if (before_t)
            key += '\1';
        const auto found = decided.find(key);
        if (found != decided.end())
            return found->second;
        int note = -1;
        const QString word = QString::fromLatin1(letters.data(), int(letters.size()));
        const QString verb = before_t ? profile::negation_stem_verb(word) : QString();
        // A name is known and no form of any note (Rose is not "rise").
        const bool name =
            verb.isEmpty() &&
            names.contains(QByteArray::fromRawData(letters.data(), int(letters.size())));
        if (!name && !profile::drops_as_contraction(word)) {
            const std::string running = verb.isEmpty() ? letters : verb.toStdString();
            std::string_view lemma = running;
            if (map) {
                if (const auto mapped = map->find(running.data(), running.size()))
                    lemma = *mapped;
            }
            note = note_of_lemma.value(QByteArray(lemma.data(), int(lemma.size())), -1);
        }
        decided.emplace(std::move(key), note);
        return note;
    };
    struct Pending
    {
        int begin = -1;
        int end = 0;
        std::string letters;
    } pending;
    const auto settle = [&](bool before_t) {
        const int note = note_of(pending.letters, before_t);
        if (note >= 0 && (*notes)[note].sentence.isEmpty()) {
            DeckNote &n = (*notes)[note];
            n.form = text.mid(pending.begin, pending.end - pending.begin);
            n.sentence = text_sentences::sentence_field(text, pending.begin, pending.end);
            --missing;
        }
    };
    // Each token is settled once the next one shows whether it is "t".
    text_sentences::scan_tokens(text, [&](int begin, int end, const std::string &letters) {
        if (pending.begin >= 0) {
            settle(letters == "t");
            if (missing == 0)
                return false;
        }
        pending.begin = begin;
        pending.end = end;
        pending.letters = letters;
        return true;
    });
    if (pending.begin >= 0 && missing > 0)
        settle(false);
}

bool look_up_entries(const QString &dictionary_path, QVector<DeckNote> *notes, QString *error)
{
    profile::WordFacts facts(dictionary_path);
    SqliteDatabase db;
    SqliteStatement entry;
    const QString path =
        dictionary_path.isEmpty() ? SmallDictionary::default_path() : dictionary_path;
    QString reason;
    if (!db.open_read_only(path, &reason) ||
        !entry.prepare(db,
                       QStringLiteral("SELECT phonetic, meaning FROM englishwords WHERE word = ?"),
                       &reason)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    for (DeckNote &note : *notes) {
        profile::LemmaFacts found;
        if (!facts.facts(note.word, &found, error))
            return false;
        note.level = profile::level_name(found.level);
        note.band = band_of(found.rank);
        if (!entry.reset_and_bind_text(1, note.word, &reason)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
            return false;
        }
        switch (entry.step(&reason)) {
        case SqliteStatement::Step::Error:
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
            return false;
        case SqliteStatement::Step::Done:
            break;
        case SqliteStatement::Step::Row:
            if (entry.column_type(0) != SqliteStatement::Type::Null)
                note.phonetic = entry.column_text(0).trimmed().toHtmlEscaped();
            if (entry.column_type(1) != SqliteStatement::Type::Null)
                note.meaning = html_lines(entry.column_text(1).trimmed());
            break;
        }
    }
    return true;
}

} // namespace

const QStringList &field_names()
{
    static const QStringList names = {QStringLiteral("Word"),     QStringLiteral("Phonetic"),
                                      QStringLiteral("Meaning"),  QStringLiteral("Sentence"),
                                      QStringLiteral("Examples"), QStringLiteral("Audio"),
                                      QStringLiteral("Count"),    QStringLiteral("Level")};
    return names;
}

QString default_deck_name()
{
    return QStringLiteral("Lexmora");
}

QString DeckOptions::effective_deck_name() const
{
    const QString name = deck_name.trimmed();
    return name.isEmpty() ? default_deck_name() : name;
}

QStringList DeckNote::fields() const
{
    QStringList out;
    out << word.toHtmlEscaped() << phonetic << meaning << sentence << examples
        << (audio_path.isEmpty()
                ? QString()
                : QStringLiteral("[sound:") + pronunciations::media_name(word) + QLatin1Char(']'))
        << QString::number(count) << level;
    return out;
}

QStringList DeckNote::tags() const
{
    QStringList out;
    if (!level.isEmpty())
        out << level;
    out << band;
    return out;
}

bool make_notes(const QString &text, const DeckOptions &options, QVector<DeckNote> *notes,
                const StopFn &stop, QString *error)
{
    notes->clear();
    const auto stopped = [&] {
        if (!stop_requested(stop))
            return false;
        *error = QStringLiteral("stopped");
        return true;
    };
    std::shared_ptr<const LemmaMap> map;
    if (options.lemmatize) {
        map = LemmaMap::given_or_loaded(options.lemma_map, options.lemma_map_path, error);
        if (!map)
            return false;
    }
    profile::ProfileInput input;
    input.lemmatize = options.lemmatize;
    input.known = options.known;
    input.dictionary_path = options.dictionary_path;
    input.lemma_map = map;
    input.learn_all = true;
    input.names_known = options.names_known;
    if (options.names_known)
        input.name_forms = profile::find_name_forms(text);
    profile::VocabularyProfile learn;
    if (!make_profile(tokenize(text), input, &learn, error) || stopped())
        return false;

    for (const profile::NextRow &row : learn.next) {
        if (row.count < options.min_count || (options.limit > 0 && notes->size() >= options.limit))
            break; // most frequent first: no later lemma has more
        DeckNote note;
        note.word = row.lemma;
        note.count = row.count;
        notes->append(note);
    }
    find_first_forms(text, map.get(), input.name_forms, notes);
    if (stopped() || !look_up_entries(options.dictionary_path, notes, error))
        return false;

    if (options.examples && !notes->isEmpty()) {
        QStringList lemmas;
        for (const DeckNote &note : *notes)
            lemmas << note.word;
        QStringList examples;
        if (!corpus_examples::find_examples(lemmas, &examples, stop, error))
            return false;
        for (int i = 0; i < notes->size(); ++i)
            (*notes)[i].examples = examples.at(i);
    }
    if (options.audio) {
        pronunciations::PronunciationFolder folder;
        folder.load(options.pronunciation_folder);
        for (DeckNote &note : *notes)
            note.audio_path = folder.find({note.word, note.form});
    }
    return !stopped();
}

} // namespace deck
