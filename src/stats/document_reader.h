#pragma once

#include <QString>

// The text of one document, the reader chosen by markers in the path
// (".txt", ".docx", ".pdf"). A document that cannot be read gives empty text.
QString read_file(const QString &path);
