#include "formats/subtitle_text.h"

#include "formats/text_decoding.h"

#include <QStringView>
#include <vector>

namespace subtitle_text {

namespace {

// The lines of `text`, "\r\n", "\r" and "\n" each ending one.
std::vector<QStringView> split_lines(const QString &text)
{
    std::vector<QStringView> lines;
    const QStringView all(text);
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.push_back(all.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back(all.mid(start));
    return lines;
}

bool is_blank(QStringView line)
{
    return line.trimmed().isEmpty();
}

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// "00:01:02,500", "01:02.500", "1:02:03.4": digits with ':' and a decimal
// comma or point.
bool is_timestamp(QStringView s)
{
    bool digit = false;
    bool colon = false;
    for (const QChar c : s) {
        if (is_ascii_digit(c))
            digit = true;
        else if (c == QLatin1Char(':'))
            colon = true;
        else if (c != QLatin1Char(',') && c != QLatin1Char('.'))
            return false;
    }
    return digit && colon;
}

// A SubRip timing line: a timestamp, "-->", a timestamp, then whatever
// (coordinates) follows.
bool is_srt_timing(QStringView line)
{
    const QStringView t = line.trimmed();
    const int arrow = int(t.indexOf(QLatin1String("-->")));
    if (arrow <= 0)
        return false;
    const QStringView after = t.mid(arrow + 3).trimmed();
    return is_timestamp(t.left(arrow).trimmed()) && !after.isEmpty() && is_ascii_digit(after.at(0));
}

bool is_all_digits(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        if (!is_ascii_digit(c))
            return false;
    }
    return true;
}

void append_code_point(QString *out, uint code)
{
    if (QChar::requiresSurrogates(code)) {
        out->append(QChar(QChar::highSurrogate(code)));
        out->append(QChar(QChar::lowSurrogate(code)));
    } else {
        out->append(QChar(ushort(code)));
    }
}

// The character reference at `at` ("&amp;", "&#233;", "&#xE9;"): its
// length, and its text appended to `out`; 0 when there is none there.
int decode_reference(QStringView s, int at, QString *out)
{
    const int semicolon = int(s.indexOf(QLatin1Char(';'), at + 1));
    if (semicolon < 0 || semicolon - at > 10)
        return 0;
    const QStringView name = s.mid(at + 1, semicolon - at - 1);
    if (name.size() >= 2 && name.at(0) == QLatin1Char('#')) {
        const bool hex = name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X');
        bool ok = false;
        const uint code = name.mid(hex ? 2 : 1).toString().toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        append_code_point(out, code);
        return semicolon - at + 1;
    }
    static const struct
    {
        const char *name;
        ushort code;
    } named[] = {
        {"amp", '&'},   {"lt", '<'},      {"gt", '>'},     {"quot", '"'},
        {"apos", '\''}, {"nbsp", 0x00A0}, {"lrm", 0x200E}, {"rlm", 0x200F},
    };
    for (const auto &entry : named) {
        if (name == QLatin1String(entry.name)) {
            out->append(QChar(entry.code));
            return semicolon - at + 1;
        }
    }
    return 0;
}

void add_line(QStringList *lines, const QString &line)
{
    const QString t = line.trimmed();
    if (!t.isEmpty())
        lines->append(t);
}

std::optional<QStringList> srt_lines(const QString &text)
{
    const std::vector<QStringView> lines = split_lines(text);
    QStringList out;
    bool timed = false;
    bool blank = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (is_srt_timing(line)) {
            timed = true;
            continue;
        }
        // The cue's number stands just before its timing, whether a blank
        // line came before it or not.
        if (is_all_digits(line) && i + 1 < lines.size() && is_srt_timing(lines[i + 1]))
            continue;
        blank = blank && is_blank(line);
        add_line(&out, clean_cue_line(line.toString()));
    }
    if (!timed && !blank)
        return std::nullopt;
    return out;
}

bool starts_block(QStringView line, const char *keyword)
{
    const QLatin1String key(keyword);
    if (!line.startsWith(key))
        return false;
    if (line.size() == key.size())
        return true;
    const QChar next = line.at(key.size());
    return next == QLatin1Char(' ') || next == QLatin1Char('\t');
}

std::optional<QStringList> vtt_lines(const QString &text)
{
    const std::vector<QStringView> lines = split_lines(text);
    std::size_t i = 0;
    if (lines.empty() || !starts_block(lines[0], "WEBVTT")) {
        for (const QStringView line : lines) {
            if (!is_blank(line))
                return std::nullopt;
        }
        return QStringList();
    }
    const QLatin1String arrow("-->");
    // The header block.
    while (i < lines.size() && !is_blank(lines[i]))
        ++i;
    QStringList out;
    while (i < lines.size()) {
        if (is_blank(lines[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < lines.size() && !is_blank(lines[end]))
            ++end;
        // A cue: its timing is the block's first line, or its second after
        // an identifier. Comments, style sheets and regions have none.
        std::size_t timing = end;
        if (!starts_block(lines[i], "NOTE") && !starts_block(lines[i], "STYLE") &&
            !starts_block(lines[i], "REGION")) {
            if (lines[i].contains(arrow))
                timing = i;
            else if (i + 1 < end && lines[i + 1].contains(arrow))
                timing = i + 1;
        }
        if (timing < end) {
            for (std::size_t k = timing + 1; k < end; ++k) {
                // No cue text holds "-->": that is the timing of another
                // cue that no blank line set apart.
                if (!lines[k].contains(arrow))
                    add_line(&out, clean_cue_line(lines[k].toString()));
            }
        }
        i = end;
    }
    return out;
}

// The lines of one Dialogue's Text field.
void add_ass_text(QStringView text, QStringList *out)
{
    QString line;
    bool drawing = false;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            const int close = int(text.indexOf(QLatin1Char('}'), i + 1));
            if (close >= 0) {
                // {\p1} starts drawing commands, {\p0} ends them; \pos and
                // \pbo are other tags.
                const QStringView block = text.mid(i + 1, close - i - 1);
                for (int at = int(block.indexOf(QLatin1String("\\p"))); at >= 0;
                     at = int(block.indexOf(QLatin1String("\\p"), at + 2))) {
                    int end = at + 2;
                    while (end < block.size() && is_ascii_digit(block.at(end)))
                        ++end;
                    if (end > at + 2)
                        drawing = block.mid(at + 2, end - at - 2).toString().toInt() > 0;
                }
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('N') || next == QLatin1Char('n')) {
                add_line(out, line);
                line.clear();
                i += 2;
                continue;
            }
            if (next == QLatin1Char('h')) {
                if (!drawing)
                    line.append(QLatin1Char(' '));
                i += 2;
                continue;
            }
        }
        if (!drawing)
            line.append(c);
        ++i;
    }
    add_line(out, line);
}

// "Key:" at the start of a line, any case; what follows it.
bool take_key(QStringView line, const char *key, QStringView *rest)
{
    const QLatin1String k(key);
    if (!line.startsWith(k, Qt::CaseInsensitive))
        return false;
    *rest = line.mid(k.size());
    return true;
}

std::optional<QStringList> ass_lines(const QString &text)
{
    const std::vector<QStringView> lines = split_lines(text);
    QStringList out;
    bool in_events = false;
    bool saw_events = false;
    bool blank = true;
    // The usual field order of ASS and SSA alike: ten fields, Text last.
    int field_count = 10;
    int text_field = 9;
    for (const QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        blank = blank && line.isEmpty();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            in_events = line.compare(QLatin1String("[Events]"), Qt::CaseInsensitive) == 0;
            saw_events = saw_events || in_events;
            continue;
        }
        if (!in_events)
            continue;
        QStringView rest;
        if (take_key(line, "Format:", &rest)) {
            const QList<QStringView> names = rest.split(QLatin1Char(','));
            field_count = names.size();
            text_field = field_count - 1;
            for (int k = 0; k < names.size(); ++k) {
                if (names[k].trimmed().compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
                    text_field = k;
            }
            continue;
        }
        if (!take_key(line, "Dialogue:", &rest))
            continue;
        // The fields before Text end at commas from the left, those after
        // it at commas from the right: Text itself may hold commas.
        int start = 0;
        bool whole = true;
        for (int k = 0; k < text_field && whole; ++k) {
            const int comma = int(rest.indexOf(QLatin1Char(','), start));
            whole = comma >= 0;
            start = comma + 1;
        }
        int end = int(rest.size());
        for (int k = text_field + 1; k < field_count && whole; ++k) {
            const int comma = end > start ? int(rest.lastIndexOf(QLatin1Char(','), end - 1)) : -1;
            whole = comma >= start;
            end = comma;
        }
        if (whole)
            add_ass_text(rest.mid(start, end - start), &out);
    }
    if (!saw_events && !blank)
        return std::nullopt;
    return out;
}

} // namespace

QString clean_cue_line(const QString &line)
{
    const QStringView s(line);
    const int n = line.size();
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('<') && i + 1 < n) {
            const QChar next = s.at(i + 1);
            if (is_ascii_letter(next) || is_ascii_digit(next) || next == QLatin1Char('/')) {
                const int close = int(s.indexOf(QLatin1Char('>'), i + 1));
                if (close >= 0) {
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == QLatin1Char('{') && i + 1 < n && s.at(i + 1) == QLatin1Char('\\')) {
            const int close = int(s.indexOf(QLatin1Char('}'), i + 1));
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        if (c == QLatin1Char('&')) {
            if (const int length = decode_reference(s, i, &out)) {
                i += length;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out.trimmed();
}

std::optional<QStringList> lines_of(const QString &text, Format format)
{
    const QString body = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    switch (format) {
    case Format::SubRip:
        return srt_lines(body);
    case Format::WebVtt:
        return vtt_lines(body);
    case Format::Ass:
        return ass_lines(body);
    }
    return std::nullopt;
}

std::optional<QStringList> read_lines(const QByteArray &bytes, Format format, Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    if (bytes.isEmpty())
        return QStringList();
    const std::optional<QString> text = text_decoding::decode_detected(bytes);
    if (!text) {
        if (failure)
            *failure = Failure::Undecodable;
        return std::nullopt;
    }
    std::optional<QStringList> lines = lines_of(*text, format);
    if (!lines && failure)
        *failure = Failure::NotThisFormat;
    return lines;
}

} // namespace subtitle_text
