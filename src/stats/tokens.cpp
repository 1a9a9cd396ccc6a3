#include "stats/tokens.h"

#include "stats/word_index.h"

#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>

namespace {

// The a-z letter that a character lower-cases to under the full case
// mapping, or 0. Only ASCII, U+0130 (full mapping "i" + U+0307) and the
// Kelvin sign (U+212A) give a-z; asking Qt's tables for the rest keeps this
// exact without copying the whole text through QString::toLower.
ushort folded_letter(char32_t c)
{
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z')
            return static_cast<ushort>(c);
        if (c >= 'A' && c <= 'Z')
            return static_cast<ushort>(c - 'A' + 'a');
        return 0;
    }
    if (c == 0x130)
        return 'i';
    const char32_t lower = QChar::toLower(c);
    return lower >= 'a' && lower <= 'z' ? static_cast<ushort>(lower) : 0;
}

} // namespace

TokenList tokenize(const QString &text, const StopFn &stop)
{
    const QChar *chars = text.constData();
    const int size = text.size();

    WordIndex index;
    QVector<int> ids;
    ids.reserve(size / 6 + 16); // English averages about six characters per token
    QVarLengthArray<QChar, 64> run;

    auto end_run = [&] {
        if (run.isEmpty())
            return;
        ids.append(index.insert(QStringView(run.constData(), run.size())));
        run.clear();
    };

    // The stop request is asked once per block, outside the per-character loop.
    int i = 0;
    while (i < size && !stop_requested(stop)) {
        const int block_end = std::min(size, i + 0x10000);
        for (; i < block_end; ++i) {
            char32_t c = chars[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(chars[i].unicode(), chars[i + 1].unicode());
                ++i;
            }
            const ushort letter = folded_letter(c);
            if (letter)
                run.append(QChar(letter));
            // U+0130 folds to "i" followed by a combining dot, which ends the run.
            if (!letter || c == 0x130)
                end_run();
        }
    }
    end_run();
    return TokenList{index.take_words(), std::move(ids)};
}

QStringList word_tokens(const QString &text)
{
    return tokenize(text).to_list();
}

QStringList TokenList::to_list() const
{
    QStringList list;
    list.reserve(ids.size());
    for (int id : ids)
        list.append(words.at(id));
    return list;
}

TokenList TokenList::from_list(const QStringList &tokens)
{
    WordIndex index;
    QVector<int> ids;
    ids.reserve(tokens.size());
    for (const QString &token : tokens)
        ids.append(index.insert(token));
    return TokenList{index.take_words(), std::move(ids)};
}
