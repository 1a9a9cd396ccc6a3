#pragma once

#include "stats/stop_request.h"

#include <QString>

// Largest .txt or .pdf document that is read: the whole file is held in
// memory together with its text (twice its size and more), which must stay
// well inside what a 32-bit Qt string and the user's memory can take.
constexpr qint64 kMaxDocumentBytes = qint64(256) * 1024 * 1024;

// The text of one document, and why the document was refused when it was:
// too large to hold (a .docx: its main part as inflated), not a regular file
// (a FIFO or a device would block or never end), or a PDF while the PDF
// module cannot be loaded. A document that is missing or cannot be parsed
// gives empty text without a reason, as before.
struct DocumentText
{
    QString text;
    QString refused; // a message for the user; empty unless refused
};

DocumentText read_document(const QString &path);

// The text of one document, the reader chosen by markers in the path
// (".txt", ".docx", ".pdf"). A document that cannot be read gives empty text.
QString read_file(const QString &path);

class Tokenizer;

// Feeds the word tokens of a ".txt" document to `tokenizer` straight from
// its bytes when they are valid UTF-8 and the detector that read_file uses
// takes them for UTF-8 or ASCII (plain ASCII bytes it is not asked about):
// the same tokens as read_file's text, without decoding the bytes into a
// text twice their size. The bytes are fed about 1 MB at a time with `stop`
// asked between two slices; once it says stop the rest is left unfed and the
// caller must not use the tokens. Returns false, having fed nothing, for any
// other document, and for one that read_document refuses (too large, not a
// regular file): that one goes through read_document, which gives the reason.
bool feed_utf8_text_document(const QString &path, Tokenizer &tokenizer,
                             const StopFn &stop = StopFn());
