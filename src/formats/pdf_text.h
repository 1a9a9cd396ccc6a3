#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text of PDF documents.
namespace pdf_text {

// The text of every page in page order, laid out by poppler's reading-order
// analysis (as pdftotext does by default): lines end in a line feed, pages
// in a form feed. nullopt when the file is missing, cannot be parsed, or is
// locked by a password.
std::optional<QString> read_text(const QString &path);

// The same for a document held in memory.
std::optional<QString> read_text_from_data(const QByteArray &data);

} // namespace pdf_text
