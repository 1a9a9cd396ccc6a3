#pragma once

#include "formats/word_column.h"

// Entry points shared by the word-column readers; not for other modules.
namespace word_column {

bool read_xlsx_file(const QString &path, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size = default_max_part_size);

// "1.5", "7", "1E+20": a stored number as a spreadsheet shows it in a
// general-format cell.
QString number_text(double value);

// Number formats: the built-in ones that show dates or times, and whether a
// format code does.
bool is_builtin_date_format(int id);
bool is_date_format_code(const QString &code);

// A serial date as "2021-03-15", "14:03:09" or both.
QString serial_date_text(double serial, bool date1904);

// The reason for a first-column text longer than a cell may hold (row from 0).
QString too_long_text(int row, qint64 length);

// The reason for refusing a path that is no regular file (a pipe would
// block the reader for ever, a device never end).
QString not_regular_file(const QString &path);

// Drops the rows after the last one whose first cell holds a value: cells
// that are only formatted, and rows that only other columns use, do not
// lengthen the column.
void end_at_last_value(QVector<WordCell> *cells);

} // namespace word_column
