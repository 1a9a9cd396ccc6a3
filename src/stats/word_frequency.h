#pragma once

#include "stats/lemma_map.h"
#include "stats/tokens.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One entry of a word list: a word and its count.
struct WordCount
{
    QString word;
    int count = 0;
};
using WordList = QVector<WordCount>;

// Counts each distinct word and orders by count, highest first; equal counts
// keep the order of first occurrence.
WordList count_words(const QStringList &words);

// The counted word list of a text's tokens: stop words and one-letter words
// removed; with `huanyuan_mode` 1 the rest is lemmatized (progress as
// get_orinal_word_list sends it) and filtered again, so a lemma that is a
// stop word or one letter long is dropped too. Reads stopword.txt and (when
// lemmatizing) the lemma map; returns false, with a reason, when the lemma
// map cannot be read. Gives what removeStopwords, get_orinal_word_list,
// removeStopwords and count_words give in turn, deciding once per distinct
// word rather than once per token.
// `lemma_map`, when given, is the map already read for this run.
bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const LemmaMap *lemma_map = nullptr);
bool word_frequency(const QStringList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error);

// The listing without frequencies: every token lemmatized (whatever the
// lemmatization toggle says) and given as (lemma, 1) in text order. No stop
// words are removed and one-letter words remain.
bool frequency_off_listing(const QStringList &tokens, const ProgressFn &progress, WordList *words,
                           QString *error, const StopFn &stop = StopFn());
