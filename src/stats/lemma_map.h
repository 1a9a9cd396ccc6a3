#pragma once

#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// Progress of a long step: value, maximum, stage (1 lemmatizing, 2 counting).
using ProgressFn = std::function<void(int value, int maximum, int stage)>;

// Inflected form -> lemma, read from a UTF-8 CSV file whose header names the
// columns `after_word` and `real_word` (in any position; other columns are
// ignored). When a form occurs in several records the last one wins.
//
// Every form and lemma lives in one byte buffer, found through a flat
// open-addressing table: loading the shipped map (some 88,000 pairs) makes
// three allocations instead of two strings and a node per pair, and freeing
// it is as quick.
class LemmaMap final
{
public:
    // The shipped map, data/lemma.en.r2a.csv in the resource folder.
    static QString default_path();

    // Returns false, with a reason, when the file cannot be read, is not
    // valid UTF-8 or lacks one of the two columns.
    bool load(const QString &path, QString *error);
    bool load_from_text(const QString &csv_text, QString *error);
    // `utf8`: the file's bytes, already checked to be valid UTF-8.
    bool load_from_utf8(const QByteArray &utf8, QString *error);

    // The lemma of `word`, or `word` itself when the map has none. Applied
    // once: a lemma is not looked up again.
    QString lemma(const QString &word) const;
    // The lemma of a UTF-8 word, or nullptr when the map has none.
    const std::string *find(const char *word, std::size_t size) const;
    int size() const { return static_cast<int>(m_pairs.size()); }

private:
    struct Pair
    {
        std::size_t form_offset;
        std::uint32_t form_size;
        std::uint32_t hash;
        std::string lemma;
    };
    void insert(const std::string &form, const std::string &lemma);
    void grow();

    std::string m_forms;      // every form's bytes, one after another
    std::vector<Pair> m_pairs;
    std::vector<int> m_slots; // index into m_pairs, or -1
};

// Replaces every word by its lemma, reading the map from its file anew, and
// reports (i, n, 1) at every position i that is a multiple of 10. Returns
// false, with a reason, when the map cannot be read or `stop` says stop.
bool get_orinal_word_list(const QStringList &words, const ProgressFn &progress, QStringList *lemmas,
                          QString *error, const StopFn &stop = StopFn());
