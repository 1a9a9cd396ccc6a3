/*
 * Gives equal words one index by linear probing: the hash picks a first slot, and the walk ends at
 * the word itself or at an empty slot.
 */
#include "stats/word_index.h"

#include <QHash>

int WordIndex::insert(QStringView word)
{
    const uint hash = qHash(word);
    const int mask = m_slots.size() - 1;
    Slot *slots = m_slots.data();
    for (int i = static_cast<int>(hash & static_cast<uint>(mask));; i = (i + 1) & mask) {
        Slot &slot = slots[i];
        if (slot.id < 0) {
            slot.hash = hash;
            slot.id = m_words.size();
            m_words.append(word.toString());
            // Keeping at most half the slots used leaves every walk an empty slot to end at.
            // grow() replaces the array, so `slot` must not be used after it.
            if (m_words.size() * 2 > m_slots.size())
                grow();
            return m_words.size() - 1;
        }
        if (slot.hash == hash && QStringView(m_words.at(slot.id)) == word)
            return slot.id;
    }
}

void WordIndex::grow()
{
    QVector<Slot> larger(m_slots.size() * 2);
    const int mask = larger.size() - 1;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slot.id < 0)
            continue;
        // The words are already distinct, so the stored hash alone places them.
        int i = static_cast<int>(slot.hash & static_cast<uint>(mask));
        while (larger.at(i).id >= 0)
            i = (i + 1) & mask;
        larger[i] = slot;
    }
    m_slots = std::move(larger);
}
