#include "stats/word_frequency.h"

#include "common/prefetch.h"
#include "common/side_work.h"
#include "stats/word_lists.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

std::atomic<bool> g_in_parallel{true};
std::function<void()> g_helper_hook; // tests only

// Counts at or above this are few (the most frequent words): they are
// sorted apart, the rest placed by a counting sort.
constexpr int kCountBuckets = 4096;

// The positions 0..n-1 of `count_at` (given in first-occurrence order) by
// count, highest first, equal counts in their given order: a stable sort by
// count. Counts are positive.
template <typename CountAt> std::vector<int> by_count(int n, const CountAt &count_at)
{
    std::vector<int> order(static_cast<std::size_t>(n));
    std::vector<int> large; // positions whose count has no bucket
    std::vector<int> bucket_start(kCountBuckets + 1, 0);
    for (int i = 0; i < n; ++i) {
        const int count = count_at(i);
        if (count >= kCountBuckets)
            large.push_back(i);
        else
            ++bucket_start[static_cast<std::size_t>(std::max(count, 0))];
    }
    std::stable_sort(large.begin(), large.end(),
                     [&count_at](int a, int b) { return count_at(a) > count_at(b); });
    std::copy(large.cbegin(), large.cend(), order.begin());
    // Highest count first: bucket c starts after every larger count.
    int at = static_cast<int>(large.size());
    for (int c = kCountBuckets - 1; c >= 0; --c) {
        const int size = bucket_start[static_cast<std::size_t>(c)];
        bucket_start[static_cast<std::size_t>(c)] = at;
        at += size;
    }
    for (int i = 0; i < n; ++i) {
        const int count = count_at(i);
        if (count < kCountBuckets)
            order[static_cast<std::size_t>(
                bucket_start[static_cast<std::size_t>(std::max(count, 0))]++)] = i;
    }
    return order;
}

// The words at positions 0..n-1 (given in first-occurrence order) as a
// list by count, highest first, ties in their given order.
template <typename CountAt, typename WordAt>
WordList listed_by_count(int n, const CountAt &count_at, const WordAt &word_at)
{
    const std::vector<int> order = by_count(n, count_at);
    WordList list;
    list.reserve(n);
    for (int i : order)
        list.append(WordCount{word_at(i), count_at(i)});
    return list;
}

// Orders the words by count, highest first, ties in first-occurrence order.
// `first_seen` lists word indexes in order of first occurrence.
template <typename WordAt>
WordList ordered(const WordAt &word_at, const QVector<int> &first_seen, const QVector<int> &counts)
{
    return listed_by_count(
        first_seen.size(), [&](int i) { return counts.at(first_seen.at(i)); },
        [&](int i) { return word_at(first_seen.at(i)); });
}

bool same_bytes(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::same_bytes(a.data(), b.data(), a.size());
}

// Byte strings numbered 0, 1, 2... in order of insertion. The bytes are
// not copied: they must outlive the index.
class ByteIndex final
{
public:
    explicit ByteIndex(std::size_t expected) : m_index(expected) { m_keys.reserve(expected); }
    // The number of `key`, given hash_bytes() of it, or -1.
    int find(std::string_view key, std::uint32_t hash) const
    {
        return m_index.find(hash, [&](int n) { return same_bytes(m_keys[std::size_t(n)], key); });
    }
    // The number of `key`, given hash_bytes() of it: the number of keys
    // before it when new.
    int insert(std::string_view key, std::uint32_t hash)
    {
        const int n = m_index.insert(
            hash, [&](int known) { return same_bytes(m_keys[std::size_t(known)], key); });
        if (std::size_t(n) == m_keys.size())
            m_keys.push_back(key);
        return n;
    }
    void prefetch(std::uint32_t hash) const { m_index.prefetch(hash); }

private:
    HashIndex m_index;
    std::vector<std::string_view> m_keys;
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
// per word. pass(d) is called for d = begin, begin + 1... end - 1 in turn;
// the word itself may then be looked up or not. Does nothing without a map.
class SlotsAhead final
{
public:
    SlotsAhead(const LemmaMap *map, const TokenList &tokens)
        : SlotsAhead(map, tokens, 0, tokens.words.size())
    {
    }
    SlotsAhead(const LemmaMap *map, const TokenList &tokens, int begin, int end)
        : m_map(map), m_end(map ? end : begin), m_tokens(tokens)
    {
        for (int d = begin; d < begin + kSlot && d < m_end; ++d)
            ask_slot(d);
        for (int d = begin; d < begin + kEntry && d < m_end; ++d)
            m_map->prefetch_entry(m_hash[d % kRing]);
        for (int d = begin; d < begin + kStrings && d < m_end; ++d)
            m_map->prefetch_strings(m_hash[d % kRing]);
    }
    void pass(int d)
    {
        if (d + kSlot < m_end)
            ask_slot(d + kSlot);
        if (d + kEntry < m_end)
            m_map->prefetch_entry(m_hash[(d + kEntry) % kRing]);
        if (d + kStrings < m_end)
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
    int m_end;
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
            const std::string_view bytes(kept.constData(), std::size_t(kept.size()));
            m_index.insert(bytes, hash_bytes(bytes.data(), bytes.size()));
        }
    }
    StopwordBytes(const StopwordBytes &) = delete;
    StopwordBytes &operator=(const StopwordBytes &) = delete;

    // As keeps_word on the text these (valid UTF-8) bytes decode to.
    bool keeps(std::string_view utf8) const
    {
        return keeps(utf8, hash_bytes(utf8.data(), utf8.size()));
    }
    // The same, given hash_bytes() of them.
    bool keeps(std::string_view utf8, std::uint32_t hash) const
    {
        return longer_than_one_unit(utf8) && m_index.find(utf8, hash) < 0;
    }

private:
    std::deque<QByteArray> m_bytes; // stable: the index points into them
    ByteIndex m_index;
};

// The lemma map of a lemmatizing run: `given` when the caller has one,
// otherwise `own` loaded from the default file. Null, with a reason, when
// loading fails.
const LemmaMap *lemma_map_for(const FrequencyInputs &inputs, LemmaMap *own, QString *error)
{
    const LemmaMap *const given = inputs.lemma_map;
    if (!given && inputs.lemma_map_error) {
        if (error)
            *error = *inputs.lemma_map_error;
        return nullptr;
    }
    if (!given && !own->load(LemmaMap::default_path(), error))
        return nullptr;
    return given ? given : own;
}

// The lemma stage's progress over the kept tokens, and the stop words logged
// again, as the stage has always reported them.
void report_lemma_stage(qint64 kept_tokens, const ProgressFn &progress,
                        const QStringList &stopword_list)
{
    const int n = static_cast<int>(kept_tokens);
    if (progress) {
        for (int i = 0; i < n; i += 10)
            progress(i, n, 1);
    }
    log_stopwords(stopword_list);
}

// Both of the above in turn. Null, with a reason, when loading fails.
const LemmaMap *start_lemma_stage(const FrequencyInputs &inputs, LemmaMap *own, qint64 kept_tokens,
                                  const ProgressFn &progress, const QStringList &stopword_list,
                                  QString *error)
{
    const LemmaMap *const map = lemma_map_for(inputs, own, error);
    if (map)
        report_lemma_stage(kept_tokens, progress, stopword_list);
    return map;
}

// What the lemmatizing count decides for one distinct word from the word
// alone: whether a stop-word removal drops it (lemma null) and otherwise its
// lemma's bytes, as the lemma's text encodes them, and their hash.
struct Decision
{
    const char *lemma;
    std::uint32_t size_and_flags; // the lemma's size and the flags below
    std::uint32_t hash;
    std::uint32_t size() const { return size_and_flags & kSizeMask; }
    static constexpr std::uint32_t kOwnWord = 1u << 31; // the lemma is the token word itself
    static constexpr std::uint32_t kRecoded = 1u
                                              << 30; // its text is among its part's recoded texts
    static constexpr std::uint32_t kSizeMask = kRecoded - 1;
};

// A non-ASCII lemma's text and the bytes it encodes to, which a decision
// points into (a moved QByteArray keeps its bytes where they are).
struct Recoded
{
    int word;
    QString text;
    QByteArray bytes;
};

// What deciding a run of words noted besides the decisions.
struct DecidedNotes
{
    qint64 kept_tokens = 0; // the tokens of the words the first removal keeps
    std::size_t kept_words = 0;
    std::vector<Recoded> recoded; // in word order
};

// A lemma's size with flags. Token lists whose letters reach a gigabyte do
// not come here (see word_frequency); a lemma of the map that long would be
// cut to its first gigabyte.
std::uint32_t sized(std::string_view lemma, std::uint32_t flags)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(lemma.size(), Decision::kSizeMask)) |
           flags;
}

// Decides the words [begin, end) into decisions[begin..end), noting in
// `notes`. The lemmas come from `given` when it is there, otherwise from
// `map`. Reads shared data only, so that several threads may decide words
// at once. Gives up, returning false, once `give_up` says so (asked every
// few words).
template <typename GiveUp>
bool decide_words(const TokenList &tokens, const StopwordBytes &stopwords, const LemmaMap &map,
                  const WordLemmas *given, int begin, int end, DecidedNotes *notes,
                  Decision *decisions, const GiveUp &give_up)
{
    SlotsAhead ahead(given ? nullptr : &map, tokens, begin, end);
    for (int d = begin; d < end; ++d) {
        if ((d & 63) == 0 && give_up())
            return false;
        ahead.pass(d);
        Decision &decision = decisions[d];
        decision = Decision{nullptr, 0, 0};
        const std::string_view word = tokens.letters_of(d);
        const std::uint32_t word_hash = hash_bytes(word.data(), word.size());
        if (!stopwords.keeps(word, word_hash))
            continue;
        notes->kept_tokens += tokens.counts.at(d);
        ++notes->kept_words;
        std::optional<std::string_view> found;
        if (!given)
            found = ahead.find(d);
        else if (given->mapped(d))
            found = given->lemma(given->lemma_of(d));
        std::string_view lemma = found ? *found : word;
        std::uint32_t flags = 0;
        if (found && !is_ascii(lemma)) {
            // Keyed by the bytes its text encodes to, as comparing the
            // texts would: bytes that are not valid UTF-8 decode to
            // replacement characters.
            QString text = QString::fromUtf8(lemma.data(), static_cast<int>(lemma.size()));
            QByteArray bytes = text.toUtf8();
            lemma = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            notes->recoded.push_back(Recoded{d, std::move(text), std::move(bytes)});
            flags = Decision::kRecoded;
        }
        if (!found || same_bytes(lemma, word)) {
            // The word's own bytes, kept by the first removal already.
            decision = Decision{word.data(), sized(word, flags | Decision::kOwnWord), word_hash};
            continue;
        }
        const std::uint32_t lemma_hash = hash_bytes(lemma.data(), lemma.size());
        if (!stopwords.keeps(lemma, lemma_hash))
            continue;
        decision = Decision{lemma.data(), sized(lemma, flags), lemma_hash};
    }
    return true;
}

// From this many distinct words on, the words are decided on two threads
// at once: below it the second thread's start costs about what it saves.
constexpr int kTwoThreadWords = 4096;
// Words are taken by the threads this many at a time, so that a thread that
// starts late or runs slower (another program on its core) takes fewer.
constexpr int kChunkWords = 512;

// Every distinct word of a token list decided (decide_words) in chunks.
// This thread takes chunks in turn and for a large list so does a second
// one, each into decisions and notes of its own. A chunk the second thread
// has not finished once this one has no more to take is decided here too,
// and the first to finish wins it: this thread never waits for the other,
// which another program may keep from its core. The second thread is
// joined only when the decisions go.
class WordDecisions final
{
public:
    WordDecisions(const TokenList &tokens, const StopwordBytes &stopwords, const LemmaMap &map,
                  const WordLemmas *given)
        : m_tokens(tokens), m_stopwords(stopwords), m_map(map), m_given(given),
          m_distinct(tokens.words.size()),
          m_chunk_count((m_distinct + kChunkWords - 1) / kChunkWords),
          m_two_threads(m_distinct >= kTwoThreadWords && word_frequency_in_parallel()),
          m_owner(new std::atomic<int>[std::size_t(m_chunk_count)])
    {
        for (int c = 0; c < m_chunk_count; ++c)
            m_owner[std::size_t(c)].store(kOpen, std::memory_order_relaxed);
        // Every entry is written where its chunk is decided: left unset here.
        for (int side = 0; side < (m_two_threads ? 2 : 1); ++side) {
            m_decided[side].reset(new Decision[std::size_t(m_distinct)]);
            m_notes[side].resize(std::size_t(m_chunk_count));
        }
        if (m_two_threads)
            start_second_thread();
        take_chunks();
        if (m_two_threads)
            take_unfinished_chunks();
    }
    WordDecisions(const WordDecisions &) = delete;
    WordDecisions &operator=(const WordDecisions &) = delete;

    // Word d's decision and chunk c's notes: those of the thread that won
    // its chunk.
    const Decision &decision(int d) const
    {
        return m_decided[side_of(d / kChunkWords)][std::size_t(d)];
    }
    const DecidedNotes &notes(int c) const { return m_notes[side_of(c)][std::size_t(c)]; }
    // The words, and their tokens, that the first stop-word removal keeps.
    DecidedNotes kept() const
    {
        DecidedNotes all;
        for (int c = 0; c < m_chunk_count; ++c) {
            const DecidedNotes &chunk = notes(c);
            all.kept_tokens += chunk.kept_tokens;
            all.kept_words += chunk.kept_words;
        }
        return all;
    }

private:
    enum : int { kOpen, kMine, kTheirs };

    template <typename GiveUp> bool decide_chunk(int side, int c, const GiveUp &give_up)
    {
        const int begin = c * kChunkWords;
        return decide_words(m_tokens, m_stopwords, m_map, m_given, begin,
                            std::min(m_distinct, begin + kChunkWords),
                            &m_notes[side][std::size_t(c)], m_decided[side].get(), give_up);
    }

    // The second thread takes chunks until none is left, and gives a chunk
    // up once this one has won it. Without a thread of its own it never
    // runs: this one takes every chunk, and a failure there loses nothing,
    // since this one decides every chunk the second has not won.
    void start_second_thread()
    {
        m_second.start([this] {
            for (;;) {
                const int c = m_next_chunk.fetch_add(1, std::memory_order_relaxed);
                if (c >= m_chunk_count)
                    break;
                if (g_helper_hook)
                    g_helper_hook();
                std::atomic<int> &taken = m_owner[std::size_t(c)];
                const auto lost = [&taken] {
                    return taken.load(std::memory_order_relaxed) != kOpen;
                };
                int open = kOpen;
                if (decide_chunk(1, c, lost))
                    taken.compare_exchange_strong(open, kTheirs, std::memory_order_release,
                                                  std::memory_order_relaxed);
            }
        });
    }
    void take_chunks()
    {
        for (int c; (c = m_next_chunk.fetch_add(1, std::memory_order_relaxed)) < m_chunk_count;) {
            decide_chunk(0, c, [] { return false; });
            m_owner[std::size_t(c)].store(kMine, std::memory_order_relaxed);
        }
    }
    void take_unfinished_chunks()
    {
        for (int c = 0; c < m_chunk_count; ++c) {
            int open = kOpen;
            if (m_owner[std::size_t(c)].compare_exchange_strong(
                    open, kMine, std::memory_order_acquire, std::memory_order_acquire))
                decide_chunk(0, c, [] { return false; });
        }
    }
    int side_of(int c) const
    {
        return m_owner[std::size_t(c)].load(std::memory_order_relaxed) == kTheirs ? 1 : 0;
    }

    const TokenList &m_tokens;
    const StopwordBytes &m_stopwords;
    const LemmaMap &m_map;
    const WordLemmas *const m_given;
    const int m_distinct;
    const int m_chunk_count;
    const bool m_two_threads;
    std::unique_ptr<std::atomic<int>[]> m_owner; // per chunk: kOpen, kMine or kTheirs
    std::atomic<int> m_next_chunk{0};
    std::unique_ptr<Decision[]> m_decided[2]; // per side, per word
    std::vector<DecidedNotes> m_notes[2];     // per side, per chunk
    // Joined before what it writes goes, also when deciding fails here.
    SideWork m_second;
};

// The final words numbered in order of their first word, with their
// counts. Each takes its text from one of its words: the first, or the
// first that is its own lemma, whose text is there already.
struct FinalWords
{
    std::vector<int> text_word; // per final word: the word its text comes from
    std::vector<int> counts;
};

FinalWords number_final_words(const TokenList &tokens, const WordDecisions &decided,
                              std::size_t kept_words)
{
    const int distinct = tokens.words.size();
    ByteIndex lemma_index(kept_words);
    FinalWords final_words;
    std::vector<int> &text_word = final_words.text_word;
    std::vector<int> &counts = final_words.counts;
    text_word.reserve(kept_words);
    counts.reserve(kept_words);
    constexpr int kAhead = 8;
    for (int d = 0; d < distinct; ++d) {
        if (d + kAhead < distinct && decided.decision(d + kAhead).lemma)
            lemma_index.prefetch(decided.decision(d + kAhead).hash);
        const Decision &decision = decided.decision(d);
        if (!decision.lemma)
            continue;
        const int f =
            lemma_index.insert(std::string_view(decision.lemma, decision.size()), decision.hash);
        if (f == static_cast<int>(text_word.size())) {
            text_word.push_back(d);
            counts.push_back(tokens.counts.at(d));
            continue;
        }
        counts[std::size_t(f)] += tokens.counts.at(d);
        int &source = text_word[std::size_t(f)];
        if ((decision.size_and_flags & Decision::kOwnWord) &&
            !(decided.decision(source).size_and_flags & Decision::kOwnWord))
            source = d;
    }
    return final_words;
}

// The text of the final word that takes it from word d: the token word's
// own where the lemma is the word, the recoded text of a non-ASCII lemma,
// or the ASCII lemma's.
QString final_text(const TokenList &tokens, const WordDecisions &decided, int d)
{
    const Decision &decision = decided.decision(d);
    if (decision.size_and_flags & Decision::kOwnWord)
        return tokens.words.at(d);
    if (decision.size_and_flags & Decision::kRecoded) {
        for (const Recoded &recoded : decided.notes(d / kChunkWords).recoded) {
            if (recoded.word == d)
                return recoded.text;
        }
    }
    return QString::fromLatin1(decision.lemma, static_cast<int>(decision.size()));
}

// The lemmatizing count of a token list that carries its letters: every
// distinct word decided from the word alone (on two threads for a large
// list), then the final words numbered in word order on one thread, which
// gives the token-by-token first-occurrence order.
bool lemmatized_frequency(const TokenList &tokens, const StopwordBytes &stopwords,
                          const QStringList &stopword_list, const ProgressFn &progress,
                          WordList *words, QString *error, const FrequencyInputs &inputs)
{
    LemmaMap own_map;
    const LemmaMap *const map = lemma_map_for(inputs, &own_map, error);
    if (!map)
        return false;
    const int distinct = tokens.words.size();
    const WordLemmas *const given =
        inputs.word_lemmas && inputs.word_lemmas->word_count() == distinct ? inputs.word_lemmas
                                                                           : nullptr;
    const WordDecisions decided(tokens, stopwords, *map, given);
    const DecidedNotes kept = decided.kept();
    report_lemma_stage(kept.kept_tokens, progress, stopword_list);
    const FinalWords final_words = number_final_words(tokens, decided, kept.kept_words);
    // Made on this thread: a second thread would make the texts on a heap
    // of its own, whose fresh pages cost more than the texts.
    *words = listed_by_count(
        static_cast<int>(final_words.text_word.size()),
        [&](int f) { return final_words.counts[std::size_t(f)]; },
        [&](int f) { return final_text(tokens, decided, final_words.text_word[std::size_t(f)]); });
    return true;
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
        const LemmaMap *const loaded =
            start_lemma_stage(inputs, &own_map, kept_tokens, progress, stopword_list, error);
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
    m_index.reserve(distinct);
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
        const std::optional<std::string_view> found = !m_map ? std::nullopt
                                                      : have_letters
                                                          ? ahead.find(static_cast<int>(d))
                                                          : m_map->find(word.data(), word.size());
        const auto id = static_cast<std::uint32_t>(insert(found ? *found : word));
        m_word_lemma[d] = id | (found ? kMapped : 0u);
    }
}

int WordLemmas::find(std::string_view bytes) const
{
    return m_index.find(hash_bytes(bytes.data(), bytes.size()),
                        [&](int id) { return lemma(id) == bytes; });
}

int WordLemmas::insert(std::string_view bytes)
{
    const int id = m_index.insert(hash_bytes(bytes.data(), bytes.size()),
                                  [&](int known) { return lemma(known) == bytes; });
    if (id == lemma_count()) {
        m_bytes.append(bytes.data(), bytes.size());
        m_at.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    }
    return id;
}

void set_word_frequency_helper_hook(std::function<void()> hook)
{
    g_helper_hook = std::move(hook);
}

void set_word_frequency_in_parallel(bool on)
{
    g_in_parallel.store(on);
}

bool word_frequency_in_parallel()
{
    return g_in_parallel.load();
}

WordList count_words(const QStringList &words)
{
    const TokenList indexed = TokenList::from_list(words);
    QVector<int> first_seen(indexed.words.size());
    std::iota(first_seen.begin(), first_seen.end(), 0);
    return ordered([&indexed](int id) { return indexed.words.at(id); }, first_seen, indexed.counts);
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
    // Also the letters of a gigabyte and more, whose words' sizes would
    // not fit the decisions of the lemma stage.
    if (!tokens.has_letters() || tokens.letters.size() >= Decision::kSizeMask)
        return word_frequency_of_strings(tokens, huanyuan_mode, progress, words, error, inputs);
    const QStringList stopword_list = inputs.stopwords ? *inputs.stopwords : get_stopwords();
    const StopwordBytes stopwords(stopword_list);
    const int distinct = tokens.words.size();

    // First stop-word removal.
    log_stopwords(stopword_list);
    if (huanyuan_mode == 1)
        return lemmatized_frequency(tokens, stopwords, stopword_list, progress, words, error,
                                    inputs);
    QVector<int> first_seen;
    first_seen.reserve(distinct);
    for (int d = 0; d < distinct; ++d) {
        if (stopwords.keeps(tokens.letters_of(d)))
            first_seen.append(d);
    }
    *words = ordered([&tokens](int id) { return tokens.words.at(id); }, first_seen, tokens.counts);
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
