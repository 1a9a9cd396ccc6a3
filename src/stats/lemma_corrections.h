#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The learner's corrections to the lemma map, 我的词形还原.txt in the working
// folder: one "form,lemma" pair a line ("form,form" keeps a form as itself),
// "#" starting a comment, blank lines and blanks around the two words
// ignored. Words are the letters a-z (capitals taken in lower case, as the
// tokens are). Every job that loads the lemma map gets them over it
// (LemmaMap::load), a later line over an earlier one.
namespace lemma_corrections {

QString file(); // "./我的词形还原.txt"

struct Correction
{
    std::string form;
    std::string lemma;
};

// The corrections in file order; none when the file is missing. Returns
// false, naming the file and the line, when a line is not a pair of words or
// the file cannot be read.
bool read(std::vector<Correction> *corrections, QString *error);

// The same for the bytes of such a file; `name` names it in the reason.
bool parse(const QByteArray &bytes, const QString &name, std::vector<Correction> *corrections,
           QString *error);

// The forms to show for `lemma` once corrected: the shipped map's `forms`
// without those now corrected to another lemma, then the forms corrected
// to `lemma`.
QStringList corrected_forms(const QString &lemma, const QStringList &forms,
                            const std::vector<Correction> &corrections);

} // namespace lemma_corrections
