#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

namespace profile {
struct KnownSet;
}

// What the verbs that take a text and the learner's known sets share
// (profile, deck): the --known option, the sets it names, and the text
// when the verb holds it whole.
namespace cli {

// --known SET, repeatable.
QCommandLineOption known_sets_option();

// The known sets that the option's values name, with the lists they ask
// for read: a missing syllabus file fails; a missing known-words list
// knows nothing.
bool read_known_sets(const QStringList &set_names, profile::KnownSet *known, QString *error);

// The first reason to refuse `files` before any is read, or empty: the
// first one not a document by its extension, then each document against
// `text_limit` (refusal_before_reading), then all of them against
// `total_limit`.
QString refusal_of_documents(const QStringList &files, qint64 text_limit, qint64 total_limit);

// The text of standard input or of the documents joined, for a job that
// holds it whole: at most kMaxDocumentBytes (standard input: nor more than
// standard_input_limit()), every document checked before the first is read.
bool read_whole_text(bool from_stdin, const QStringList &files, QString *text, QString *error);

} // namespace cli
