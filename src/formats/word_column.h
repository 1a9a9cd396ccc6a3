#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One cell of a workbook's word column.
struct WordCell
{
    enum class Kind { Text, Empty, Number, Date, Boolean, Error };
    Kind kind = Kind::Empty;
    QString text; // a Text cell's text; for other kinds the value as a user would read it
};

// The first column of the first sheet of an .xls (BIFF8) or .xlsx workbook,
// the format chosen by content (OLE2 or zip signature), one cell per row
// from the first row down to the last row whose first cell holds a value;
// empty cells above it are Empty entries. Only a regular file is opened. A
// text longer than a cell may hold (max_text_length) refuses the column.
// Equal texts of one workbook share their storage.
bool read_word_column(const QString &path, QVector<WordCell> *cells, QString *error);

namespace word_column {

// The most characters a workbook cell holds.
constexpr int max_text_length = 32767;

// Upper bound on the inflated size of any one part of an .xlsx archive; a
// part that claims or turns out to be larger makes the workbook unreadable.
constexpr qint64 default_max_part_size = qint64(256) * 1024 * 1024;

// An .xls file larger than this is refused before it is read.
constexpr qint64 max_xls_file_size = qint64(256) * 1024 * 1024;

// The same column from an .xls workbook (BIFF8 records in an OLE2
// compound file, both read by our own code) on disk, or held in memory
// (`name` stands for the file in messages).
bool read_xls(const QString &path, QVector<WordCell> *cells, QString *error);
bool read_xls_data(const QByteArray &file, const QString &name, QVector<WordCell> *cells,
                   QString *error);

// The same column from an .xlsx workbook held in memory.
bool read_xlsx_data(const QByteArray &data, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size = default_max_part_size);

// A kind's name as a user reads it ("数字", "日期", ...), for messages.
QString kind_name(WordCell::Kind kind);

} // namespace word_column
