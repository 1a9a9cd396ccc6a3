#pragma once

#include "common/large_buffer.h"
#include "common/prefetch.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The program's one string hash, over the bytes taken eight at a time as
// little-endian words (the last one padded with zeros): each word is mixed
// in by a multiply and the high half of the product folded into the low
// half, which chooses a slot. The ready-made tables under data/ are written
// with it (tools/build_data.py, `_table_hash`): changing it means making
// them again.
namespace hash_detail {
constexpr std::uint64_t kSizeFactor = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kWordFactor = 0xFF51AFD7ED558CCDull;
inline std::uint64_t mix(std::uint64_t h, std::uint64_t word)
{
    h = (h ^ word) * kWordFactor;
    return h ^ (h >> 32);
}
} // namespace hash_detail

inline std::uint32_t hash_bytes(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::uint64_t h = size * hash_detail::kSizeFactor;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8)
        h = hash_detail::mix(h, qFromLittleEndian<quint64>(bytes + i));
    if (i < size) {
        std::uint64_t last = 0;
        for (std::size_t k = 0; i + k < size; ++k)
            last |= std::uint64_t(bytes[i + k]) << (8 * k);
        h = hash_detail::mix(h, last);
    }
    return static_cast<std::uint32_t>(h);
}

// Whether two keys of `size` bytes each are equal, for a table's `same`:
// keys are mostly short words, so compared inline eight bytes at a time
// rather than through a call.
inline bool same_bytes(const char *a, const char *b, std::size_t size)
{
    for (; size >= 8; a += 8, b += 8, size -= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// hash_bytes() of bytes that are followed by zeros up to a multiple of
// eight, which are read too: the same value without the byte loop.
inline std::uint32_t hash_padded(const char *data, std::size_t size)
{
    std::uint64_t h = size * hash_detail::kSizeFactor;
    for (std::size_t i = 0; i < size; i += 8)
        h = hash_detail::mix(h, qFromLittleEndian<quint64>(data + i));
    return static_cast<std::uint32_t>(h);
}

// The program's one hash table: keys numbered 0, 1, 2... in the order they
// were added, found by their hash_bytes(). The keys stay with the caller;
// a lookup names the number of each candidate of the same hash to a
// predicate `same(number)` that says whether that key is the one sought.
// Open addressing with linear probing over slots that hold a hash beside
// its number, so that a probe reads one cache line and compares a key only
// where the hash matches. A table of zeros is empty, and its memory is a
// LargeBuffer: fresh zero pages, huge where the system has them. At most
// half full. Safe to
// look keys up from several threads at once while none is added.
class HashIndex final
{
public:
    // Room for `expected` keys before the table grows; none allocated for
    // none expected.
    explicit HashIndex(std::size_t expected = 0);
    // The index moved from is left empty.
    HashIndex(HashIndex &&other) noexcept;
    HashIndex &operator=(HashIndex &&other) noexcept;
    HashIndex(const HashIndex &) = delete;
    HashIndex &operator=(const HashIndex &) = delete;

    // The number of keys.
    int size() const { return static_cast<int>(m_count); }
    // Room for `keys` keys in all before the table grows.
    void reserve(std::size_t keys);

    // The number of the key sought, or -1.
    template <typename Same> int find(std::uint32_t hash, const Same &same) const
    {
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot slot = m_slots[i];
            if (slot.number_plus_one == 0)
                return -1;
            if (slot.hash == hash && same(static_cast<int>(slot.number_plus_one - 1)))
                return static_cast<int>(slot.number_plus_one - 1);
        }
    }
    // The number of the key sought; when it is not there it is added as
    // number size() (as it was before the call), which the caller then
    // keeps under that number.
    template <typename Same> int insert(std::uint32_t hash, const Same &same)
    {
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot slot = m_slots[i];
            if (slot.number_plus_one == 0)
                return add(i, hash);
            if (slot.hash == hash && same(static_cast<int>(slot.number_plus_one - 1)))
                return static_cast<int>(slot.number_plus_one - 1);
        }
    }

    // Asks for the slot where a lookup of this hash starts, for a loop
    // that looks many keys up and lets the memory waits overlap.
    void prefetch(std::uint32_t hash) const { prefetch_line(&m_slots[hash & m_mask]); }
    // The number in that slot, or -1 when it is empty: a guess at the key
    // of this hash, for asking for the key's own memory ahead.
    int first_number(std::uint32_t hash) const
    {
        return static_cast<int>(m_slots[hash & m_mask].number_plus_one) - 1;
    }

private:
    struct Slot
    {
        std::uint32_t hash;
        std::uint32_t number_plus_one; // 0 where empty
    };
    // The table of an index that has allocated none: one empty slot, never
    // written (the first key allocates a table of its own).
    static Slot s_no_slots[1];
    int add(std::size_t slot, std::uint32_t hash);
    void rehash(std::size_t slot_count);

    LargeBuffer m_memory; // holds the slots once there are any
    Slot *m_slots = s_no_slots;
    std::size_t m_mask = 0; // slots - 1
    std::size_t m_count = 0;
};
