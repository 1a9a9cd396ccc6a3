#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>
#include <vector>

// Indices into the built-in BIFF8 colour palette (0-7 are fixed colours).
namespace xls_colour {
constexpr int black = 0;
constexpr int white = 1;
constexpr int red = 2;
constexpr int bright_green = 3;
constexpr int blue = 4;
constexpr int yellow = 5;
} // namespace xls_colour

// The look of a cell. The default is the workbook's normal style; a header
// cell is bold with a solid fill in one palette colour.
struct XlsFormat
{
    bool bold = false;
    int fill_colour = -1; // palette index 0-63 of a solid fill; -1 for none

    static XlsFormat header(int fill_colour) { return XlsFormat{true, fill_colour}; }

    bool operator==(const XlsFormat &other) const
    {
        return bold == other.bold && fill_colour == other.fill_colour;
    }
    bool operator!=(const XlsFormat &other) const { return !(*this == other); }
};

// One worksheet of an XlsWorkbook. Writes outside what a BIFF8 sheet can hold
// are not stored; they make the workbook's save fail with the reason.
class XlsSheet
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxTextLength = 32767;

    explicit XlsSheet(const QString &name) : m_name(name) {}

    const QString &name() const { return m_name; }

    // Width in 1/256 of the width of the digit zero in the default font.
    void set_column_width(int column, int width);

    // Room for `cells` more writes, so a long sheet is not copied as it grows.
    void reserve_cells(std::size_t cells) { m_cells.reserve(m_cells.size() + cells); }

    // Writes a text cell; writing the same cell again replaces it. An empty
    // text gives an empty cell that still carries the format.
    void write_text(int row, int column, const QString &text, const XlsFormat &format = {});

    // write_text for text that may exceed a cell: text longer than
    // kMaxTextLength is cut to that length (never inside a surrogate pair)
    // instead of making the save fail. Returns whether it was cut.
    bool write_text_fitted(int row, int column, const QString &text,
                           const XlsFormat &format = {});

    // Number of rows the written cells need (last row index + 1), including
    // rows beyond the sheet limit that were refused.
    qint64 rows_needed() const { return m_rows_needed; }

    // Why this sheet cannot be saved; empty when it can.
    QString problem() const;

private:
    friend class XlsWorkbook;

    struct Cell
    {
        QString text;
        XlsFormat format;
        int row = 0;
        int column = 0;
    };

    // The stored cells in row, then column order, one per position (the
    // last write wins).
    std::vector<const Cell *> ordered_cells() const;

    QString m_name;
    // Every stored write in the order made. Writes normally come row by row
    // and left to right; then the list is already in cell order and is used
    // as it stands, else ordered_cells() sorts it.
    std::vector<Cell> m_cells;
    bool m_in_order = true; // each write came after the one before it
    QMap<int, int> m_column_widths;
    qint64 m_rows_needed = 0;
    QString m_bad_write; // first write that no sheet can hold
};

// A BIFF8 (.xls) workbook of one or more named sheets, built in memory and
// saved in one step.
class XlsWorkbook
{
public:
    XlsWorkbook() = default;
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    // The returned sheet lives as long as the workbook.
    XlsSheet &add_sheet(const QString &name);
    int sheet_count() const { return static_cast<int>(m_sheets.size()); }

    // Writes the workbook to `path` through a temporary file in the same
    // folder that replaces the target only once complete: a failed save
    // leaves the old file, or nothing. Returns false with the reason.
    bool save(const QString &path, QString *error) const;

    // The BIFF8 "Workbook" stream, or an empty array and the reason when
    // the workbook cannot be written.
    QByteArray workbook_stream(QString *error) const;

private:
    QString problem() const;
    // The stream in two parts: the workbook globals, then the sheets.
    bool stream_parts(QByteArray *globals, QByteArray *sheets, QString *error) const;

    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
};
