#include "app/whole_word_search.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

bool is_word(const QString &entry)
{
    return !entry.isEmpty() &&
           std::all_of(entry.cbegin(), entry.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Case-folds as QString's case-insensitive comparison does: a surrogate pair
// as one character.
QString folded(const QString &text, bool nbsp_as_space, bool *folds_into_letters = nullptr)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = text.constData();
    const int size = text.size();
    bool into_letters = false;
    for (int i = 0; i < size; ++i) {
        const QChar c = from[i];
        const char16_t u = c.unicode();
        if (u < 128) {
            // ASCII folds to its lower case.
            to[i] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < size && from[i + 1].isLowSurrogate()) {
            const uint folded_point = QChar::toCaseFolded(QChar::surrogateToUcs4(c, from[i + 1]));
            to[i] = QChar(QChar::highSurrogate(folded_point));
            to[i + 1] = QChar(QChar::lowSurrogate(folded_point));
            ++i;
            continue;
        }
        const QChar f =
            c == QChar::Nbsp && nbsp_as_space ? QChar(QLatin1Char(' ')) : c.toCaseFolded();
        if (!c.isLetterOrNumber() && f.isLetterOrNumber())
            into_letters = true;
        to[i] = f;
    }
    if (folds_into_letters)
        *folds_into_letters = into_letters;
    return out;
}

} // namespace

void WholeWordSearch::fold()
{
    if (m_folded_made)
        return;
    m_folded = folded(m_text, true, &m_folds_into_letters);
    m_folded_made = true;
}

QVector<int> WholeWordSearch::find_folded(const QString &entry)
{
    QVector<int> found;
    // No line holds a line end, and a no-break space is searched as a space.
    const auto line_end = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
               c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
    };
    if (entry.isEmpty() || std::any_of(entry.cbegin(), entry.cend(), line_end) ||
        entry.contains(QChar::Nbsp))
        return found;
    fold();
    const QString needle = folded(entry, false);
    const QChar *const chars = m_text.constData();
    const int size = m_text.size();
    // Qt's boundary test reads the line as searched: a no-break space as a
    // space, which is no letter either way.
    int from = 0;
    for (;;) {
        const int start = m_folded.indexOf(needle, from, Qt::CaseSensitive);
        if (start < 0)
            break;
        const int end = start + entry.size();
        if ((start > 0 && chars[start - 1].isLetterOrNumber()) ||
            (end < size && chars[end].isLetterOrNumber())) {
            from = end + 1; // as Qt goes on
            continue;
        }
        found.append(start);
        from = end;
    }
    return found;
}

QVector<QVector<int>> WholeWordSearch::find(const QStringList &entries)
{
    QVector<QVector<int>> found(entries.size());
    QVector<int> words;
    for (int e = 0; e < entries.size(); ++e) {
        if (is_word(entries.at(e)))
            words.append(e);
        else
            found[e] = find_folded(entries.at(e));
    }
    if (words.isEmpty())
        return found;
    // Known once the text is folded: then the words may be found only one
    // by one.
    fold();
    if (m_folds_into_letters) {
        for (const int e : qAsConst(words))
            found[e] = find_folded(entries.at(e));
        return found;
    }
    // The runs are compared folded, character for character, with the
    // words of their length.
    int longest = 0;
    for (const int e : qAsConst(words))
        longest = std::max(longest, entries.at(e).size());
    std::vector<std::vector<std::pair<QString, int>>> by_length(std::size_t(longest) + 1);
    for (const int e : qAsConst(words))
        by_length[std::size_t(entries.at(e).size())].emplace_back(folded(entries.at(e), false), e);
    const QChar *const chars = m_text.constData();
    const QChar *const folds = m_folded.constData();
    const int size = m_text.size();
    int at = 0;
    while (at < size) {
        while (at < size && !chars[at].isLetterOrNumber())
            ++at;
        const int start = at;
        while (at < size && chars[at].isLetterOrNumber())
            ++at;
        const int length = at - start;
        if (length > longest)
            continue;
        for (const auto &[word, e] : by_length[std::size_t(length)]) {
            if (word.at(0) == folds[start] && std::equal(word.cbegin(), word.cend(), folds + start))
                found[e].append(start);
        }
    }
    return found;
}
