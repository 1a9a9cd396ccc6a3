#include "stats/word_frequency.h"

#include "stats/word_lists.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>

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
    QVector<int> first_seen(indexed.words.size());
    std::iota(first_seen.begin(), first_seen.end(), 0);
    return ordered(indexed.words, first_seen, indexed.counts);
}

// Works on the distinct words and their counts alone. Distinct words stand in
// the order of their first token, so the first kept token of a final word is
// a token of the first distinct word (in that order) that maps to it: counting
// per distinct word in index order gives the token-by-token first-occurrence
// order, and summing the counts gives the token-by-token counts.
bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const LemmaMap *lemma_map)
{
    const QStringList stopword_list = get_stopwords();
    const QSet<QString> stopwords(stopword_list.cbegin(), stopword_list.cend());
    const int distinct = tokens.words.size();

    // First stop-word removal.
    log_stopwords(stopword_list);
    QVector<char> kept_word(distinct);
    qint64 kept_tokens = 0;
    for (int d = 0; d < distinct; ++d) {
        kept_word[d] = keeps_word(tokens.words.at(d), stopwords);
        if (kept_word[d])
            kept_tokens += tokens.counts.at(d);
    }

    // Each token word's final word (its lemma, when lemmatizing) as an index
    // into `final_words`; -1 where a stop-word removal drops it.
    QStringList final_words = tokens.words;
    QVector<int> final_id(distinct);
    for (int d = 0; d < distinct; ++d)
        final_id[d] = kept_word.at(d) ? d : -1;
    if (huanyuan_mode == 1) {
        LemmaMap own_map;
        if (!lemma_map && !own_map.load(LemmaMap::default_path(), error))
            return false;
        const LemmaMap &map = lemma_map ? *lemma_map : own_map;
        const int n = static_cast<int>(kept_tokens);
        if (progress) {
            for (int i = 0; i < n; i += 10)
                progress(i, n, 1);
        }
        log_stopwords(stopword_list);
        QHash<QString, int> lemma_index;
        final_words.clear();
        for (int d = 0; d < distinct; ++d) {
            if (!kept_word.at(d))
                continue;
            const QString lemma = map.lemma(tokens.words.at(d));
            if (!keeps_word(lemma, stopwords)) {
                final_id[d] = -1;
                continue;
            }
            auto it = lemma_index.find(lemma);
            if (it == lemma_index.end()) {
                it = lemma_index.insert(lemma, final_words.size());
                final_words.append(lemma);
            }
            final_id[d] = it.value();
        }
    }

    QVector<int> counts(final_words.size(), 0);
    QVector<int> first_seen;
    for (int d = 0; d < distinct; ++d) {
        const int f = final_id.at(d);
        if (f < 0)
            continue;
        if (counts[f] == 0)
            first_seen.append(f);
        counts[f] += tokens.counts.at(d);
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
