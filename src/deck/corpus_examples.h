#pragma once

#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Example lines for a deck's words from the corpus folders of the corpus
// tab, found by its search (corpus/search_word).
namespace corpus_examples {

constexpr int kExamplesPerWord = 3;

// For each lemma, up to kExamplesPerWord lines of the subtitle folder (by
// line) and then the article folder (by sentence) in which the lemma stands
// as the corpus tab's search finds it, as HTML lines joined by <br>; empty
// where none matched. A folder that does not exist adds nothing. Returns
// false, with a reason, when a corpus file cannot be read or `stop` says stop.
bool find_examples(const QStringList &lemmas, QStringList *examples, const StopFn &stop,
                   QString *error);

} // namespace corpus_examples
