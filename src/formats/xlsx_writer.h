#pragma once

#include "formats/zip_writer.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <map>

// A small Office Open XML workbook writer: one worksheet of text cells,
// plain or rich (runs in their own fonts), with column widths; the parts a
// spreadsheet program needs ([Content_Types].xml, the relationships,
// workbook, styles, shared strings, the sheet) and nothing else, packed by
// zip_writer. Text is written as it is: what XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF)
// becomes U+FFFD and a lone surrogate "?", a carriage return a character
// reference (a parser would read a raw one as a line feed), and an
// underscore that would start a "_xHHHH_" escape is itself escaped, so that
// a spreadsheet program shows the text as given.
namespace xlsx_writer {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// Characters (UTF-16 units) that a cell holds.
inline constexpr int kMaxCellText = 32767;

// A font of the workbook: Calibri 11, bold or not, in a colour or in the
// automatic text colour.
struct Font
{
    bool bold = false;
    quint32 argb = 0; // 0xAARRGGBB; 0 is the automatic colour

    bool operator==(const Font &other) const { return bold == other.bold && argb == other.argb; }
};

struct Run
{
    QString text;
    Font font;
};

class Workbook final
{
public:
    explicit Workbook(const QString &sheet_name = QStringLiteral("Sheet1"));

    // Columns counted from 0; the width in characters of the default font's
    // digits, as a spreadsheet program shows it. A later width of a column
    // replaces an earlier one.
    void set_column_width(int first, int last, double characters);

    // Rows and columns counted from 0. A cell outside the sheet is not
    // written, a text longer than a cell holds is cut at the limit (never
    // inside a surrogate pair); a later write of a cell replaces an earlier
    // one. The cell's text comes in `font`; a rich text's runs each in their
    // own font, the cell's font the default one.
    void write_text(int row, int column, const QString &text, const Font &font = Font());
    void write_rich_text(int row, int column, const QVector<Run> &runs);

    // The package's parts, in the order they are stored.
    QVector<zip_writer::Entry> parts() const;
    // Writes the package into the file at `path` (made or emptied first).
    zip_writer::Outcome save(const QString &path) const;

private:
    struct Cell
    {
        int row;
        int column;
        int string; // index in the shared strings
        int style;  // index in the cell formats, one per font
    };

    static bool inside(int row, int column);
    int style_of(const Font &font);
    int share(const QByteArray &item);

    QByteArray workbook_xml() const;
    QByteArray styles_xml() const;
    QByteArray shared_strings_xml() const;
    QByteArray sheet_xml() const;

    QString m_sheet_name;
    std::map<int, double> m_widths; // column -> width in characters
    QVector<Font> m_fonts;          // m_fonts[0] is the default
    QVector<Cell> m_cells;          // in the order written
    QByteArray m_strings;           // the <si> items, in index order
    QHash<QByteArray, int> m_string_index;
};

// The name of a cell ("A1" for row 0, column 0).
QByteArray cell_name(int row, int column);

// The width stored for a column `characters` wide (Calibri 11: digits of
// 7 pixels and 5 pixels of padding), as a spreadsheet program stores it.
double stored_width(double characters);

} // namespace xlsx_writer
