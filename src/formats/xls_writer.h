#pragma once

#include "common/large_buffer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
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

class XlsCellTables;

// One worksheet of an XlsWorkbook. Writes outside what a BIFF8 sheet can hold
// are not stored; they make the workbook's save fail with the reason.
class XlsSheet
{
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxTextLength = 32767;

    const QString &name() const { return m_name; }

    // Width in 1/256 of the width of the digit zero in the default font.
    void set_column_width(int column, int width);

    // Room for `cells` more writes, so a long sheet is not moved as it grows.
    void reserve_cells(std::size_t cells);

    // Writes a text cell; writing the same cell again replaces it. An empty
    // text gives an empty cell that still carries the format.
    void write_text(int row, int column, const QString &text, const XlsFormat &format = {});

    // write_text for text that may exceed a cell: text longer than
    // kMaxTextLength is cut to that length (never inside a surrogate pair)
    // instead of making the save fail. Returns whether it was cut.
    bool write_text_fitted(int row, int column, const QString &text, const XlsFormat &format = {});

    // Number of rows the written cells need (last row index + 1), including
    // rows beyond the sheet limit that were refused.
    qint64 rows_needed() const { return m_rows_needed; }

    // Why this sheet cannot be saved; empty when it can.
    QString problem() const;

private:
    friend class XlsWorkbook;
    friend class XlsFastCopy;

    XlsSheet(const QString &name, int index, XlsCellTables *tables)
        : m_name(name), m_index(index), m_tables(tables)
    {
    }

    static constexpr std::uint32_t kNoString = 0xFFFFFFFF;

    // Checks a write and counts its row; false when it is not stored.
    bool accept_write(int row, int column, const QString &text, const XlsFormat &format);
    // Stores an accepted write: `text`, or when that is null the string
    // already numbered `string`.
    void store_cell(int row, int column, const XlsFormat &format, const QString *text,
                    std::uint32_t string);
    // The string number of a text cell while the writes are in cell order;
    // kNoString otherwise.
    std::uint32_t string_at(int row, int column) const;

    QString m_name;
    int m_index = 0;                   // place among the workbook's sheets
    XlsCellTables *m_tables = nullptr; // the workbook's strings and formats
    // Every stored write in the order made, as the BLANK or LABELSST record
    // it becomes, numbering strings and formats in the order the workbook
    // first met them. Writes normally come row by row and left to right,
    // sheet after sheet; then these are the sheet's records as saved.
    LargeBuffer m_records;
    std::size_t m_cells = 0;                 // records
    std::uint32_t m_labels = 0;              // LABELSST records among them
    std::vector<std::uint32_t> m_row_starts; // per row: offset of its first record + 1
    bool m_in_order = true;                  // each write came after the one before it
    int m_last_row = -1;
    int m_last_column = -1;
    int m_first_row = XlsSheet::kMaxRows;
    int m_first_column = XlsSheet::kMaxColumns;
    int m_max_row = -1;
    int m_max_column = -1;
    QMap<int, int> m_column_widths;
    qint64 m_rows_needed = 0;
    QString m_bad_write; // first write that no sheet can hold
};

// A BIFF8 (.xls) workbook of one or more named sheets, built in memory and
// saved in one step.
class XlsWorkbook
{
public:
    XlsWorkbook();
    ~XlsWorkbook();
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
    friend class XlsFastCopy;
    struct StreamParts;
    QString problem() const;
    // The stream as pieces to be written one after another: the workbook
    // globals, then each sheet's head, cells and end.
    bool stream_parts(StreamParts *parts, QString *error) const;

    struct StringsAhead;

    std::unique_ptr<XlsCellTables> m_tables;
    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
    // Taken up by the first stream_parts after write_strings_ahead; ended
    // (its thread joined) before the tables it reads.
    mutable std::unique_ptr<StringsAhead> m_ahead;
};
