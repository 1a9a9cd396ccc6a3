#include "stats/csv_reader.h"

namespace csv {

namespace {

// The line, counted from 1, of position `at`; CR LF, LF and CR end a line.
int line_of(const QChar *chars, int at)
{
    int line = 1;
    for (int i = 0; i < at; ++i) {
        if (chars[i] == QLatin1Char('\n') ||
            (chars[i] == QLatin1Char('\r') && (i + 1 >= at || chars[i + 1] != QLatin1Char('\n'))))
            ++line;
    }
    return line;
}

} // namespace

QVector<QStringList> parse(const QString &text, int *unclosed_quote_line)
{
    if (unclosed_quote_line)
        *unclosed_quote_line = 0;
    QVector<QStringList> records;
    QStringList record;
    const QChar *chars = text.constData();
    const int size = text.size();
    const QChar quote = QLatin1Char('"');
    auto is_line_end = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };

    int i = 0;
    while (i < size) {
        // At the start of a field.
        QString field;
        bool touched = false; // a blank line is no record, but "" is one empty field
        if (chars[i] == quote) {
            touched = true;
            const int opened_at = i;
            ++i;
            for (;;) {
                int start = i;
                while (i < size && chars[i] != quote)
                    ++i;
                field += QStringView(chars + start, i - start);
                if (i >= size && unclosed_quote_line)
                    *unclosed_quote_line = line_of(chars, opened_at);
                if (i + 1 < size && chars[i + 1] == quote) {
                    field += quote; // "" stands for one quote
                    i += 2;
                    continue;
                }
                ++i; // past the closing quote (or the end of an unclosed field)
                break;
            }
        }
        // Unquoted text, or text after a closing quote, up to the separator;
        // a quote here is kept as a character.
        const int start = i;
        while (i < size && chars[i] != QLatin1Char(',') && !is_line_end(chars[i]))
            ++i;
        if (i > start) {
            field += QStringView(chars + start, i - start);
            touched = true;
        }

        if (i < size && chars[i] == QLatin1Char(',')) {
            record.append(field);
            ++i;
            if (i == size)
                record.append(QString()); // "a," ends with an empty field
            continue;
        }
        // A line end or the end of the text closes the record.
        if (touched || !record.isEmpty()) {
            record.append(field);
            records.append(record);
        }
        record.clear();
        if (i < size && chars[i] == QLatin1Char('\r') && i + 1 < size &&
            chars[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
    }
    if (!record.isEmpty())
        records.append(record);
    return records;
}

} // namespace csv
