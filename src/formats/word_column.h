#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One cell of a workbook's word column.
struct WordCell {
    enum class Kind { Text, Empty, Number, Date, Boolean, Error };
    Kind kind = Kind::Empty;
    QString text; // a Text cell's text; for other kinds the value as a user would read it
};

// The first column of the first sheet of an .xls (BIFF8, through FreeXL) or .xlsx
// (libzip + QXmlStreamReader) workbook, the format chosen by content (OLE2 or zip
// signature), one cell per row down to the last row that holds a cell in any column.
bool read_word_column(const QString &path, QVector<WordCell> *cells, QString *error);

namespace word_column {

// Upper bound on the inflated size of any one part of an .xlsx archive; a
// part that claims or turns out to be larger makes the workbook unreadable.
constexpr qint64 default_max_part_size = qint64(256) * 1024 * 1024;

// The same column from an .xls workbook on disk (FreeXL needs a path).
// Formulas, truth values and error codes are told apart in the sheet's
// records, read through the compound-file module (lexmora_ole) the first
// time a column holds such a cell; when the module cannot be loaded, that
// column is refused with the loader's reason.
bool read_xls(const QString &path, QVector<WordCell> *cells, QString *error);

// For the suites: the compound-file module's file name, loading it (false
// and the reason when it cannot be loaded), and looking in another folder.
QString ole_module_file_name();
bool load_ole_module(QString *error);
void set_ole_module_folder_for_tests(const QString &folder);

// The same for the FreeXL module (lexmora_freexl), loaded at the first .xls
// read; without it every .xls column is refused with the loader's reason.
QString freexl_module_file_name();
bool load_freexl_module(QString *error);
void set_freexl_module_folder_for_tests(const QString &folder);

// The same column from an .xlsx workbook held in memory.
bool read_xlsx_data(const QByteArray &data, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size = default_max_part_size);

// A kind's name as a user reads it ("数字", "日期", ...), for messages.
QString kind_name(WordCell::Kind kind);

} // namespace word_column
