#pragma once

#include "formats/word_column.h"

// Entry points shared by the word-column readers; not for other modules.
namespace word_column {

bool read_xlsx_file(const QString &path, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size = default_max_part_size);

// "1.5", "7", "1E+20": a stored number as a spreadsheet shows it in a
// general-format cell.
QString number_text(double value);

} // namespace word_column
