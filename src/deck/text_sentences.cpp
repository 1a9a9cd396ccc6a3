#include "deck/text_sentences.h"

#include "profile/text_tokens.h"

#include <algorithm>

namespace text_sentences {

namespace {

// Characters looked at on either side of the token: past them the sentence
// is cut anyway.
constexpr int kWindow = 2 * kMaxSentence;
// A cut moves back to a blank at most this far, so as not to split a word.
constexpr int kWordReach = 24;
const QChar kEllipsis(0x2026);

bool is_mark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!');
}

// Runs of white space as one blank.
QString collapsed(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool in_space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!in_space)
                out += QLatin1Char(' ');
            in_space = true;
        } else {
            out += c;
            in_space = false;
        }
    }
    return out;
}

QString left_trimmed(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString right_trimmed(const QString &text)
{
    int n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

// The last `keep` characters of `text` after a cut: "…" in front, a word
// cut in two dropped where a blank is near, a surrogate pair never split.
QString cut_front(const QString &text, int keep)
{
    keep = std::max(0, keep);
    int from = std::max(0, int(text.size()) - keep);
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        ++from;
    const int blank = text.indexOf(QLatin1Char(' '), from);
    if (from > 0 && blank >= 0 && blank - from < kWordReach &&
        text.at(from - 1) != QLatin1Char(' '))
        from = blank;
    return kEllipsis + left_trimmed(text.mid(from));
}

// The first `keep` characters after a cut, "…" behind.
QString cut_back(const QString &text, int keep)
{
    keep = std::max(0, keep);
    int to = std::min(keep, int(text.size()));
    if (to > 0 && to < text.size() && text.at(to - 1).isHighSurrogate())
        --to;
    const int blank = text.lastIndexOf(QLatin1Char(' '), to > 0 ? to - 1 : 0);
    if (to < text.size() && blank >= 0 && to - blank < kWordReach &&
        text.at(to) != QLatin1Char(' '))
        to = blank;
    return right_trimmed(text.left(to)) + kEllipsis;
}

} // namespace

bool ends_sentence(QChar c)
{
    const ushort u = c.unicode();
    return is_mark(c) || u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029;
}

void scan_tokens(const QString &text, const TokenFn &token)
{
    profile::scan_text_tokens(text, token);
}

QString sentence_field(const QString &text, int begin, int end)
{
    const int size = text.size();
    int start = begin;
    const int start_limit = std::max(0, begin - kWindow);
    while (start > start_limit && !ends_sentence(text.at(start - 1)))
        --start;
    const bool more_before = start > 0 && !ends_sentence(text.at(start - 1));
    int stop = end;
    const int stop_limit = std::min(size, end + kWindow);
    while (stop < stop_limit && !ends_sentence(text.at(stop)))
        ++stop;
    bool more_after = false;
    if (stop < size && is_mark(text.at(stop)))
        ++stop;
    else if (stop < size && !ends_sentence(text.at(stop)))
        more_after = true;

    QString before = collapsed(QStringView(text).mid(start, begin - start));
    QString after = collapsed(QStringView(text).mid(end, stop - end));
    if (!more_before)
        before = left_trimmed(before);
    if (!more_after)
        after = right_trimmed(after);
    const QString form = text.mid(begin, end - begin);

    const int room = std::max(0, kMaxSentence - int(form.size()));
    if (more_before || more_after || before.size() + after.size() > room) {
        // Half the room on each side; a side that needs less leaves the
        // rest to the other. Each cut costs one character for its "…".
        constexpr int kEndless = 1 << 30;
        const int need_before = more_before ? kEndless : int(before.size());
        const int need_after = more_after ? kEndless : int(after.size());
        const int half_before = room / 2;
        const int half_after = room - half_before;
        if (need_before <= half_before) {
            after = cut_back(after, room - need_before - 1);
        } else if (need_after <= half_after) {
            before = cut_front(before, room - need_after - 1);
        } else {
            before = cut_front(before, half_before - 1);
            after = cut_back(after, half_after - 1);
        }
    }
    return before.toHtmlEscaped() + QStringLiteral("<b>") + form.toHtmlEscaped() +
           QStringLiteral("</b>") + after.toHtmlEscaped();
}

} // namespace text_sentences
