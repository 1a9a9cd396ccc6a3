#pragma once

#include <QString>

// The text of one document, the reader chosen by markers in the path
// (".txt", ".docx", ".pdf"). A document that cannot be read gives empty text.
QString read_file(const QString &path);

class Tokenizer;

// Feeds the word tokens of a ".txt" document to `tokenizer` straight from
// its bytes when they are valid UTF-8 and the detector that read_file uses
// takes them for UTF-8 or ASCII (plain ASCII bytes it is not asked about):
// the same tokens as read_file's text, without decoding the bytes into a
// text twice their size. Returns false,
// having fed nothing, for any other document; that one goes through
// read_file.
bool feed_utf8_text_document(const QString &path, Tokenizer &tokenizer);
