#pragma once

#include "common/hash_index.h"
#include "common/large_buffer.h"
#include "stats/stop_request.h"

#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The word tokens of a text, stored as its distinct words (in order of first
// occurrence) with how often each occurs. Steps that decide once per distinct
// word (stop words, lemmas, counting) then cost an array pass instead of a
// string hash per token. The tokens in text order (`ids`, the index of each
// token's word) are kept only when asked for: a listing without frequencies
// needs them, a count does not, and at millions of tokens they are most of
// the memory.
struct TokenList
{
    QStringList words;
    QVector<int> counts; // per distinct word
    QVector<int> ids;    // per token; empty unless the order was kept
    qint64 total = 0;    // number of tokens
    // What follows each distinct word, kept whatever the order: "don't" is
    // "don" followed by the token "t", and a reader that tells contractions
    // apart needs only these, not the whole order. Per distinct word: how
    // many of its tokens the token "t" follows directly, and the token index
    // of its first occurrence followed by "t" and of its first occurrence
    // not followed by it (-1 when there is none).
    QVector<int> followed_by_t;
    QVector<qint64> first_followed_by_t;
    QVector<qint64> first_not_followed_by_t;
    // The distinct words' UTF-8 bytes one after another, word d standing at
    // [letter_offsets[d], letter_offsets[d + 1]): what the tokenizer read,
    // so that later steps need not convert `words` back. Empty for a list
    // made otherwise (from_list, or built by hand).
    std::string letters;
    std::vector<std::uint32_t> letter_offsets;

    qint64 size() const { return total; }
    // Whether `letters` holds every distinct word.
    bool has_letters() const
    {
        return !letter_offsets.empty() &&
               letter_offsets.size() == static_cast<std::size_t>(words.size()) + 1 &&
               letter_offsets.back() == letters.size();
    }
    std::string_view letters_of(int id) const
    {
        const std::size_t at = letter_offsets[static_cast<std::size_t>(id)];
        return std::string_view(letters).substr(
            at, letter_offsets[static_cast<std::size_t>(id) + 1] - at);
    }
    bool has_order() const { return ids.size() == total; }
    // The tokens in text order; needs the order kept.
    QStringList to_list() const;
    static TokenList from_list(const QStringList &tokens);
};

// Cuts text into word tokens: the text lower-cased by the full Unicode case
// mapping, then every maximal run of the letters a-z, in text order, repeats
// kept. Everything else separates tokens, so "don't" gives "don" and "t".
// Texts fed one after another are one text: a run at the end of one goes on
// at the start of the next, and a character cut in two (a surrogate pair, a
// UTF-8 sequence) is joined again. A long text may thus be fed in slices,
// with a look at whether to stop between two of them.
class Tokenizer final
{
public:
    enum class Order { Drop, Keep };
    explicit Tokenizer(Order order = Order::Drop);
    Order order() const { return m_keep_order ? Order::Keep : Order::Drop; }

    void feed(const QString &text);
    void feed(const QChar *chars, qint64 size);
    // Valid UTF-8, as the text it decodes to.
    void feed_utf8(const char *bytes, qint64 size);
    // The same, about 1 MB at a time, asking `stop` before each slice.
    // Returns false, having fed only part, once it says stop.
    bool feed(const QString &text, const StopFn &stop);
    bool feed_utf8(const char *bytes, qint64 size, const StopFn &stop);
    TokenList finish();

    // A text may also be cut in parts, each fed to its own tokenizer (on
    // another thread, say), and the parts appended in text order. A part
    // that follows this tokenizer's text starts from continuation(); a part
    // that follows another part starts fresh, and the part before it must
    // end with an ASCII byte that is no letter, so that no run and no
    // character crosses the cut.
    //
    // Whether what was fed so far ends cleanly enough to go on apart: no
    // character cut in two is waiting for its rest.
    bool can_continue_apart() const { return m_pending_high == 0 && m_pending_utf8.empty(); }
    // An empty tokenizer for the text that follows this one's, carrying
    // the run of letters in progress (needs can_continue_apart()).
    Tokenizer continuation() const;
    // Takes the tokens of `next`, fed the text that follows this one's, as
    // if they had been fed here: its new words after this one's in their
    // order, counts added, token indexes shifted, the token after this
    // one's last noted, and its unfinished run taken over. `next` is spent.
    void append(Tokenizer &&next);

    // Makes room for about `words` distinct words before the first word is
    // fed, so that the table does not grow on the way there. What it
    // allocates comes from the calling thread's heap: a tokenizer made
    // ready here and fed on another thread then starts on memory this
    // thread has touched before. Ignored once a word is in. The tokens are
    // the same either way.
    void reserve(std::size_t words);
    // The distinct words a text of `bytes` bytes of prose has, about: what
    // to reserve for it. Not a limit; the table grows past it as needed.
    static std::size_t expected_words(qint64 bytes);

    // Bytes (or UTF-16 code units times two) fed between two looks at the
    // stop request.
    static constexpr qint64 kSliceBytes = qint64(1) << 20;

private:
    void add_letter(char letter) { m_run.push_back(letter); }
    // ASCII letters of either case, lower-cased onto the run.
    void add_ascii_letters(const unsigned char *letters, std::size_t size);
    void add_code_point(char32_t c);
    void end_run()
    {
        if (!m_run.empty())
            add_run();
    }
    void add_run();
    // Counts one token, given its lower-case letters (followed by zeros to a
    // multiple of eight when longer than eight), its first eight letters
    // zero-padded and its hash.
    void add_word(const char *letters, std::uint32_t size, std::uint64_t head, std::uint32_t hash);
    // The number of a word given as for add_word, added as a new word (with
    // no token yet) when it is not there.
    int word_id(const char *letters, std::uint32_t size, std::uint64_t head, std::uint32_t hash);
    bool is_fresh() const
    {
        return m_total == 0 && m_index.size() == 0 && m_run.empty() && can_continue_apart();
    }
    int add_new_word(const char *letters, std::uint32_t size, std::uint64_t head,
                     std::uint32_t hash);
    // What follows the token before this one, whose word is `id`.
    void note_neighbour(int id);
    // Notes what follows a token (index `index`) of word `id`.
    void note_follower(int id, qint64 index, bool is_t);

    // What a token reads of its word: the first eight letters tell a word
    // of up to eight letters, and its count lives beside them.
    struct Seen
    {
        std::uint64_t head;       // the first eight letters, zero-padded
        std::uint32_t size_flags; // the number of letters and kNotFollowedSeen
        std::uint32_t count;
    };
    static constexpr std::uint32_t kNotFollowedSeen = 1u << 31; // first_not_followed_by_t set
    static constexpr std::uint32_t kSizeBits = kNotFollowedSeen - 1;
    // The rest of a word, read when it is new, when the token "t" follows
    // it and at the end.
    struct Word
    {
        std::uint32_t hash;
        int followed_by_t;
        qint64 first_followed_by_t;
        qint64 first_not_followed_by_t;
    };
    // Both kept in LargeBuffers, which grow without copying once large.
    Seen &seen(int id) { return reinterpret_cast<Seen *>(m_seen.data())[id]; }
    const Seen &seen(int id) const { return reinterpret_cast<const Seen *>(m_seen.data())[id]; }
    Word &word(int id) { return reinterpret_cast<Word *>(m_words.data())[id]; }
    const Word &word(int id) const { return reinterpret_cast<const Word *>(m_words.data())[id]; }

    bool m_keep_order;
    char16_t m_pending_high = 0; // a high surrogate that ended the last text
    std::string m_pending_utf8;  // a UTF-8 sequence cut off at the end of the last bytes
    std::string m_run;           // the letters of the run being read, lower case
    std::string m_chars;         // every distinct word's letters, one after another
    // Where each word's letters start in m_chars, and m_chars' size last.
    std::vector<std::uint32_t> m_offsets;
    std::uint32_t word_size(int id) const
    {
        return m_offsets[static_cast<std::size_t>(id) + 1] -
               m_offsets[static_cast<std::size_t>(id)];
    }
    LargeBuffer m_seen; // per word, in the order they came
    LargeBuffer m_words;
    HashIndex m_index;  // the words by their letters, numbered as they came
    QVector<int> m_ids; // per token, when the order is kept
    qint64 m_total = 0;
    int m_t_id = -1;     // the word "t", once seen
    int m_previous = -1; // the last token's word
};

TokenList tokenize(const QString &text, Tokenizer::Order order = Tokenizer::Order::Drop);
// `stop` is asked before every slice of about 1 MB; once it says stop, the
// tokens found so far are returned and the caller must not use them as the
// text's.
TokenList tokenize(const QString &text, const StopFn &stop,
                   Tokenizer::Order order = Tokenizer::Order::Drop);
QStringList word_tokens(const QString &text);

// The UTF-8 bytes of every word of a list in one buffer, read in place
// (sorted, bound, searched by their bytes) by what works on the words as
// bytes. Words are mostly ASCII: those are copied directly.
class Utf8Words final
{
public:
    explicit Utf8Words(const QStringList &words);
    Utf8Words(const Utf8Words &) = delete;
    Utf8Words &operator=(const Utf8Words &) = delete;

    std::string_view operator[](int i) const
    {
        const std::size_t at = m_at[static_cast<std::size_t>(i)];
        return std::string_view(m_bytes.get() + at, m_at[static_cast<std::size_t>(i) + 1] - at);
    }

private:
    std::unique_ptr<char[]> m_bytes; // word i is [m_at[i], m_at[i + 1])
    std::vector<std::size_t> m_at;
};
