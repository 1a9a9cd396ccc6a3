#pragma once

#include "common/hash_index.h"
#include "stats/lemma_map.h"
#include "stats/tokens.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One entry of a word list: a word and its count.
struct WordCount
{
    QString word;
    int count = 0;
};
using WordList = QVector<WordCount>;

// The lemma of every distinct word of a token list, each found once in the
// lemma map. The count's lemma stage and the vocabulary profile (which needs
// the lemmas of stop words too) share it. Lemmas are numbered in order of
// their first word and held as UTF-8 bytes of their own, so that the object
// stands alone once made and may be read from several threads.
class WordLemmas final
{
public:
    // Every word of `tokens` looked up in `map` (a word the map lacks is its
    // own lemma); without a map every word is its own lemma.
    WordLemmas(const TokenList &tokens, std::shared_ptr<const LemmaMap> map);

    int word_count() const { return static_cast<int>(m_word_lemma.size()); }
    int lemma_count() const { return static_cast<int>(m_at.size()) - 1; }
    // The number of word `word`'s lemma.
    int lemma_of(int word) const
    {
        return static_cast<int>(m_word_lemma[static_cast<std::size_t>(word)] & kIdMask);
    }
    // Whether the map gave word `word` its lemma.
    bool mapped(int word) const
    {
        return (m_word_lemma[static_cast<std::size_t>(word)] & kMapped) != 0;
    }
    std::string_view lemma(int id) const
    {
        const std::size_t at = m_at[static_cast<std::size_t>(id)];
        return std::string_view(m_bytes).substr(at, m_at[static_cast<std::size_t>(id) + 1] - at);
    }
    // The number of the lemma with these bytes; -1 when no word has it.
    int find(std::string_view bytes) const;
    // The map the lemmas came from; null when there was none.
    const std::shared_ptr<const LemmaMap> &map() const { return m_map; }

private:
    int insert(std::string_view bytes);

    static constexpr std::uint32_t kMapped = 1u << 31;
    static constexpr std::uint32_t kIdMask = kMapped - 1;
    std::shared_ptr<const LemmaMap> m_map;
    std::string m_bytes; // lemma i is [m_at[i], m_at[i + 1])
    std::vector<std::uint32_t> m_at;
    std::vector<std::uint32_t> m_word_lemma; // per word: its lemma's number, kMapped
    HashIndex m_index;                       // the lemmas by their bytes
};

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
// `lemma_map`, when given, is the map already read for this run;
// `word_lemmas`, when given, the lemmas of `tokens`' words from that map,
// which are then not looked up again.
bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const LemmaMap *lemma_map = nullptr,
                    const WordLemmas *word_lemmas = nullptr);

// What a run has read already for word_frequency, which then does not read
// it again. Each part may be left out (null) and is then read as usual.
struct FrequencyInputs
{
    const LemmaMap *lemma_map = nullptr;     // the map read for this run
    const WordLemmas *word_lemmas = nullptr; // the tokens' lemmas from that map
    const QStringList *stopwords = nullptr;  // stopword.txt as read for this run
    // Without lemma_map: reading the map for this run failed for this
    // reason, which the lemma stage reports where it would read the map.
    const QString *lemma_map_error = nullptr;
};
bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const FrequencyInputs &inputs);
bool word_frequency(const QStringList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error);

// Whether word_frequency may split the per-word work of a large token list
// over two threads (on by default). The result is the same either way; tests
// and benchmarks turn it off to compare.
void set_word_frequency_in_parallel(bool on);
bool word_frequency_in_parallel();
// For tests: called on the second thread each time it has taken a run of
// words, before it decides them, so that a test can hold it up there as a
// busy core would. Set it only while no
// count runs; an empty function removes it.
void set_word_frequency_helper_hook(std::function<void()> hook);

// The listing without frequencies: every token lemmatized (whatever the
// lemmatization toggle says) and given as (lemma, 1) in text order. No stop
// words are removed and one-letter words remain.
bool frequency_off_listing(const QStringList &tokens, const ProgressFn &progress, WordList *words,
                           QString *error, const StopFn &stop = StopFn());
