#pragma once

#include "profile/vocabulary_profile.h"
#include "stats/lemma_map.h"
#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// The notes of a study deck: one per lemma of a text to learn, in the
// profile's learn-next order, with the fields a card shows.
namespace deck {

// The fields of a note, in this order.
enum Field { Word, Phonetic, Meaning, Sentence, Examples, Audio, Count, Level, FieldCount };
const QStringList &field_names();

QString default_deck_name(); // "Lexmora"

struct DeckOptions
{
    bool lemmatize = true;
    profile::KnownSet known;
    // Names of the text count as known (profile::find_name_forms): no note
    // for them, and no sentence of theirs stands for another note.
    bool names_known = false;
    int min_count = 1; // running words a lemma needs at least
    int limit = 0;     // notes at most; 0 for all
    bool examples = false;
    bool audio = true;                         // sounds from the pronunciation folder
    bool download = false;                     // sounds the folder lacks fetched
    QString deck_name;                         // empty: default_deck_name()
    QString dictionary_path;                   // empty: the built-in dictionary
    QString lemma_map_path;                    // empty: the shipped lemma map
    std::shared_ptr<const LemmaMap> lemma_map; // read already: used instead
    QString pronunciation_folder = QStringLiteral("mp3");
    int download_interval_s = 2;
    int download_timeout_ms = 30000;

    QString effective_deck_name() const;
};

struct DeckNote
{
    QString word;  // the lemma
    int count = 0; // its running words in the text
    // HTML field texts.
    QString phonetic;
    QString meaning;
    QString sentence;
    QString examples;
    QString level;      // its lowest exam level, empty for none
    QString band;       // the 1,000-band of its rank ("off-list" for none)
    QString form;       // the form that the sentence shows, as the text has it
    QString audio_path; // the sound that goes into the package; empty for none

    // The fields in field order, the sound as [sound:NAME].
    QStringList fields() const;
    QStringList tags() const;
};

// The notes of a text: the lemmas that the chosen known sets leave unknown,
// most frequent first (ties by first occurrence), each with at least
// min_count running words, at most `limit` of them; running words,
// contractions and lemmas as the vocabulary profile counts them. The first
// sentence of the text holding one of a lemma's forms, the dictionary's
// phonetic and meaning (line breaks as <br>), the lowest exam level and the
// rank's band, corpus examples when asked for, and the pronunciation
// folder's file of the lemma or of the form in the sentence when sounds are
// asked for. Returns false, with a reason, when the lemma map, the
// dictionary or a corpus file cannot be read, or `stop` says stop.
bool make_notes(const QString &text, const DeckOptions &options, QVector<DeckNote> *notes,
                const StopFn &stop, QString *error);

} // namespace deck
