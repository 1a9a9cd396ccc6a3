#include "stats/word_frequency.h"

#include "stats/word_lists.h"

#include <QByteArray>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// Orders the words by count, highest first, ties in first-occurrence order.
// `first_seen` lists word indexes in order of first occurrence.
template <typename WordAt>
WordList ordered(const WordAt &word_at, const QVector<int> &first_seen, const QVector<int> &counts)
{
    struct Entry
    {
        int count;
        int id;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(first_seen.size()));
    for (int id : first_seen)
        entries.push_back(Entry{counts.at(id), id});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.count > b.count; });
    WordList list;
    list.reserve(first_seen.size());
    for (const Entry &entry : entries)
        list.append(WordCount{word_at(entry.id), entry.count});
    return list;
}

std::size_t hash_of(std::string_view bytes)
{
    return std::hash<std::string_view>()(bytes);
}

// Byte strings to the integers 0, 1, 2... in order of insertion, open
// addressing over eight-byte slots. The bytes are not copied: they must
// outlive the index.
class ByteIndex final
{
public:
    explicit ByteIndex(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < 2 * expected + 2)
            size *= 2;
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        m_keys.reserve(expected);
    }
    // The value of `key`, or -1.
    int find(std::string_view key) const
    {
        const auto hash = static_cast<std::uint32_t>(hash_of(key));
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot slot = m_slots[i];
            if (slot.value_plus_one == 0)
                return -1;
            if (slot.hash == hash && m_keys[slot.value_plus_one - 1] == key)
                return static_cast<int>(slot.value_plus_one - 1);
        }
    }
    // The value of `key`, which is the number of keys before it when new.
    int insert(std::string_view key)
    {
        const auto hash = static_cast<std::uint32_t>(hash_of(key));
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot slot = m_slots[i];
            if (slot.value_plus_one == 0) {
                m_keys.push_back(key);
                m_slots[i] = Slot{hash, static_cast<std::uint32_t>(m_keys.size())};
                if (m_keys.size() * 2 > m_slots.size())
                    grow();
                return static_cast<int>(m_keys.size() - 1);
            }
            if (slot.hash == hash && m_keys[slot.value_plus_one - 1] == key)
                return static_cast<int>(slot.value_plus_one - 1);
        }
    }

private:
    struct Slot
    {
        std::uint32_t hash;
        std::uint32_t value_plus_one; // 0 where empty
    };
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2, Slot{0, 0});
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.value_plus_one == 0)
                continue;
            std::size_t i = slot.hash & m_mask;
            while (m_slots[i].value_plus_one != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<std::string_view> m_keys;
    std::size_t m_mask = 0;
};

bool is_ascii(std::string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// QString::size() > 1 for valid UTF-8 bytes: UTF-16 code units, two for a
// four-byte sequence.
bool longer_than_one_unit(std::string_view utf8)
{
    int units = 0;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
        if (units > 1)
            return true;
    }
    return false;
}

// Looks the distinct words up in the lemma map in index order, fetching
// what each lookup reads some words ahead: the slot 12 words ahead, the
// entry in it 8 words ahead and its form and lemma 4 words ahead, so that a
// loop over the words waits for many lines at once instead of three in turn
// per word. pass(d) is called for d = 0, 1, 2... in turn; the word itself
// may then be looked up or not. Does nothing without a map.
class SlotsAhead final
{
public:
    SlotsAhead(const LemmaMap *map, const TokenList &tokens)
        : m_map(map), m_count(map ? tokens.words.size() : 0), m_tokens(tokens)
    {
        for (int d = 0; d < kSlot && d < m_count; ++d)
            ask_slot(d);
        for (int d = 0; d < kEntry && d < m_count; ++d)
            m_map->prefetch_entry(m_hash[d % kRing]);
        for (int d = 0; d < kStrings && d < m_count; ++d)
            m_map->prefetch_strings(m_hash[d % kRing]);
    }
    void pass(int d)
    {
        if (d + kSlot < m_count)
            ask_slot(d + kSlot);
        if (d + kEntry < m_count)
            m_map->prefetch_entry(m_hash[(d + kEntry) % kRing]);
        if (d + kStrings < m_count)
            m_map->prefetch_strings(m_hash[(d + kStrings) % kRing]);
    }
    // The lemma of word d, after pass(d).
    std::optional<std::string_view> find(int d) const
    {
        const std::string_view word = m_tokens.letters_of(d);
        return m_map->find(word.data(), word.size(), m_hash[d % kRing]);
    }

private:
    static constexpr int kSlot = 12;
    static constexpr int kEntry = 8;
    static constexpr int kStrings = 4;
    static constexpr int kRing = 16; // more than kSlot: no hash is replaced before its use
    void ask_slot(int d)
    {
        const std::string_view word = m_tokens.letters_of(d);
        const std::uint32_t hash = LemmaMap::hash(word.data(), word.size());
        m_hash[d % kRing] = hash;
        m_map->prefetch(hash);
    }
    const LemmaMap *m_map;
    int m_count;
    const TokenList &m_tokens;
    std::uint32_t m_hash[kRing] = {};
};

// The stop words as UTF-8, for the words that the tokenizer left as bytes.
// An entry that does not survive the trip to UTF-8 and back (a lone
// surrogate) equals no decoded word and is left out.
class StopwordBytes final
{
public:
    explicit StopwordBytes(const QStringList &stopwords) : m_index(std::size_t(stopwords.size()))
    {
        for (const QString &entry : stopwords) {
            QByteArray utf8 = entry.toUtf8();
            if (QString::fromUtf8(utf8) != entry)
                continue;
            m_bytes.push_back(std::move(utf8));
            const QByteArray &kept = m_bytes.back();
            m_index.insert(std::string_view(kept.constData(), std::size_t(kept.size())));
        }
    }
    StopwordBytes(const StopwordBytes &) = delete;
    StopwordBytes &operator=(const StopwordBytes &) = delete;

    // As keeps_word on the text these (valid UTF-8) bytes decode to.
    bool keeps(std::string_view utf8) const
    {
        return longer_than_one_unit(utf8) && m_index.find(utf8) < 0;
    }

private:
    std::deque<QByteArray> m_bytes; // stable: the index points into them
    ByteIndex m_index;
};

// The lemma map of a lemmatizing run: `given` when the caller has one,
// otherwise `own` loaded from the default file. Then the lemma stage's
// progress over the kept tokens, and the stop words logged again, as the
// stage has always reported them. Null, with a reason, when loading fails.
const LemmaMap *start_lemma_stage(const FrequencyInputs &inputs, LemmaMap *own,
                                  qint64 kept_tokens, const ProgressFn &progress,
                                  const QStringList &stopword_list, QString *error)
{
    const LemmaMap *const given = inputs.lemma_map;
    if (!given && inputs.lemma_map_error) {
        if (error)
            *error = *inputs.lemma_map_error;
        return nullptr;
    }
    if (!given && !own->load(LemmaMap::default_path(), error))
        return nullptr;
    const int n = static_cast<int>(kept_tokens);
    if (progress) {
        for (int i = 0; i < n; i += 10)
            progress(i, n, 1);
    }
    log_stopwords(stopword_list);
    return given ? given : own;
}

// Sums each final word's count over the token words that map to it
// (`final_id`, -1 for a dropped word) and lists the final words in order of
// their first token word.
void sum_final_counts(const QVector<int> &final_id, const QVector<int> &token_counts,
                      int final_count, QVector<int> *counts, QVector<int> *first_seen)
{
    counts->fill(0, final_count);
    first_seen->clear();
    first_seen->reserve(final_count);
    for (int d = 0; d < final_id.size(); ++d) {
        const int f = final_id.at(d);
        if (f < 0)
            continue;
        if ((*counts)[f] == 0)
            first_seen->append(f);
        (*counts)[f] += token_counts.at(d);
    }
}

// The steps on QStrings, for token lists that do not carry their letters.
bool word_frequency_of_strings(const TokenList &tokens, int huanyuan_mode,
                               const ProgressFn &progress, WordList *words, QString *error,
                               const FrequencyInputs &inputs)
{
    const QStringList stopword_list = inputs.stopwords ? *inputs.stopwords : get_stopwords();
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
        const LemmaMap *const loaded = start_lemma_stage(inputs, &own_map, kept_tokens,
                                                         progress, stopword_list, error);
        if (!loaded)
            return false;
        const LemmaMap &map = *loaded;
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

    QVector<int> counts;
    QVector<int> first_seen;
    sum_final_counts(final_id, tokens.counts, final_words.size(), &counts, &first_seen);
    *words = ordered([&final_words](int id) { return final_words.at(id); }, first_seen, counts);
    return true;
}

} // namespace

WordLemmas::WordLemmas(const TokenList &tokens, std::shared_ptr<const LemmaMap> map)
    : m_map(std::move(map))
{
    const std::size_t distinct = static_cast<std::size_t>(tokens.words.size());
    std::size_t slot_count = 16;
    while (slot_count < 2 * distinct + 2)
        slot_count *= 2;
    m_slots.assign(slot_count, Slot{0, 0});
    m_at.reserve(distinct + 1);
    m_at.push_back(0);
    m_word_lemma.resize(distinct);
    const bool have_letters = tokens.has_letters();
    if (have_letters)
        m_bytes.reserve(tokens.letters.size());
    QByteArray utf8;
    SlotsAhead ahead(m_map && have_letters ? m_map.get() : nullptr, tokens);
    for (std::size_t d = 0; d < distinct; ++d) {
        ahead.pass(static_cast<int>(d));
        std::string_view word;
        if (have_letters) {
            word = tokens.letters_of(static_cast<int>(d));
        } else {
            utf8 = tokens.words.at(static_cast<int>(d)).toUtf8();
            word = std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        const std::optional<std::string_view> found =
            !m_map         ? std::nullopt
            : have_letters ? ahead.find(static_cast<int>(d))
                           : m_map->find(word.data(), word.size());
        const auto id = static_cast<std::uint32_t>(insert(found ? *found : word));
        m_word_lemma[d] = id | (found ? kMapped : 0u);
    }
}

int WordLemmas::find(std::string_view bytes) const
{
    const auto hash = static_cast<std::uint32_t>(hash_of(bytes));
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = m_slots[i];
        if (slot.id_plus_one == 0)
            return -1;
        const int id = static_cast<int>(slot.id_plus_one - 1);
        if (slot.hash == hash && lemma(id) == bytes)
            return id;
    }
}

int WordLemmas::insert(std::string_view bytes)
{
    const auto hash = static_cast<std::uint32_t>(hash_of(bytes));
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = m_slots[i];
        if (slot.id_plus_one == 0) {
            const int id = lemma_count();
            m_bytes.append(bytes.data(), bytes.size());
            m_at.push_back(static_cast<std::uint32_t>(m_bytes.size()));
            m_slots[i] = Slot{hash, static_cast<std::uint32_t>(id) + 1};
            return id;
        }
        const int id = static_cast<int>(slot.id_plus_one - 1);
        if (slot.hash == hash && lemma(id) == bytes)
            return id;
    }
}

WordList count_words(const QStringList &words)
{
    const TokenList indexed = TokenList::from_list(words);
    QVector<int> first_seen(indexed.words.size());
    std::iota(first_seen.begin(), first_seen.end(), 0);
    return ordered([&indexed](int id) { return indexed.words.at(id); }, first_seen,
                   indexed.counts);
}

// Works on the distinct words and their counts alone. Distinct words stand in
// the order of their first token, so the first kept token of a final word is
// a token of the first distinct word (in that order) that maps to it: counting
// per distinct word in index order gives the token-by-token first-occurrence
// order, and summing the counts gives the token-by-token counts.
//
// Words the tokenizer read are decided on their UTF-8 bytes: the lemma table
// is searched with them as they stand, and lemmas are told apart by their
// bytes, which for valid UTF-8 is telling the texts apart.
bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const LemmaMap *lemma_map,
                    const WordLemmas *word_lemmas)
{
    FrequencyInputs inputs;
    inputs.lemma_map = lemma_map;
    inputs.word_lemmas = word_lemmas;
    return word_frequency(tokens, huanyuan_mode, progress, words, error, inputs);
}

bool word_frequency(const TokenList &tokens, int huanyuan_mode, const ProgressFn &progress,
                    WordList *words, QString *error, const FrequencyInputs &inputs)
{
    if (!tokens.has_letters())
        return word_frequency_of_strings(tokens, huanyuan_mode, progress, words, error, inputs);
    const QStringList stopword_list = inputs.stopwords ? *inputs.stopwords : get_stopwords();
    const StopwordBytes stopwords(stopword_list);
    const int distinct = tokens.words.size();

    // First stop-word removal.
    log_stopwords(stopword_list);
    QVector<int> final_id(distinct);
    qint64 kept_tokens = 0;
    std::size_t kept_words = 0;
    for (int d = 0; d < distinct; ++d) {
        const bool kept = stopwords.keeps(tokens.letters_of(d));
        final_id[d] = kept ? d : -1;
        if (kept) {
            kept_tokens += tokens.counts.at(d);
            ++kept_words;
        }
    }

    // Each token word's final word as an index into `final_words`, or -1
    // where a stop-word removal drops it. Without lemmas they are the
    // token words themselves.
    std::vector<QString> final_words;
    if (huanyuan_mode == 1) {
        LemmaMap own_map;
        const LemmaMap *const loaded = start_lemma_stage(inputs, &own_map, kept_tokens,
                                                         progress, stopword_list, error);
        if (!loaded)
            return false;
        const LemmaMap &map = *loaded;
        const WordLemmas *const word_lemmas = inputs.word_lemmas;
        ByteIndex lemma_index(kept_words);
        std::deque<QByteArray> recoded; // bytes of non-ASCII lemmas, as their text encodes
        final_words.reserve(kept_words);
        // The lemmas found already: what follows depends on a lemma's bytes
        // alone, so a final word (or -1) is decided once per lemma. -2: not yet.
        const bool given = word_lemmas && word_lemmas->word_count() == distinct;
        std::vector<int> final_of_lemma(given ? std::size_t(word_lemmas->lemma_count()) : 0, -2);
        SlotsAhead ahead(given ? nullptr : &map, tokens);
        for (int d = 0; d < distinct; ++d) {
            ahead.pass(d);
            if (final_id.at(d) < 0)
                continue;
            const std::string_view word = tokens.letters_of(d);
            std::optional<std::string_view> found;
            int *decided = nullptr;
            if (given) {
                const int id = word_lemmas->lemma_of(d);
                decided = &final_of_lemma[std::size_t(id)];
                if (*decided != -2) {
                    final_id[d] = *decided;
                    continue;
                }
                if (word_lemmas->mapped(d))
                    found = word_lemmas->lemma(id);
            } else {
                found = ahead.find(d);
            }
            std::string_view lemma = found ? *found : word;
            QString text; // made only for a new final word that is no token word
            if (found && !is_ascii(lemma)) {
                // Keyed by the bytes its text encodes to, as comparing the
                // texts would: bytes that are not valid UTF-8 decode to
                // replacement characters.
                text = QString::fromUtf8(lemma.data(), static_cast<int>(lemma.size()));
                recoded.push_back(text.toUtf8());
                lemma = std::string_view(recoded.back().constData(),
                                         static_cast<std::size_t>(recoded.back().size()));
            }
            if (!stopwords.keeps(lemma)) {
                final_id[d] = -1;
                if (decided)
                    *decided = -1;
                continue;
            }
            const int f = lemma_index.insert(lemma);
            if (decided)
                *decided = f;
            if (f == static_cast<int>(final_words.size())) {
                if (!found || lemma == word)
                    final_words.push_back(tokens.words.at(d));
                else if (text.isNull())
                    final_words.push_back(
                        QString::fromLatin1(lemma.data(), static_cast<int>(lemma.size())));
                else
                    final_words.push_back(std::move(text));
            }
            final_id[d] = f;
        }
    }
    const int final_count =
        huanyuan_mode == 1 ? static_cast<int>(final_words.size()) : distinct;

    QVector<int> counts;
    QVector<int> first_seen;
    sum_final_counts(final_id, tokens.counts, final_count, &counts, &first_seen);
    if (huanyuan_mode == 1)
        *words = ordered([&final_words](int id) { return final_words[std::size_t(id)]; },
                         first_seen, counts);
    else
        *words = ordered([&tokens](int id) { return tokens.words.at(id); }, first_seen, counts);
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
