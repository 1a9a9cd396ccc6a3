#include "app/variant_list.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

namespace variant_list {

QStringList split_line(const QString &line)
{
    static const QRegularExpression separators(QStringLiteral("/|,|\\s->\\s"));
    int begin = 0;
    int end = line.size();
    auto is_trimmed = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    while (begin < end && is_trimmed(line.at(begin)))
        ++begin;
    while (end > begin && is_trimmed(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin).split(separators);
}

bool has_count_field(const QString &line)
{
    // "lemma/count -> forms": the field sits between "/" and the arrow. Some
    // lines carry no count ("lemma -> forms"); their first form must not be
    // taken for the field.
    static const QRegularExpression arrow(QStringLiteral("\\s->\\s"));
    const int at = line.indexOf(arrow);
    return line.left(at < 0 ? line.size() : at).contains(QLatin1Char('/'));
}

QStringList forms_of(const QString &path, const QString &lemma, bool *readable)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (readable)
        *readable = opened;
    if (!opened)
        return {};
    // Read line by line and stop at the first match: the file is large and
    // most lookups end early.
    QTextCodec *codec = QTextCodec::codecForLocale();
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        const QString line = codec->toUnicode(raw);
        // Cheap test before splitting: a matching line holds the lemma.
        if (!line.contains(lemma))
            continue;
        const QStringList pieces = split_line(line);
        if (pieces.first() == lemma)
            return pieces.mid(has_count_field(line) ? 2 : 1);
    }
    return {};
}

} // namespace variant_list
