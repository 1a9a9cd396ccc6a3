#include "stats/tokens.h"

#include "common/prefetch.h"

#include <QChar>
#include <QHash>
#include <QtAlgorithms>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// a-z for the ASCII letters in either case, else 0 (for every byte value).
constexpr std::array<char, 256> ascii_letters()
{
    std::array<char, 256> table{}; // bytes above 0x7F: 0
    for (int c = 'a'; c <= 'z'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
        table[static_cast<std::size_t>(c - 'a' + 'A')] = static_cast<char>(c);
    }
    return table;
}
constexpr std::array<char, 256> kAsciiLetters = ascii_letters();

// The a-z letter that a character lower-cases to under the full case
// mapping, or 0. Only ASCII, U+0130 (full mapping "i" + U+0307) and the
// Kelvin sign (U+212A) give a-z; asking Qt's tables for the rest keeps this
// exact without copying the whole text through QString::toLower.
char folded_letter(char32_t c)
{
    if (c < 0x80)
        return kAsciiLetters[c];
    if (c == 0x130)
        return 'i';
    const char32_t lower = QChar::toLower(c);
    return lower >= 'a' && lower <= 'z' ? static_cast<char>(lower) : 0;
}

// Eight bytes, the first in the lowest bits.
std::uint64_t load8(const char *bytes)
{
    return qFromLittleEndian<quint64>(bytes);
}

// The top bit of each of eight bytes (the first in the lowest bits) that is
// no ASCII letter: a byte above 0x7F, or one that ORed with 0x20 is not in
// 'a'-'z'. No sum carries into the next byte (0x7F + 0x1F < 0x100).
std::uint64_t non_letters(std::uint64_t bytes)
{
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t low7 = (bytes | 0x2020202020202020ULL) & ~kHigh;
    const std::uint64_t from_a = low7 + 0x1F1F1F1F1F1F1F1FULL; // top bit: >= 'a'
    const std::uint64_t past_z = low7 + 0x0505050505050505ULL; // top bit: > 'z'
    return ~(from_a & ~past_z & ~bytes) & kHigh;
}

// Where the run of ASCII letters from `p` ends: eight bytes at a time, no
// branch per letter.
const unsigned char *end_of_letters(const unsigned char *p, const unsigned char *end)
{
    for (; end - p >= 8; p += 8) {
        const std::uint64_t stops = non_letters(qFromLittleEndian<quint64>(p));
        if (stops != 0)
            return p + (qCountTrailingZeroBits(quint64(stops)) >> 3);
    }
    while (p < end && kAsciiLetters[*p])
        ++p;
    return p;
}

// Words up to this long are lower-cased into a buffer on the stack.
constexpr std::uint32_t kWordOnStack = 64;

} // namespace

Tokenizer::Tokenizer(Order order) : m_keep_order(order == Order::Keep), m_index(2048)
{
    m_run.reserve(64);
    m_offsets.push_back(0);
}

void Tokenizer::reserve(std::size_t words)
{
    if (m_index.size() != 0 || words == 0)
        return;
    m_index.reserve(words);
    m_seen.reserve(words * sizeof(Seen));
    m_words.reserve(words * sizeof(Word));
    m_chars.reserve(words * 8); // English words average fewer letters
    m_offsets.reserve(words + 1);
}

std::size_t Tokenizer::expected_words(qint64 bytes)
{
    // Prose of 1 MiB holds about 12,000 distinct words and their number
    // grows with about the 0.4th power of the text's length (2 MiB: 17,000;
    // 8 MiB: 28,500). Reserving much more would only spread the table
    // over more cache lines; 64k words cover 40 MB of prose.
    if (bytes <= 0)
        return 0;
    const double words = 12000.0 * std::pow(static_cast<double>(bytes) / (1 << 20), 0.4);
    return static_cast<std::size_t>(std::min(words, 65536.0));
}

void Tokenizer::add_code_point(char32_t c)
{
    const char letter = folded_letter(c);
    if (letter)
        add_letter(letter);
    // U+0130 folds to "i" followed by a combining dot, which ends the run.
    if (!letter || c == 0x130)
        end_run();
}

void Tokenizer::feed(const QString &text)
{
    feed(text.constData(), text.size());
}

void Tokenizer::feed(const QChar *chars, qint64 size)
{
    qint64 i = 0;
    if (m_pending_high && size > 0) {
        const char16_t high = m_pending_high;
        m_pending_high = 0;
        if (chars[0].isLowSurrogate()) {
            add_code_point(QChar::surrogateToUcs4(static_cast<ushort>(high), chars[0].unicode()));
            i = 1;
        } else {
            add_code_point(high);
        }
    }
    for (; i < size; ++i) {
        char32_t c = chars[i].unicode();
        if (c < 0x80) {
            const char letter = kAsciiLetters[c];
            if (letter)
                add_letter(letter);
            else
                end_run();
            continue;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == size) {
                m_pending_high = static_cast<char16_t>(c); // its pair may open the next text
                return;
            }
            if (chars[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(chars[i].unicode(), chars[i + 1].unicode());
                ++i;
            }
        }
        add_code_point(c);
    }
}

bool Tokenizer::feed(const QString &text, const StopFn &stop)
{
    const QChar *chars = text.constData();
    const qint64 size = text.size();
    const qint64 slice = kSliceBytes / qint64(sizeof(QChar));
    for (qint64 i = 0; i < size; i += slice) {
        if (stop_requested(stop))
            return false;
        feed(chars + i, std::min(slice, size - i));
    }
    return true;
}

bool Tokenizer::feed_utf8(const char *bytes, qint64 size, const StopFn &stop)
{
    // A character cut between two slices is joined again by feed_utf8.
    for (qint64 i = 0; i < size; i += kSliceBytes) {
        if (stop_requested(stop))
            return false;
        feed_utf8(bytes + i, std::min(kSliceBytes, size - i));
    }
    return true;
}

void Tokenizer::feed_utf8(const char *bytes, qint64 size)
{
    if (!m_pending_utf8.empty()) {
        // Complete the sequence cut off last time, then go on after it.
        const auto lead = static_cast<unsigned char>(m_pending_utf8[0]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const auto take = static_cast<qint64>(
            std::min<std::size_t>(length - m_pending_utf8.size(), static_cast<std::size_t>(size)));
        m_pending_utf8.append(bytes, static_cast<std::size_t>(take));
        bytes += take;
        size -= take;
        if (m_pending_utf8.size() < length)
            return;
        const std::string sequence = std::move(m_pending_utf8);
        m_pending_utf8.clear();
        feed_utf8(sequence.data(), static_cast<qint64>(sequence.size()));
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (kAsciiLetters[b]) {
                // A run of ASCII letters in one go.
                const unsigned char *q = end_of_letters(p + 1, end);
                const auto length = static_cast<std::uint32_t>(q - p);
                // Most words: a run that an ASCII byte ends, no run before
                // it; up to eight letters are read in place, lower-cased by
                // setting bit 5 of each letter, longer ones copied once.
                if (m_run.empty() && q < end && *q < 0x80) {
                    if (length <= 8 && p + 8 <= end) {
                        const std::uint64_t mask = length == 8
                                                       ? ~std::uint64_t(0)
                                                       : (std::uint64_t(1) << (8 * length)) - 1;
                        const std::uint64_t head =
                            (load8(reinterpret_cast<const char *>(p)) | 0x2020202020202020ULL) &
                            mask;
                        char letters[8];
                        qToLittleEndian<quint64>(head, letters);
                        add_word(letters, length, head, hash_padded(letters, length));
                        p = q + 1; // the ASCII byte that ended the run only ends it
                        continue;
                    }
                    if (length <= kWordOnStack) {
                        char letters[kWordOnStack + 8];
                        for (std::uint32_t i = 0; i < length; ++i)
                            letters[i] = static_cast<char>(p[i] | 0x20);
                        std::memset(letters + length, 0, 8);
                        add_word(letters, length, load8(letters), hash_padded(letters, length));
                        p = q + 1;
                        continue;
                    }
                }
                add_ascii_letters(p, length);
                p = q;
                continue;
            }
            end_run();
            ++p;
            continue;
        }
        // The input is valid UTF-8: the lead byte says how many follow.
        char32_t c;
        int length;
        if (b >= 0xF0) {
            c = b & 0x07;
            length = 4;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            length = 3;
        } else {
            c = b & 0x1F;
            length = 2;
        }
        if (end - p < length) {
            m_pending_utf8.assign(reinterpret_cast<const char *>(p),
                                  static_cast<std::size_t>(end - p));
            return;
        }
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        p += length;
        add_code_point(c);
    }
}

void Tokenizer::add_ascii_letters(const unsigned char *letters, std::size_t size)
{
    const std::size_t at = m_run.size();
    m_run.resize(at + size);
    char *out = &m_run[at];
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(letters[i] | 0x20); // 'A'-'Z' -> 'a'-'z'
}

void Tokenizer::add_run()
{
    if (m_run.size() > kSizeBits)
        throw std::bad_alloc(); // a word of two billion letters
    const auto size = static_cast<std::uint32_t>(m_run.size());
    // Zeros to a multiple of eight past the letters, for reading them eight
    // at a time.
    m_run.append(8, '\0');
    add_word(m_run.data(), size, load8(m_run.data()), hash_padded(m_run.data(), size));
    m_run.clear();
}

inline int Tokenizer::word_id(const char *letters, std::uint32_t size, std::uint64_t head,
                              std::uint32_t hash)
{
    const int id = m_index.insert(hash, [&](int known) {
        const Seen &w = seen(known);
        // Letters are never zero: a head tells a word of up to eight
        // letters, and a longer one differs from it in size.
        if (w.head != head || (w.size_flags & kSizeBits) != size)
            return false;
        return size <= 8 ||
               std::memcmp(m_chars.data() + m_offsets[static_cast<std::size_t>(known)] + 8,
                           letters + 8, size - 8) == 0;
    });
    return static_cast<std::size_t>(id) + 1 < m_offsets.size()
               ? id
               : add_new_word(letters, size, head, hash);
}

void Tokenizer::add_word(const char *letters, std::uint32_t size, std::uint64_t head,
                         std::uint32_t hash)
{
    const int id = word_id(letters, size, head, hash);
    ++seen(id).count;
    ++m_total;
    note_neighbour(id);
    if (m_keep_order)
        m_ids.append(id);
}

void Tokenizer::note_neighbour(int id)
{
    if (m_previous >= 0)
        note_follower(m_previous, m_total - 2, id == m_t_id);
    m_previous = id;
}

void Tokenizer::note_follower(int id, qint64 index, bool is_t)
{
    if (is_t) {
        Word &w = word(id);
        ++w.followed_by_t;
        if (w.first_followed_by_t < 0)
            w.first_followed_by_t = index;
        return;
    }
    Seen &w = seen(id);
    if (!(w.size_flags & kNotFollowedSeen)) {
        w.size_flags |= kNotFollowedSeen;
        word(id).first_not_followed_by_t = index;
    }
}

// The word the index has just numbered: its records and letters.
int Tokenizer::add_new_word(const char *letters, std::uint32_t size, std::uint64_t head,
                            std::uint32_t hash)
{
    const int id = static_cast<int>(m_offsets.size()) - 1;
    if (id == 0)
        m_chars.reserve(8192);
    // Written whole as the word arrives: the buffers are not zeroed.
    *reinterpret_cast<Seen *>(m_seen.extend(sizeof(Seen))) = Seen{head, size, 0};
    *reinterpret_cast<Word *>(m_words.extend(sizeof(Word))) = Word{hash, 0, -1, -1};
    m_chars.append(letters, size);
    m_offsets.push_back(static_cast<std::uint32_t>(m_chars.size()));
    if (size == 1 && letters[0] == 't')
        m_t_id = id;
    return id;
}

Tokenizer Tokenizer::continuation() const
{
    Q_ASSERT(can_continue_apart());
    Tokenizer next(order());
    next.m_run = m_run;
    return next;
}

void Tokenizer::append(Tokenizer &&next)
{
    Q_ASSERT(m_keep_order == next.m_keep_order);
    if (next.is_fresh())
        return; // a part that held no letter at all
    if (is_fresh()) {
        *this = std::move(next);
        return;
    }
    const qint64 base = m_total;
    const int added = next.m_index.size();
    // next's first token is the first of its word 0, and it follows this
    // text's last token: noted first, as it comes before all of next's.
    if (m_previous >= 0 && next.m_total > 0)
        note_follower(m_previous, base - 1, next.m_t_id == 0);

    std::vector<int> ids(static_cast<std::size_t>(added));
    // Every word's slot is known ahead from its stored hash: the slots of
    // the words a few places on are asked for while this one is looked up.
    constexpr int kAhead = 8;
    for (int s = 0; s < added; ++s) {
        if (s + kAhead < added)
            m_index.prefetch(next.word(s + kAhead).hash);
        const Seen &theirs = next.seen(s);
        const Word &w = next.word(s);
        const std::uint32_t size = theirs.size_flags & kSizeBits;
        // A word of up to eight letters is its head; a longer one is read
        // where next keeps it (word_id reads no further than its letters).
        char short_word[8];
        const char *word_letters = short_word;
        if (size <= 8)
            qToLittleEndian<quint64>(theirs.head, short_word);
        else
            word_letters = next.m_chars.data() + next.m_offsets[static_cast<std::size_t>(s)];
        const int id = word_id(word_letters, size, theirs.head, w.hash);
        ids[static_cast<std::size_t>(s)] = id;
        Seen &mine = seen(id);
        mine.count += theirs.count;
        // This word's record is read only when there is something to add.
        if (w.followed_by_t != 0 || w.first_followed_by_t >= 0) {
            Word &rest = word(id);
            rest.followed_by_t += w.followed_by_t;
            if (rest.first_followed_by_t < 0 && w.first_followed_by_t >= 0)
                rest.first_followed_by_t = base + w.first_followed_by_t;
        }
        if ((theirs.size_flags & kNotFollowedSeen) && !(mine.size_flags & kNotFollowedSeen)) {
            mine.size_flags |= kNotFollowedSeen;
            word(id).first_not_followed_by_t = base + w.first_not_followed_by_t;
        }
    }
    if (next.m_previous >= 0)
        m_previous = ids[static_cast<std::size_t>(next.m_previous)];
    m_total += next.m_total;
    if (m_keep_order) {
        m_ids.reserve(m_ids.size() + next.m_ids.size());
        for (int id : qAsConst(next.m_ids))
            m_ids.append(ids[static_cast<std::size_t>(id)]);
    }
    m_run = std::move(next.m_run);
    m_pending_utf8 = std::move(next.m_pending_utf8);
    m_pending_high = next.m_pending_high;
}

TokenList Tokenizer::finish()
{
    if (m_pending_high) {
        add_code_point(m_pending_high); // an unpaired surrogate, no letter
        m_pending_high = 0;
    }
    m_pending_utf8.clear(); // an incomplete sequence at the very end: no character
    end_run();
    if (m_previous >= 0)
        note_follower(m_previous, m_total - 1, false); // nothing follows the last token
    m_previous = -1;
    TokenList list;
    const int distinct = m_index.size();
    list.words.reserve(distinct);
    list.counts.resize(distinct);
    list.followed_by_t.resize(distinct);
    list.first_followed_by_t.resize(distinct);
    list.first_not_followed_by_t.resize(distinct);
    for (int id = 0; id < distinct; ++id) {
        const Word &w = word(id);
        const std::uint32_t at = m_offsets[static_cast<std::size_t>(id)];
        list.words.append(
            QString::fromLatin1(m_chars.data() + at, static_cast<int>(word_size(id))));
        list.counts[id] = static_cast<int>(seen(id).count);
        list.followed_by_t[id] = w.followed_by_t;
        list.first_followed_by_t[id] = w.first_followed_by_t;
        list.first_not_followed_by_t[id] = w.first_not_followed_by_t;
    }
    list.letters = std::move(m_chars);
    list.letter_offsets = std::move(m_offsets);
    list.ids = std::move(m_ids);
    list.total = m_total;
    return list;
}

TokenList tokenize(const QString &text, Tokenizer::Order order)
{
    Tokenizer tokenizer(order);
    tokenizer.feed(text);
    return tokenizer.finish();
}

TokenList tokenize(const QString &text, const StopFn &stop, Tokenizer::Order order)
{
    Tokenizer tokenizer(order);
    tokenizer.feed(text, stop);
    return tokenizer.finish();
}

QStringList word_tokens(const QString &text)
{
    return tokenize(text, Tokenizer::Order::Keep).to_list();
}

Utf8Words::Utf8Words(const QStringList &words) : m_at(std::size_t(words.size()) + 1, 0)
{
    // A UTF-16 unit takes at most three bytes of UTF-8 (a pair of them
    // four), a replaced lone surrogate too: the buffer is sized once, and
    // left uninitialised where no word comes.
    std::size_t units = 0;
    for (const QString &word : words)
        units += std::size_t(word.size());
    const std::size_t capacity = 3 * units;
    m_bytes.reset(new char[capacity + 1]);
    char *const out = m_bytes.get();
    std::size_t size = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const QChar *chars = word.constData();
        const int n = word.size();
        int ascii = 0;
        while (ascii < n && chars[ascii].unicode() < 0x80)
            ++ascii;
        if (ascii == n) {
            for (int c = 0; c < n; ++c)
                out[size + std::size_t(c)] = static_cast<char>(chars[c].unicode());
            size += std::size_t(n);
        } else {
            const QByteArray utf8 = word.toUtf8();
            Q_ASSERT(size + std::size_t(utf8.size()) <= capacity);
            std::memcpy(out + size, utf8.constData(), std::size_t(utf8.size()));
            size += std::size_t(utf8.size());
        }
        m_at[std::size_t(i) + 1] = size;
    }
}

QStringList TokenList::to_list() const
{
    Q_ASSERT(has_order());
    QStringList list;
    list.reserve(ids.size());
    for (int id : ids)
        list.append(words.at(id));
    return list;
}

TokenList TokenList::from_list(const QStringList &tokens)
{
    // The words of a list need not be tokens: index them as they stand.
    TokenList list;
    QHash<QString, int> index;
    list.ids.reserve(tokens.size());
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        auto it = index.find(token);
        if (it == index.end()) {
            it = index.insert(token, list.words.size());
            list.words.append(token);
            list.counts.append(0);
            list.followed_by_t.append(0);
            list.first_followed_by_t.append(-1);
            list.first_not_followed_by_t.append(-1);
        }
        const int id = it.value();
        ++list.counts[id];
        list.ids.append(id);
        if (i + 1 < tokens.size() && tokens.at(i + 1) == QLatin1String("t")) {
            ++list.followed_by_t[id];
            if (list.first_followed_by_t.at(id) < 0)
                list.first_followed_by_t[id] = i;
        } else if (list.first_not_followed_by_t.at(id) < 0) {
            list.first_not_followed_by_t[id] = i;
        }
    }
    list.total = tokens.size();
    return list;
}
