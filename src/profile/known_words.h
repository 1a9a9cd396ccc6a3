#pragma once

#include <QString>
#include <QStringList>

// The learner's own list of known words, 我的熟词.txt in the working folder:
// a word-list file like the other two (system code page, entries split at
// commas and white space), grown from the learn-next list.
namespace profile {

QString known_words_file(); // "./我的熟词.txt"

// The list's entries as they stand; a missing list holds none.
QStringList read_known_words();

// Appends the words the list does not hold yet, one a line, after the
// file's bytes as they are (made when missing). Written aside and renamed:
// on any failure the list is left byte for byte as it was. `added` gets the
// words written. Returns false, with the reason in Chinese, when the list
// cannot be read or written.
bool append_known_words(const QStringList &words, QStringList *added, QString *error);

} // namespace profile
