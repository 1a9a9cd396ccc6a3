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
            return pieces.mid(2);
    }
    return {};
}

} // namespace variant_list
