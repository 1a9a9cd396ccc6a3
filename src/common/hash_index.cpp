#include "common/hash_index.h"

#include <limits>
#include <new>
#include <utility>

HashIndex::Slot HashIndex::s_no_slots[1] = {};

HashIndex::HashIndex(std::size_t expected)
{
    reserve(expected);
}

HashIndex::HashIndex(HashIndex &&other) noexcept
    : m_memory(std::move(other.m_memory)), m_slots(std::exchange(other.m_slots, s_no_slots)),
      m_mask(std::exchange(other.m_mask, 0)), m_count(std::exchange(other.m_count, 0))
{
}

HashIndex &HashIndex::operator=(HashIndex &&other) noexcept
{
    if (this != &other) {
        m_memory = std::move(other.m_memory);
        m_slots = std::exchange(other.m_slots, s_no_slots);
        m_mask = std::exchange(other.m_mask, 0);
        m_count = std::exchange(other.m_count, 0);
    }
    return *this;
}

void HashIndex::reserve(std::size_t keys)
{
    if (keys == 0 || 2 * keys <= m_mask + 1)
        return;
    std::size_t count = 16;
    while (count < 2 * keys)
        count *= 2;
    rehash(count);
}

int HashIndex::add(std::size_t slot, std::uint32_t hash)
{
    if (m_count >= std::size_t(std::numeric_limits<int>::max()))
        throw std::bad_alloc(); // numbers are ints
    if (2 * (m_count + 1) > m_mask + 1) {
        // Grown before the key goes in, so that the empty table is never
        // written and a table is never more than half full.
        rehash(m_mask < 15 ? 16 : 2 * (m_mask + 1));
        slot = hash & m_mask;
        while (m_slots[slot].number_plus_one != 0)
            slot = (slot + 1) & m_mask;
    }
    m_slots[slot] = Slot{hash, static_cast<std::uint32_t>(++m_count)};
    return static_cast<int>(m_count - 1);
}

void HashIndex::rehash(std::size_t slot_count)
{
    // Zeroed memory is an empty table.
    LargeBuffer memory;
    memory.assign_zeroed(slot_count * sizeof(Slot));
    Slot *const larger = reinterpret_cast<Slot *>(memory.data());
    const std::size_t mask = slot_count - 1;
    for (std::size_t k = 0; k <= m_mask; ++k) {
        const Slot slot = m_slots[k];
        if (slot.number_plus_one == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (larger[i].number_plus_one != 0)
            i = (i + 1) & mask;
        larger[i] = slot;
    }
    m_memory = std::move(memory);
    m_slots = larger;
    m_mask = mask;
}
