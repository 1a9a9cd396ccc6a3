#pragma once

#include "stats/stop_request.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// Progress of a long step: value, maximum, stage (1 lemmatizing, 2 counting).
using ProgressFn = std::function<void(int value, int maximum, int stage)>;

// Inflected form -> lemma, read from a UTF-8 CSV file whose header names the
// columns `after_word` and `real_word` (in any position; other columns are
// ignored). When a form occurs in several records the last one wins.
class LemmaMap final
{
public:
    // The shipped map, data/lemma.en.r2a.csv in the resource folder.
    static QString default_path();

    // Returns false, with a reason, when the file cannot be read, is not
    // valid UTF-8 or lacks one of the two columns.
    bool load(const QString &path, QString *error);
    bool load_from_text(const QString &csv_text, QString *error);

    // The lemma of `word`, or `word` itself when the map has none. Applied
    // once: a lemma is not looked up again.
    QString lemma(const QString &word) const { return m_map.value(word, word); }
    int size() const { return m_map.size(); }

private:
    QHash<QString, QString> m_map;
};

// Replaces every word by its lemma, reading the map from its file anew, and
// reports (i, n, 1) at every position i that is a multiple of 10. Returns
// false, with a reason, when the map cannot be read or `stop` says stop.
bool get_orinal_word_list(const QStringList &words, const ProgressFn &progress, QStringList *lemmas,
                          QString *error, const StopFn &stop = StopFn());
