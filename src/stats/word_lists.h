#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The two word-list files of the working directory: plain text in the system
// code page, entries separated by every ASCII comma and every single
// white-space character. Entries are compared as they stand (no case folding,
// no trimming), so adjacent separators give empty entries that match nothing.
namespace word_lists {

QString stopword_file();          // "./stopword.txt"
QString my_dagang_file();         // "./我的大纲词汇.txt"
QString default_stopword_text();  // "add stop words like the a and so on"
QString default_my_dagang_text(); // "please paste your words here"

// Splits the text of a word-list file into its entries.
QStringList split_word_list(const QString &text);

// The entries of the file at `path`; a missing or unreadable file gives no
// entries. Bytes the code page cannot decode become replacement characters
// (a warning is logged), which no word token can match.
QStringList read_word_list(const QString &path);

// Creates stopword.txt with its default text when it is missing, as the
// window does before every count. Returns false only when it cannot be made.
bool ensure_stopword_file(QString *error = nullptr);

} // namespace word_lists

QStringList get_stopwords();
QStringList get_my_dagang_words();

// Logs the stop-word list at INFO, then keeps, in order, every token that is
// not a stop word and is longer than one character.
QStringList removeStopwords(const QStringList &tokens, const QStringList &stopwords);

// The two halves of removeStopwords, for callers that decide once per
// distinct word: the INFO line, and the test that a word is kept.
void log_stopwords(const QStringList &stopwords);
inline bool keeps_word(const QString &word, const QSet<QString> &stopwords)
{
    return word.size() > 1 && !stopwords.contains(word);
}
