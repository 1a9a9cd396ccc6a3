#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Paragraph texts of the body of a Word (.docx) document.
namespace docx_text {

// Upper bound on the decompressed size of the main document part; a part
// that claims or turns out to be larger is treated as damaged.
constexpr qint64 default_max_part_size = qint64(256) * 1024 * 1024;

// The body's paragraphs in document order, each as its visible text (runs,
// with tabs as '\t' and line breaks as '\n'). Paragraphs inside tables,
// headers, footers, footnotes and text boxes are not body paragraphs.
// nullopt when the file is missing, not a zip archive, has no main document
// part, that part is larger than `max_part_size` (then `too_large` is set
// when given), or it is not well-formed WordprocessingML.
std::optional<QStringList> read_paragraphs(const QString &path,
                                           qint64 max_part_size = default_max_part_size,
                                           bool *too_large = nullptr);

// The same for a document held in memory.
std::optional<QStringList> read_paragraphs_from_data(const QByteArray &data,
                                                     qint64 max_part_size = default_max_part_size,
                                                     bool *too_large = nullptr);

// Loads the zip module that reading needs (see zip_entry); false and the
// reason to show when it cannot be loaded, in which case every document
// reads as nullopt.
bool load_module(QString *error);

} // namespace docx_text
