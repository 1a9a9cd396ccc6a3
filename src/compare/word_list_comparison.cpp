/*
 * Compares word lists through hash sets and sorts the results. Equality is case-sensitive while
 * sorting ignores case, so "Apple" and "apple" are different entries that sort as equals.
 */
#include "compare/word_list_comparison.h"

#include "stats/tokens.h"

#include <QSet>
#include <QVector>
#include <algorithm>
#include <vector>

namespace compare {

QString normalise_entry(const QString &entry)
{
    QString normal = entry;
    normal.remove(QLatin1Char(' '));
    return normal;
}

void sort_entries(QStringList &entries)
{
    // UTF-16 order puts U+E000..U+FFFF after the surrogate pairs of the
    // planes above; comparing UCS-4 keeps code point order.
    struct Keyed
    {
        QVector<uint> key;
        int index;
    };
    // Keys are made once per entry and sorted with their index; the entries are then picked by
    // index and keep their spelling: b, A, a becomes A, a, b.
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        keyed.push_back({entries.at(i).toLower().toUcs4(), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
        return std::lexicographical_compare(x.key.begin(), x.key.end(), y.key.begin(), y.key.end());
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const Keyed &k : keyed)
        sorted.append(entries.at(k.index));
    entries.swap(sorted);
}

// A = x, x, y and B = y, z give inAnotB x, x, inBnotA z and inAinB y; all_wd is x, x, z, y, joined
// but not sorted again.
Comparison compare_word_lists(const QStringList &a, const QStringList &b)
{
    const QSet<QString> in_a(a.begin(), a.end());
    const QSet<QString> in_b(b.begin(), b.end());
    Comparison result;
    for (const QString &entry : a)
        (in_b.contains(entry) ? result.inAinB : result.inAnotB).append(entry);
    for (const QString &entry : b) {
        if (!in_a.contains(entry))
            result.inBnotA.append(entry);
    }
    sort_entries(result.inAnotB);
    sort_entries(result.inBnotA);
    sort_entries(result.inAinB);
    result.all_wd = result.inAnotB + result.inBnotA + result.inAinB;
    return result;
}

QStringList distinct_tokens(const QString &text)
{
    return tokenize(text).words;
}

} // namespace compare
