#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// Names of people and places in a text, told by their case alone.
namespace profile {

// The word forms of `text` (as tokens: lower-case a-z, UTF-8) that occur
// only with a capital first letter and at least once not at the start of a
// sentence. The test is made on each token as the text shows it, before
// any lemmatization:
// - a token whose first character is not a capital (upper or title case)
//   rules its form out;
// - a token in capitals throughout ("CHAPTER", a heading; "I") tells
//   nothing either way;
// - a sentence starts at the start of the text, after a line end, and
//   after ".", "?", "!" or "…" with only blanks, quotes, brackets, dashes,
//   "_" or "*" between ("Absurd!--Excellently"); a "." after a title (Mr,
//   Mrs, Ms, Messrs, Dr, St, Mme, Mlle, Prof, Rev, Capt, Col, Gen, Lt, Sgt,
//   Hon) or after one capital letter (an initial) ends no sentence.
QSet<QByteArray> find_name_forms(const QString &text);

} // namespace profile
