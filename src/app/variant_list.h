#pragma once

#include <QString>
#include <QStringList>

// The variant list (data/lemma.en.txt): one lemma per line, shaped
// "lemma/field -> form1,form2,...", read in the system code page.
namespace variant_list {

// Cuts one line into its pieces: the line is trimmed of blanks, carriage
// returns and line feeds, then split at every "/", every "," and every "->"
// with exactly one white-space character on each side.
QStringList split_line(const QString &line);

// Whether the line carries the count field after its lemma ("go/500 -> ...").
bool has_count_field(const QString &line);

// The forms listed for `lemma` on the first line whose lemma equals it
// (case-sensitive), read from the start of the file and stopping there.
// Empty when no line matches. `readable` is set to false when the file
// cannot be opened.
QStringList forms_of(const QString &path, const QString &lemma, bool *readable = nullptr);

} // namespace variant_list
