#include "stats/word_frequency.h"

#include "stats/word_index.h"
#include "stats/word_lists.h"

#include <algorithm>

namespace {

// Orders (id, count) by count, highest first, ties in first-occurrence order.
WordList ordered(const QStringList &words, const QVector<int> &first_seen,
                 const QVector<int> &counts)
{
    WordList list;
    list.reserve(first_seen.size());
    for (int id : first_seen)
        list.append(WordCount{words.at(id), counts.at(id)});
    std::stable_sort(list.begin(), list.end(),
                     [](const WordCount &a, const WordCount &b) { return a.count > b.count; });
    return list;
}

} // namespace

WordList count_words(const QStringList &words)
{
    const TokenList indexed = TokenList::from_list(words);
    QVector<int> counts(indexed.words.size(), 0);
    QVector<int> first_seen;
    for (int id : indexed.ids) {
        if (counts[id]++ == 0)
            first_seen.append(id);
    }
    return ordered(indexed.words, first_seen, counts);
}

bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error)
{
    const QStringList stopword_list = get_stopwords();
    const QSet<QString> stopwords(stopword_list.cbegin(), stopword_list.cend());
    const int distinct = tokens.words.size();

    // First stop-word removal.
    log_stopwords(stopword_list);
    QVector<char> kept_word(distinct);
    for (int d = 0; d < distinct; ++d)
        kept_word[d] = keeps_word(tokens.words.at(d), stopwords);
    QVector<int> kept;
    kept.reserve(tokens.size());
    for (int id : tokens.ids) {
        if (kept_word.at(id))
            kept.append(id);
    }

    // Each token word's final word (its lemma, when lemmatizing) as an index
    // into `final_words`; -1 where the second stop-word removal drops it.
    QStringList final_words = tokens.words;
    QVector<int> final_id(distinct);
    for (int d = 0; d < distinct; ++d)
        final_id[d] = kept_word.at(d) ? d : -1;
    if (huanyuan_mode == 1) {
        LemmaMap map;
        if (!map.load(LemmaMap::default_path(), error))
            return false;
        const int n = kept.size();
        if (progress) {
            for (int i = 0; i < n; i += 10)
                progress(i, n, 1);
        }
        log_stopwords(stopword_list);
        WordIndex lemma_index;
        for (int d = 0; d < distinct; ++d) {
            if (!kept_word.at(d))
                continue;
            const QString lemma = map.lemma(tokens.words.at(d));
            final_id[d] = keeps_word(lemma, stopwords) ? lemma_index.insert(lemma) : -1;
        }
        final_words = lemma_index.take_words();
    }

    QVector<int> counts(final_words.size(), 0);
    QVector<int> first_seen;
    for (int id : kept) {
        const int f = final_id.at(id);
        if (f >= 0 && counts[f]++ == 0)
            first_seen.append(f);
    }
    *words = ordered(final_words, first_seen, counts);
    return true;
}

bool word_frequency(const QStringList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error)
{
    return word_frequency(TokenList::from_list(tokens), huanyuan_mode, progress, words, error);
}

bool frequency_off_listing(const QStringList &tokens, const ProgressFn &progress, WordList *words,
                           QString *error, const StopFn &stop)
{
    QStringList lemmas;
    if (!get_orinal_word_list(tokens, progress, &lemmas, error, stop))
        return false;
    words->clear();
    words->reserve(lemmas.size());
    for (const QString &lemma : lemmas)
        words->append(WordCount{lemma, 1});
    return true;
}
