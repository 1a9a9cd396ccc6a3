#pragma once

#include "stats/stop_request.h"

#include <QStringList>
#include <QVector>

// The word tokens of a text, stored as its distinct words (in order of first
// occurrence) and, for every token in text order, the index of its word.
// Steps that decide once per distinct word (stop words, lemmas, counting)
// then cost an array pass instead of a string hash per token.
struct TokenList
{
    QStringList words;
    QVector<int> ids;

    int size() const { return ids.size(); }
    const QString &at(int i) const { return words.at(ids.at(i)); }
    QStringList to_list() const;
    static TokenList from_list(const QStringList &tokens);
};

// The word tokens of a text: the text lower-cased by the full Unicode case
// mapping, then every maximal run of the letters a-z, in text order, repeats
// kept. Everything else separates tokens, so "don't" gives "don" and "t".
// `stop` is asked every 64 Ki characters; once it says stop, the tokens found
// so far are returned and the caller must not use them as the text's.
TokenList tokenize(const QString &text, const StopFn &stop = StopFn());
QStringList word_tokens(const QString &text);
