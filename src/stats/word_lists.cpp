/*
 * Turns the two word-list files into entries and filters tokens with them. Reading reports no
 * error to its caller: a file that cannot be read gives an empty list, with at most a warning in
 * the log. ensure_stopword_file has to run before get_stopwords where the default list is wanted.
 */
#include "stats/word_lists.h"

#include "common/text_io.h"

#include <QFileInfo>
#include <QSet>
#include <QtDebug>

namespace word_lists {

QString stopword_file()
{
    return QStringLiteral("./stopword.txt");
}
QString my_dagang_file()
{
    return QStringLiteral("./我的大纲词汇.txt");
}
QString default_stopword_text()
{
    // Split like any other list, this text gives nine entries, so its own words act as stop words
    // until it is replaced.
    return QStringLiteral("add stop words like the a and so on");
}
QString default_my_dagang_text()
{
    return QStringLiteral("please paste your words here");
}

QStringList split_word_list(const QString &text)
{
    // "a, b" gives "a", "" and "b"; an empty text gives one empty entry.
    QStringList entries;
    int start = 0;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // QChar::isSpace is the Unicode White_Space set (U+3000 included);
        // the full-width comma is deliberately not a separator.
        if (c == QLatin1Char(',') || c.isSpace()) {
            entries.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    entries.append(text.mid(start));
    return entries;
}

QStringList read_word_list(const QString &path)
{
    QString text;
    switch (text_io::read_locale_text(path, text)) {
    case text_io::ReadStatus::Ok:
        break;
    case text_io::ReadStatus::Missing:
        return {};
    case text_io::ReadStatus::Unreadable:
        qWarning("cannot read %s", qUtf8Printable(path));
        return {};
    case text_io::ReadStatus::Undecodable:
        qWarning("%s holds bytes the system code page cannot decode; they are ignored",
                 qUtf8Printable(path));
        break;
    }
    return split_word_list(text);
}

bool ensure_stopword_file(QString *error)
{
    // An existing file is left as it is, even when it is empty.
    if (QFileInfo::exists(stopword_file()))
        return true;
    return text_io::write_locale_text(stopword_file(), default_stopword_text(), error);
}

} // namespace word_lists

QStringList get_stopwords()
{
    return word_lists::read_word_list(word_lists::stopword_file());
}

QStringList get_my_dagang_words()
{
    return word_lists::read_word_list(word_lists::my_dagang_file());
}

void log_stopwords(const QStringList &stopwords)
{
    QString logged;
    for (const QString &entry : stopwords) {
        // The quotes make `logged` non-empty after the first entry, even an empty one, so no
        // separator is lost.
        if (!logged.isEmpty())
            logged += QLatin1String(", ");
        logged += QLatin1Char('\'') % entry % QLatin1Char('\'');
    }
    qInfo().noquote() << QString(QLatin1Char('[') % logged % QLatin1Char(']'));
}

QStringList removeStopwords(const QStringList &tokens, const QStringList &stopwords)
{
    log_stopwords(stopwords);
    // With the set, each token costs one hash lookup instead of a walk through the list.
    const QSet<QString> stop(stopwords.cbegin(), stopwords.cend());
    QStringList kept;
    kept.reserve(tokens.size());
    for (const QString &token : tokens) {
        if (keeps_word(token, stop))
            kept.append(token);
    }
    return kept;
}
