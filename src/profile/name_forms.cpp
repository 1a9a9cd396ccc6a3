#include "profile/name_forms.h"

#include "profile/text_tokens.h"

#include <string>
#include <unordered_map>

namespace profile {
namespace {

// A code point of the text and the index of its first UTF-16 unit.
char32_t code_point_at(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

bool is_capital(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool is_line_end(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

// What may stand between a sentence's end and its first word.
bool is_between(char32_t c)
{
    // Quotes, brackets, dashes and the marks of italics and bold.
    static const QString marks = QStringLiteral("\"'()[]{}_*-\u2013\u2014\u2018\u2019\u201C\u201D"
                                                "\u201E\u00AB\u00BB");
    if (c < 0x10000 && marks.contains(QChar(static_cast<char16_t>(c))))
        return true;
    return !is_line_end(c) && QChar::isSpace(c);
}

// Whether the "." at `dot` ends no sentence: it follows a title or an
// initial (a word of letters that starts right after a non-letter).
bool is_abbreviation_dot(const QString &text, int dot)
{
    int begin = dot;
    while (begin > 0 && text.at(begin - 1).isLetter())
        --begin;
    if (begin == dot || (begin > 0 && text.at(begin - 1).isLowSurrogate()))
        return false;
    const QStringView word = QStringView(text).mid(begin, dot - begin);
    if (word.size() == 1)
        return word.at(0).isUpper();
    static const QStringList titles = {
        QStringLiteral("Mr"),     QStringLiteral("Mrs"),  QStringLiteral("Ms"),
        QStringLiteral("Messrs"), QStringLiteral("Dr"),   QStringLiteral("St"),
        QStringLiteral("Mme"),    QStringLiteral("Mlle"), QStringLiteral("Prof"),
        QStringLiteral("Rev"),    QStringLiteral("Capt"), QStringLiteral("Col"),
        QStringLiteral("Gen"),    QStringLiteral("Lt"),   QStringLiteral("Sgt"),
        QStringLiteral("Hon")};
    for (const QString &title : titles) {
        if (word == title)
            return true;
    }
    return false;
}

// Whether the token that begins at `begin` starts a sentence.
bool starts_sentence(const QString &text, int begin)
{
    int i = begin;
    while (i > 0) {
        int at = i - 1;
        if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
            --at;
        const char32_t c = code_point_at(text, at);
        if (is_line_end(c))
            return true;
        if (c == '?' || c == '!' || c == 0x2026)
            return true;
        if (c == '.')
            return !is_abbreviation_dot(text, at);
        if (!is_between(c))
            return false;
        i = at;
    }
    return true;
}

} // namespace

QSet<QByteArray> find_name_forms(const QString &text)
{
    // Per form: 0 capital, seen only at sentence starts so far; 1 capital and
    // once not at a start; -1 ruled out.
    std::unordered_map<std::string, int> state;
    scan_text_tokens(text, [&](int begin, int end, const std::string &letters) {
        auto it = state.find(letters);
        if (it != state.end() && it->second < 0)
            return true;
        const char32_t first = code_point_at(text, begin);
        int seen = -1;
        if (is_capital(first)) {
            bool all_capitals = true;
            for (int i = begin; i < end && all_capitals; ++i) {
                const char32_t c = code_point_at(text, i);
                if (QChar::requiresSurrogates(c))
                    ++i;
                all_capitals = !QChar::isLower(c);
            }
            // A heading in capitals tells nothing of the form.
            if (all_capitals)
                return true;
            seen = starts_sentence(text, begin) ? 0 : 1;
        }
        if (it == state.end())
            state.emplace(letters, seen);
        else if (seen < 0 || seen > it->second)
            it->second = seen;
        return true;
    });
    QSet<QByteArray> names;
    for (const auto &form : state) {
        if (form.second == 1)
            names.insert(QByteArray(form.first.data(), static_cast<int>(form.first.size())));
    }
    return names;
}

} // namespace profile
