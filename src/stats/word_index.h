#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// Distinct words and their indexes, in order of first insertion. A flat
// open-addressing table: one probe into a compact array per lookup instead of
// QHash's bucket and node hops, which matters at millions of tokens.
class WordIndex final
{
public:
    WordIndex() { m_slots.fill(Slot{}, 1024); }

    // The index of `word`, inserting it at the end when it is new.
    int insert(QStringView word);
    const QStringList &words() const { return m_words; }
    QStringList take_words() { return std::move(m_words); }

private:
    struct Slot
    {
        uint hash = 0;
        int id = -1;
    };
    void grow();

    QVector<Slot> m_slots;
    QStringList m_words;
};
