#pragma once

#include "stats/document_reader.h"

// The readers of the documents that are markup around their text: EPUB
// books, subtitles (.srt, .vtt, .ass, .ssa) and saved web pages (.html,
// .htm). Each gives one line per paragraph or cue line, every line ending
// in a line feed, which the count, the comparison, the profile and the deck
// then take as they take a .txt with that text. read_document goes here for
// these kinds.

// The kind of a file name's extension among these (compared without case);
// None for every other.
DocumentKind markup_document_kind(QStringView suffix);

// The largest file of `kind` that is read: -1 for an EPUB, which is
// limited by its content as inflated, not by the archive's size.
qint64 markup_file_limit(DocumentKind kind);

// The text of the document, or why it was not read (see DocumentText);
// `path` exists and is a regular file within markup_file_limit.
DocumentText read_markup_document(const QString &path, DocumentKind kind);

// What the name of every kind this program reads lists, for refusals.
QString readable_kinds_text();
