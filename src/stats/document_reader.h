#pragma once

#include <QString>

// Largest .txt or .pdf document that is read: the whole file is held in
// memory together with its text (twice its size and more), which must stay
// well inside what a 32-bit Qt string and the user's memory can take.
constexpr qint64 kMaxDocumentBytes = qint64(256) * 1024 * 1024;

// The text of one document, and why the document was refused when it was:
// too large to hold, or not a regular file (a FIFO or a device would block
// or never end). A document that is missing or cannot be parsed gives empty
// text without a reason, as before.
struct DocumentText
{
    QString text;
    QString refused; // a message for the user; empty unless refused
};

DocumentText read_document(const QString &path);

// The text of one document, the reader chosen by markers in the path
// (".txt", ".docx", ".pdf"). A document that cannot be read gives empty text.
QString read_file(const QString &path);
