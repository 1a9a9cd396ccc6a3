#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text of PDF documents.
//
// Poppler lives in a module of its own (lexmora_pdf, beside the program)
// that is loaded the first time a PDF is read, so that the programs start
// without it. Callers that must tell the user why a PDF was not read ask
// load_module first: read_text gives nullopt without a reason when the
// module cannot be loaded.
namespace pdf_text {

// The text of every page in page order, laid out by poppler's reading-order
// analysis (as pdftotext does by default): lines end in a line feed, pages
// in a form feed. nullopt when the file is missing, cannot be parsed, is
// locked by a password, or the module cannot be loaded.
std::optional<QString> read_text(const QString &path);

// The same for a document held in memory.
std::optional<QString> read_text_from_data(const QByteArray &data);

// The module's file name, e.g. "lexmora_pdf.so".
QString module_file_name();

// Loads the module from the running program's folder if that has not
// happened yet. False, with a reason naming the module, the folder and the
// loader's error, when it cannot be loaded.
bool load_module(QString *error);

// Tests only: look for the module in `folder` instead, on every use, until
// called with an empty string.
void set_module_folder_for_tests(const QString &folder);

} // namespace pdf_text
