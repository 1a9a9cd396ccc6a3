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

int line_of(const char *data, qint64 at)
{
    int line = 1;
    for (qint64 i = 0; i < at; ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= at || data[i + 1] != '\n')))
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

int for_each_record(const char *data, qint64 size,
                    const std::function<void(const std::vector<std::string> &fields)> &record)
{
    int unclosed_quote_line = 0;
    std::vector<std::string> fields;
    std::size_t count = 0; // fields of the current record; `fields` keeps its strings' buffers
    auto next_field = [&]() -> std::string & {
        if (count == fields.size())
            fields.emplace_back();
        std::string &field = fields[count++];
        field.clear();
        return field;
    };
    auto emit_record = [&] {
        fields.resize(count);
        record(fields);
        count = 0;
    };
    auto is_line_end = [](char c) { return c == '\n' || c == '\r'; };

    qint64 i = 0;
    while (i < size) {
        // At the start of a field.
        std::string &field = next_field();
        bool touched = false; // a blank line is no record, but "" is one empty field
        if (data[i] == '"') {
            touched = true;
            const qint64 opened_at = i;
            ++i;
            for (;;) {
                const qint64 start = i;
                while (i < size && data[i] != '"')
                    ++i;
                field.append(data + start, static_cast<std::size_t>(i - start));
                if (i >= size)
                    unclosed_quote_line = line_of(data, opened_at);
                if (i + 1 < size && data[i + 1] == '"') {
                    field += '"'; // "" stands for one quote
                    i += 2;
                    continue;
                }
                // Past the closing quote; an unclosed quote runs to the end
                // of the text.
                ++i;
                break;
            }
        }
        // Unquoted text, or text after a closing quote, up to the separator;
        // a quote here is kept as a character.
        const qint64 start = i;
        while (i < size && data[i] != ',' && !is_line_end(data[i]))
            ++i;
        if (i > start) {
            field.append(data + start, static_cast<std::size_t>(i - start));
            touched = true;
        }

        if (i < size && data[i] == ',') {
            ++i;
            if (i == size)
                next_field(); // "a," ends with an empty field
            continue;
        }
        // A line end or the end of the text closes the record.
        if (touched || count > 1)
            emit_record();
        else
            count = 0;
        if (i < size && data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        ++i;
    }
    if (count > 0)
        emit_record();
    return unclosed_quote_line;
}

} // namespace csv
