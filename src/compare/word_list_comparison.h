#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Comparing two word lists: entries are equal only when every character is.
namespace compare {

// The three lists and their union, each as the comparison workbook shows it.
struct Comparison
{
    QStringList inAnotB; // entries of A equal to no entry of B, A's repeats kept
    QStringList inBnotA; // entries of B equal to no entry of A, B's repeats kept
    QStringList inAinB;  // entries of A equal to some entry of B, A's repeats kept
    QStringList all_wd;  // inAnotB, then inBnotA, then inAinB
};

// Numbers the distinct texts it is given: equal texts get one number, the
// first text 0, each new one the next. Texts that share their storage (rows
// of a workbook repeating a string) are matched by address, so a long text
// repeated on many rows is hashed once. The texts must stay alive, unchanged,
// as long as the numbering is used.
class EntryNumbers
{
public:
    int number(const QString &entry);
    int count() const { return m_texts.size(); }

private:
    QHash<const QChar *, int> m_by_storage;
    QHash<QString, int> m_by_text;
    QVector<QString> m_texts;
};

// A workbook entry without its spaces (U+0020 only; tabs and other blanks stay).
QString normalise_entry(const QString &entry);

// normalise_entry of every entry, each distinct text once: equal entries
// come out sharing one normalised text.
QStringList normalise_entries(const QStringList &entries);

// Sorts by each entry's full Unicode lower-case form, compared code point by
// code point; entries with equal forms keep their order.
void sort_entries(QStringList &entries);

// The three lists, each sorted, and their union.
Comparison compare_word_lists(const QStringList &a, const QStringList &b);

// The distinct word tokens of a text, each once, in order of first occurrence.
QStringList distinct_tokens(const QString &text);

} // namespace compare
