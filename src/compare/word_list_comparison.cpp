#include "compare/word_list_comparison.h"

#include "stats/tokens.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <vector>

namespace compare {

namespace {

// UTF-16 order puts U+E000..U+FFFF after the surrogate pairs of the planes
// above; moving the surrogates to the top of the range at the first unit
// that differs gives code point order without converting to UCS-4.
inline ushort code_point_rank(ushort unit)
{
    if (unit < 0xD800)
        return unit;
    return unit < 0xE000 ? ushort(unit + 0x2000) : ushort(unit - 0x800);
}

bool code_point_less(const QString &x, const QString &y)
{
    const int common = std::min(x.size(), y.size());
    const ushort *a = x.utf16();
    const ushort *b = y.utf16();
    for (int i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return code_point_rank(a[i]) < code_point_rank(b[i]);
    }
    return x.size() < y.size();
}

} // namespace

int EntryNumbers::number(const QString &entry)
{
    // Rows of a workbook that repeat a text share its storage: those are
    // told apart by address, and each text is hashed once.
    const auto seen = m_by_storage.constFind(entry.constData());
    if (seen != m_by_storage.constEnd() && m_texts.at(*seen).size() == entry.size())
        return *seen;
    int number = m_by_text.value(entry, -1);
    if (number < 0) {
        number = m_texts.size();
        m_by_text.insert(entry, number);
        m_texts.append(entry);
    }
    m_by_storage.insert(entry.constData(), number);
    return number;
}

QString normalise_entry(const QString &entry)
{
    QString normal = entry;
    normal.remove(QLatin1Char(' '));
    return normal;
}

QStringList normalise_entries(const QStringList &entries)
{
    EntryNumbers numbers;
    QVector<QString> normal;
    QStringList out;
    out.reserve(entries.size());
    for (const QString &entry : entries) {
        const int n = numbers.number(entry);
        if (n == normal.size())
            normal.append(normalise_entry(entry));
        out.append(normal.at(n));
    }
    return out;
}

void sort_entries(QStringList &entries)
{
    // The lower-case form of each distinct entry, once; then the distinct
    // forms ranked, equal forms sharing a rank, and the entries ordered by
    // rank, stably.
    EntryNumbers numbers;
    std::vector<int> number_of(size_t(entries.size()));
    QVector<QString> lower;
    for (int i = 0; i < entries.size(); ++i) {
        const int n = numbers.number(entries.at(i));
        if (n == lower.size())
            lower.append(entries.at(i).toLower());
        number_of[size_t(i)] = n;
    }
    std::vector<int> by_form(size_t(lower.size()));
    std::iota(by_form.begin(), by_form.end(), 0);
    std::sort(by_form.begin(), by_form.end(),
              [&](int x, int y) { return code_point_less(lower.at(x), lower.at(y)); });
    std::vector<int> rank(by_form.size());
    for (size_t i = 0; i < by_form.size(); ++i) {
        const bool same = i > 0 && lower.at(by_form[i]) == lower.at(by_form[i - 1]);
        rank[size_t(by_form[i])] = i == 0 ? 0 : rank[size_t(by_form[i - 1])] + (same ? 0 : 1);
    }
    std::vector<int> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return rank[size_t(number_of[size_t(x)])] < rank[size_t(number_of[size_t(y)])];
    });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const int i : order)
        sorted.append(entries.at(i));
    entries.swap(sorted);
}

Comparison compare_word_lists(const QStringList &a, const QStringList &b)
{
    EntryNumbers numbers;
    std::vector<int> in_a;
    std::vector<int> in_b;
    in_a.reserve(size_t(a.size()));
    in_b.reserve(size_t(b.size()));
    for (const QString &entry : a)
        in_a.push_back(numbers.number(entry));
    for (const QString &entry : b)
        in_b.push_back(numbers.number(entry));
    std::vector<bool> found_in_a(size_t(numbers.count()), false);
    std::vector<bool> found_in_b(size_t(numbers.count()), false);
    for (const int n : in_a)
        found_in_a[size_t(n)] = true;
    for (const int n : in_b)
        found_in_b[size_t(n)] = true;

    Comparison result;
    for (int i = 0; i < a.size(); ++i)
        (found_in_b[size_t(in_a[size_t(i)])] ? result.inAinB : result.inAnotB).append(a.at(i));
    for (int i = 0; i < b.size(); ++i) {
        if (!found_in_a[size_t(in_b[size_t(i)])])
            result.inBnotA.append(b.at(i));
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
