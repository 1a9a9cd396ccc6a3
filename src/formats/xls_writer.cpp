#include "formats/xls_writer.h"

#include "common/file_write.h"
#include "common/hash_index.h"
#include "common/prefetch.h"
#include "common/side_work.h"
#include "formats/biff8_stream.h"
#include "formats/compound_file_writer.h"
#include "formats/xls_fast_copy.h"

#include <QDir>
#include <QHash>
#include <QVector>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kStyleXfCount = 15;          // XF 0-14: the Normal style and its companions
constexpr int kDefaultCellXf = 15;         // the cell format of every default cell
constexpr int kBoldFontIndex = 5;          // font index 4 does not exist in BIFF
constexpr std::uint16_t kFontHeight = 200; // 10 points, in twips
constexpr std::uint16_t kSystemBackground = 0x41;
constexpr std::uint16_t kSystemForeground = 0x40;

// CLSID of an Excel workbook, as stored in the compound file's root entry.
const char kExcelClassId[16] = {0x20,       0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                char(0xC0), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

using S = Biff8Stream;

// One writer per record, named after it; the workbook globals and each
// sheet are written in the order below.

void write_bof(Biff8Stream &out, std::uint16_t substream)
{
    QByteArray body;
    S::put_u16(body, 0x0600); // BIFF8
    S::put_u16(body, substream);
    S::put_u16(body, 0x0DBB); // build
    S::put_u16(body, 0x07CC); // year
    S::put_u32(body, 0);      // file history
    S::put_u32(body, 0x06);   // lowest version that can read the file
    out.append_record(biff8::kBof, body);
}

void write_u16_record(Biff8Stream &out, std::uint16_t type, std::uint16_t value)
{
    QByteArray body;
    S::put_u16(body, value);
    out.append_record(type, body);
}

void write_code_page(Biff8Stream &out)
{
    write_u16_record(out, biff8::kCodePage, 1200); // UTF-16
}

void write_window1(Biff8Stream &out)
{
    QByteArray body;
    S::put_u16(body, 0);      // left
    S::put_u16(body, 0);      // top
    S::put_u16(body, 0x4000); // width
    S::put_u16(body, 0x2000); // height
    S::put_u16(body, 0x0038); // horizontal and vertical scroll bars, sheet tabs
    S::put_u16(body, 0);      // active sheet
    S::put_u16(body, 0);      // first visible tab
    S::put_u16(body, 1);      // selected sheets
    S::put_u16(body, 0x0258); // tab bar width ratio
    out.append_record(biff8::kWindow1, body);
}

void write_date_mode(Biff8Stream &out)
{
    write_u16_record(out, biff8::kDateMode, 0); // dates from 1900
}

void write_precision(Biff8Stream &out)
{
    write_u16_record(out, biff8::kPrecision, 1); // full precision
}

void write_book_bool(Biff8Stream &out)
{
    write_u16_record(out, biff8::kBookBool, 0);
}

void write_font(Biff8Stream &out, bool bold)
{
    QByteArray body;
    S::put_u16(body, kFontHeight);
    S::put_u16(body, bold ? 0x0001 : 0); // the old bold bit, kept in step with the weight
    S::put_u16(body, 0x7FFF);            // automatic colour
    S::put_u16(body, bold ? 700 : 400);  // weight
    S::put_u16(body, 0);                 // no super/subscript
    S::put_u8(body, 0);                  // no underline
    S::put_u8(body, 0);                  // family
    S::put_u8(body, 0);                  // character set
    S::put_u8(body, 0);
    S::put_short_string(body, QStringLiteral("Arial"));
    out.append_record(biff8::kFont, body);
}

struct XfFields
{
    std::uint16_t font = 0;
    bool style = false;
    std::uint8_t used_attributes = 0;
    int fill_colour = -1;
};

void write_xf(Biff8Stream &out, const XfFields &xf)
{
    QByteArray body;
    S::put_u16(body, xf.font);
    S::put_u16(body, 0); // number format General
    // Locked; a style XF has no parent (0xFFF), a cell XF has the Normal style.
    S::put_u16(body, xf.style ? 0xFFF5 : 0x0001);
    S::put_u8(body, 0x20); // general horizontal, bottom vertical alignment
    S::put_u8(body, 0);    // no rotation
    S::put_u8(body, 0);    // no indent
    S::put_u8(body, xf.used_attributes);
    S::put_u32(body, 0);                                         // no borders
    const std::uint32_t pattern = xf.fill_colour >= 0 ? 1u : 0u; // 1 = solid
    S::put_u32(body, pattern << 26);
    const std::uint16_t fore =
        xf.fill_colour >= 0 ? static_cast<std::uint16_t>(xf.fill_colour) : kSystemForeground;
    S::put_u16(body, static_cast<std::uint16_t>(fore | (kSystemBackground << 7)));
    out.append_record(biff8::kXf, body);
}

// The XF of a cell format: bold and a solid fill over the default cell's.
void write_cell_xf(Biff8Stream &out, const XlsFormat &format)
{
    XfFields xf;
    if (format.bold) {
        xf.font = kBoldFontIndex;
        xf.used_attributes |= 0x08;
    }
    if (format.fill_colour >= 0) {
        xf.fill_colour = format.fill_colour;
        xf.used_attributes |= 0x40;
    }
    write_xf(out, xf);
}

void write_style(Biff8Stream &out)
{
    QByteArray body;
    S::put_u16(body, 0x8000); // built-in style on XF 0
    S::put_u8(body, 0);       // Normal
    S::put_u8(body, 0xFF);
    out.append_record(biff8::kStyle, body);
}

// Returns where the sheet's stream offset goes, once it is known.
int write_bound_sheet(Biff8Stream &out, const QString &name)
{
    QByteArray body;
    S::put_u32(body, 0); // stream offset of the sheet's BOF
    S::put_u8(body, 0);  // visible
    S::put_u8(body, 0);  // worksheet
    S::put_short_string(body, name);
    const int offset_field = out.size() + 4;
    out.append_record(biff8::kBoundSheet, body);
    return offset_field;
}

void write_eof(Biff8Stream &out)
{
    out.append_record(biff8::kEof, {});
}

void write_def_col_width(Biff8Stream &out)
{
    write_u16_record(out, biff8::kDefColWidth, 8);
}

void write_col_info(Biff8Stream &out, int column, int width)
{
    QByteArray body;
    S::put_u16(body, static_cast<std::uint16_t>(column)); // first column
    S::put_u16(body, static_cast<std::uint16_t>(column)); // last column
    S::put_u16(body, static_cast<std::uint16_t>(width));
    S::put_u16(body, kDefaultCellXf);
    S::put_u16(body, 0x0002); // width set by the user
    S::put_u16(body, 0);
    out.append_record(biff8::kColInfo, body);
}

// The used rows [first_row, end_row) and columns [first_column, end_column);
// all zero for a sheet without cells.
void write_dimensions(Biff8Stream &out, std::uint32_t first_row, std::uint32_t end_row,
                      std::uint16_t first_column, std::uint16_t end_column)
{
    QByteArray body;
    S::put_u32(body, first_row);
    S::put_u32(body, end_row);
    S::put_u16(body, first_column);
    S::put_u16(body, end_column);
    S::put_u16(body, 0);
    out.append_record(biff8::kDimensions, body);
}

void write_window2(Biff8Stream &out, bool selected)
{
    QByteArray body;
    // Grid lines, headers, zeros, default header colour, outline symbols;
    // the selected sheet is also the one shown.
    S::put_u16(body, selected ? 0x06B6 : 0x00B6);
    S::put_u16(body, 0);    // top row
    S::put_u16(body, 0);    // left column
    S::put_u16(body, 0x40); // grid line colour: automatic
    S::put_u16(body, 0);
    S::put_u16(body, 0); // page break preview zoom: default
    S::put_u16(body, 0); // normal view zoom: default
    S::put_u32(body, 0);
    out.append_record(biff8::kWindow2, body);
}

// The globals up to the string table: BOF to the last BOUNDSHEET, with the
// cell formats `formats` after the default cell's XF. Returns where each
// sheet's stream offset goes.
std::vector<int> write_globals_head(Biff8Stream &out, const QVector<XlsFormat> &formats,
                                    const QStringList &sheet_names)
{
    write_bof(out, 0x0005);
    write_code_page(out);
    write_window1(out);
    write_date_mode(out);
    write_precision(out);
    write_book_bool(out);
    for (int i = 0; i < 4; ++i)
        write_font(out, false);
    write_font(out, true); // index 5
    XfFields normal_style;
    normal_style.style = true;
    write_xf(out, normal_style);
    XfFields font_only_style = normal_style;
    font_only_style.used_attributes = 0xF4; // only the font is part of the style
    for (int i = 1; i < kStyleXfCount; ++i)
        write_xf(out, font_only_style);
    write_xf(out, XfFields{}); // the default cell's, kDefaultCellXf
    for (const XlsFormat &format : formats)
        write_cell_xf(out, format);
    write_style(out);
    std::vector<int> offset_fields;
    for (const QString &name : sheet_names)
        offset_fields.push_back(write_bound_sheet(out, name));
    return offset_fields;
}

// A sheet's records before its cells: BOF to DIMENSIONS.
QByteArray sheet_head(const QMap<int, int> &column_widths, int first_row, int max_row,
                      int first_column, int max_column)
{
    Biff8Stream out;
    write_bof(out, 0x0010);
    write_def_col_width(out);
    for (auto it = column_widths.cbegin(); it != column_widths.cend(); ++it)
        write_col_info(out, it.key(), it.value());
    const bool any = max_row >= 0;
    write_dimensions(out, any ? static_cast<std::uint32_t>(first_row) : 0,
                     any ? static_cast<std::uint32_t>(max_row + 1) : 0,
                     any ? static_cast<std::uint16_t>(first_column) : 0,
                     any ? static_cast<std::uint16_t>(max_column + 1) : 0);
    return QByteArray(out.bytes().constData(), out.size());
}

// A sheet's records after its cells.
QByteArray sheet_tail(bool selected)
{
    Biff8Stream out;
    write_window2(out, selected);
    write_eof(out);
    return QByteArray(out.bytes().constData(), out.size());
}

bool is_valid_sheet_name_char(QChar c)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    return !forbidden.contains(c);
}

void prefetch_line_for_write(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    prefetch_line(address);
#endif
}

std::uint16_t load_u16(const char *at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                      (static_cast<unsigned char>(at[1]) << 8));
}

std::uint32_t load_u32(const char *at)
{
    return load_u16(at) | (std::uint32_t(load_u16(at + 2)) << 16);
}

constexpr int kBlankSize = 10;
constexpr int kLabelSize = 14;

// Whether any UTF-16 unit is past Latin-1: the SST then stores the text two
// bytes a character.
bool past_latin1(const ushort *chars, int length)
{
    ushort units = 0;
    for (int i = 0; i < length; ++i)
        units |= chars[i];
    return units > 0xFF;
}

// The string table's hash of a text: its UTF-16 units' bytes.
std::uint32_t text_hash(const ushort *chars, int length)
{
    return hash_bytes(chars, static_cast<std::size_t>(length) * 2);
}

} // namespace

// The workbook's shared strings and cell formats, numbered in the order the
// writes first met them. When the writes come sheet after sheet, each sheet
// in cell order, that is the order of the saved stream, and the sheets'
// records can be saved as they were written.
//
// Strings are numbered through a HashIndex: a workbook has hundreds of
// thousands of cells, most of them repeats ("否", "-"), and a node per
// string would cost more than the rest of the cell record. A cell that
// shares the data of the string last written to its column (a run of rows
// with the same count) is matched on the pointer without hashing.
class XlsCellTables
{
public:
    XlsCellTables() : m_index(512) { m_column_last.fill(0); }

    // Room for `strings` distinct strings without growing the table.
    void reserve_strings(std::size_t strings)
    {
        m_index.reserve(std::min(strings, std::size_t(1) << 29));
        m_texts.reserve(strings);
        reserve_string_entries(strings);
    }

    // Room for `strings` numbered strings in all before the array of them
    // moves (see set_reader).
    void reserve_string_entries(std::size_t strings)
    {
        before_strings_grow(strings * sizeof(SstString));
        m_strings.reserve(strings * sizeof(SstString));
    }

    // A work that reads the strings numbered so far through strings()
    // until it ends; before the array moves, it is joined (and run, when it
    // has no thread of its own).
    void set_reader(SideWork *reader) { m_reader = reader; }

    std::uint32_t string_index(const QString &text, int column)
    {
        // constData, not utf16(): the latter copies a raw-data string.
        const auto *chars = reinterpret_cast<const ushort *>(text.constData());
        const int length = text.size();
        const std::uint32_t last = m_column_last[static_cast<size_t>(column)];
        if (last != 0) {
            const SstString &known = strings()[last - 1];
            if (known.chars == chars && known.length == length)
                return last - 1;
        }
        const auto index =
            static_cast<std::uint32_t>(m_index.insert(text_hash(chars, length), [&](int known) {
                const SstString &seen = strings()[known];
                return seen.length == length &&
                       (seen.chars == chars ||
                        std::memcmp(seen.chars, chars, static_cast<size_t>(length) * 2) == 0);
            }));
        if (index == string_count()) {
            // The copy shares the text's data and keeps the characters that
            // m_strings points at alive; utf16() gives a string made over
            // outside memory (fromRawData) characters of its own.
            m_texts.push_back(text);
            before_strings_grow(m_strings.size() + sizeof(SstString));
            auto *entry = reinterpret_cast<SstString *>(m_strings.extend(sizeof(SstString)));
            *entry = SstString{m_texts.back().utf16(), length, past_latin1(chars, length)};
        }
        m_column_last[static_cast<size_t>(column)] = index + 1;
        return index;
    }

    // Fetches the slot where string_index will look `text` up first: the
    // table is larger than the caches, so that look is a wait for memory.
    void prefetch(const QString &text, int column) const
    {
        const auto *chars = reinterpret_cast<const ushort *>(text.constData());
        const std::uint32_t last = m_column_last[static_cast<size_t>(column)];
        if (last != 0 && strings()[last - 1].chars == chars)
            return;
        m_index.prefetch(text_hash(chars, text.size()));
    }

    std::uint16_t xf_number(const XlsFormat &format)
    {
        if (format == XlsFormat{})
            return kDefaultCellXf;
        int i = m_formats.indexOf(format);
        if (i < 0) {
            m_formats.append(format);
            i = m_formats.size() - 1;
        }
        return static_cast<std::uint16_t>(kDefaultCellXf + 1 + i);
    }

    // A write stored on the sheet at `sheet_index`.
    void note_write(int sheet_index)
    {
        if (sheet_index < m_last_sheet_written)
            m_sheets_in_sequence = false;
        else
            m_last_sheet_written = sheet_index;
    }
    // No sheet got a write after a later sheet had one.
    bool sheets_in_sequence() const { return m_sheets_in_sequence; }

    const SstString *strings() const
    {
        return reinterpret_cast<const SstString *>(m_strings.data());
    }
    std::size_t string_count() const { return m_strings.size() / sizeof(SstString); }
    const QVector<XlsFormat> &formats() const { return m_formats; }

private:
    void before_strings_grow(std::size_t bytes)
    {
        if (m_reader && bytes > m_strings.capacity()) {
            SideWork *const reader = m_reader;
            m_reader = nullptr;
            reader->join();
        }
    }

    std::vector<QString> m_texts; // owners of the characters that m_strings points at
    LargeBuffer m_strings;        // SstString in the order numbered
    HashIndex m_index;            // the strings by their characters
    std::array<std::uint32_t, XlsSheet::kMaxColumns> m_column_last; // string index + 1
    QVector<XlsFormat> m_formats; // cell XF kDefaultCellXf + 1 + i
    int m_last_sheet_written = -1;
    bool m_sheets_in_sequence = true;
    SideWork *m_reader = nullptr;
};

// The shared strings numbered before a later sheet was begun, written as the
// start of the string table on a thread of their own while that sheet is
// built (see XlsWorkbook::write_strings_ahead), or when the save waits for
// them if no thread can be had.
struct XlsWorkbook::StringsAhead
{
    explicit StringsAhead(std::size_t total_strings) : writer(sst)
    {
        writer.reserve_anchors(static_cast<int>(std::min<std::size_t>(total_strings, 0x7FFFFFFF)));
    }
    // Throws what writing them threw.
    void wait() { work.join(); }
    // The rest of the strings after those written ahead, then EXTSST and
    // the globals' EOF: the table follows the globals' first `globals_size`
    // bytes, its anchors shifted by their size.
    void finish(int globals_size, const SstString *strings, int string_count,
                std::uint32_t string_refs)
    {
        const int written = writer.string_count();
        writer.append(strings + written, string_count - written);
        writer.finish(string_refs);
        Biff8Stream end;
        end.append_ext_sst(writer.anchors(), static_cast<std::uint32_t>(globals_size));
        write_eof(end);
        std::memcpy(sst.extend(static_cast<std::size_t>(end.size())), end.bytes().constData(),
                    static_cast<std::size_t>(end.size()));
    }

    LargeBuffer sst; // from its SST record on
    SstWriter writer;
    SideWork work; // last: ends before the writer goes
};

namespace {

// A sheet's cell records in the order they are saved: the order written when
// that is cell order, else sorted by position with the last write to each
// cell kept.
std::vector<std::uint32_t> saved_record_offsets(const LargeBuffer &records, std::size_t cells,
                                                bool in_order)
{
    struct Position
    {
        std::uint32_t key; // row * 256 + column
        std::uint32_t offset;
    };
    std::vector<Position> positions;
    positions.reserve(cells);
    for (std::size_t at = 0; at < records.size();) {
        const char *record = records.data() + at;
        positions.push_back(
            {std::uint32_t(load_u16(record + 4)) * XlsSheet::kMaxColumns + load_u16(record + 6),
             static_cast<std::uint32_t>(at)});
        at += load_u16(record) == biff8::kLabelSst ? kLabelSize : kBlankSize;
    }
    std::vector<std::uint32_t> offsets;
    offsets.reserve(positions.size());
    if (!in_order) {
        // Stable: of the writes to one cell, the last stays last.
        std::stable_sort(positions.begin(), positions.end(),
                         [](const Position &a, const Position &b) { return a.key < b.key; });
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + 1 < positions.size() && positions[i + 1].key == positions[i].key)
            continue; // replaced by a later write
        offsets.push_back(positions[i].offset);
    }
    return offsets;
}

// Cells saved in another order than written get their strings and formats
// numbered anew, as the saved cells first use them, sheet after sheet.
class Renumbering final
{
public:
    Renumbering(const SstString *written_strings, std::size_t written_count,
                const QVector<XlsFormat> &written_formats)
        : m_written_strings(written_strings), m_written_formats(written_formats),
          m_string_number(written_count, 0),
          m_format_number(static_cast<std::size_t>(written_formats.size()), 0)
    {
        m_strings.reserve(written_count);
    }

    // A sheet's cells in saved order into `cells`, renumbered; returns
    // how many are LABELSST records.
    std::uint32_t renumber(const LargeBuffer &records, std::size_t cell_count, bool in_order,
                           LargeBuffer *cells)
    {
        const std::vector<std::uint32_t> offsets =
            saved_record_offsets(records, cell_count, in_order);
        std::uint32_t labels = 0;
        cells->reserve(offsets.size() * kLabelSize);
        for (const std::uint32_t offset : offsets) {
            const char *record = records.data() + offset;
            const bool label = load_u16(record) == biff8::kLabelSst;
            char *out = cells->extend(label ? kLabelSize : kBlankSize);
            std::memcpy(out, record, label ? kLabelSize : kBlankSize);
            const std::uint16_t xf = load_u16(record + 8);
            if (xf != kDefaultCellXf)
                biff8::store_u16(out + 8, format_number(xf - kDefaultCellXf - 1));
            if (label) {
                biff8::store_u32(out + 10, string_number(load_u32(record + 10)));
                ++labels;
            }
        }
        return labels;
    }

    const SstString *strings() const { return m_strings.data(); }
    int string_count() const { return static_cast<int>(m_strings.size()); }
    const QVector<XlsFormat> &formats() const { return m_formats; }

private:
    std::uint32_t string_number(std::uint32_t written)
    {
        std::uint32_t &number = m_string_number[written];
        if (number == 0) {
            m_strings.push_back(m_written_strings[written]);
            number = static_cast<std::uint32_t>(m_strings.size());
        }
        return number - 1;
    }
    std::uint16_t format_number(int written)
    {
        std::uint16_t &number = m_format_number[static_cast<std::size_t>(written)];
        if (number == 0) {
            m_formats.append(m_written_formats.at(written));
            number = static_cast<std::uint16_t>(kDefaultCellXf + m_formats.size());
        }
        return number;
    }

    const SstString *m_written_strings;
    const QVector<XlsFormat> &m_written_formats;
    std::vector<std::uint32_t> m_string_number; // per written string: saved number + 1, or 0
    std::vector<std::uint16_t> m_format_number; // per written format: its saved XF, or 0
    std::vector<SstString> m_strings;           // in saved order
    QVector<XlsFormat> m_formats;
};

} // namespace

// The pieces of a workbook stream, pointing into the sheets' records where
// those can be saved as they are.
struct XlsWorkbook::StreamParts
{
    struct Sheet
    {
        QByteArray head; // BOF to DIMENSIONS
        const char *cells = nullptr;
        std::size_t cells_size = 0;
        QByteArray tail; // WINDOW2, EOF
    };
    LargeBuffer globals;
    LargeBuffer sst; // when written apart: the string table and the globals' end
    std::vector<Sheet> sheets;
    std::vector<LargeBuffer> renumbered; // cells rebuilt in saved order
    qint64 size = 0;

    QVector<QByteArray> pieces() const
    {
        QVector<QByteArray> all;
        all.reserve(1 + 3 * static_cast<int>(sheets.size()));
        all.append(QByteArray::fromRawData(globals.data(), static_cast<int>(globals.size())));
        if (!sst.empty())
            all.append(QByteArray::fromRawData(sst.data(), static_cast<int>(sst.size())));
        for (const Sheet &sheet : sheets) {
            all.append(sheet.head);
            all.append(QByteArray::fromRawData(sheet.cells, static_cast<int>(sheet.cells_size)));
            all.append(sheet.tail);
        }
        return all;
    }

    QByteArray joined() const
    {
        QByteArray stream;
        stream.reserve(static_cast<int>(size));
        for (const QByteArray &piece : pieces())
            stream.append(piece.constData(), piece.size());
        return stream;
    }
};

void XlsSheet::set_column_width(int column, int width)
{
    if (column < 0 || column >= kMaxColumns) {
        if (m_bad_write.isEmpty())
            m_bad_write = QStringLiteral("列号 %1 超出 .xls 工作表的 0–%2 列")
                              .arg(column)
                              .arg(kMaxColumns - 1);
        return;
    }
    if (width < 0 || width > 0xFFFF) {
        if (m_bad_write.isEmpty())
            m_bad_write =
                QStringLiteral("第 %1 列的列宽 %2 超出 0–65535 的范围").arg(column).arg(width);
        return;
    }
    m_column_widths.insert(column, width);
}

bool XlsSheet::accept_write(int row, int column, const QString &text, const XlsFormat &format)
{
    QString bad;
    if (row < 0)
        bad = QStringLiteral("行号 %1 无效").arg(row);
    else if (column < 0 || column >= kMaxColumns)
        bad = QStringLiteral("列号 %1 超出 .xls 工作表的 0–%2 列").arg(column).arg(kMaxColumns - 1);
    else if (text.size() > kMaxTextLength)
        bad = QStringLiteral("第 %1 行第 %2 列的文本有 %3 个字符，超过单元格最多 %4 个字符的上限")
                  .arg(row)
                  .arg(column)
                  .arg(text.size())
                  .arg(kMaxTextLength);
    else if (format.fill_colour < -1 || format.fill_colour > 63)
        bad = QStringLiteral("填充颜色索引 %1 不在调色板 0–63 之内").arg(format.fill_colour);
    if (!bad.isEmpty()) {
        if (m_bad_write.isEmpty())
            m_bad_write = bad;
        return false;
    }
    m_rows_needed = std::max<qint64>(m_rows_needed, qint64(row) + 1);
    return row < kMaxRows; // a row past the limit is reported by problem()
}

void XlsSheet::store_cell(int row, int column, const XlsFormat &format, const QString *text,
                          std::uint32_t string)
{
    if (m_last_row >= 0 && (row < m_last_row || (row == m_last_row && column <= m_last_column)))
        m_in_order = false;
    if (m_in_order && row != m_last_row) {
        // Where each row's records begin, while they lie in cell order.
        if (m_row_starts.size() <= static_cast<size_t>(row))
            m_row_starts.resize(static_cast<size_t>(row) + 1, 0);
        m_row_starts[static_cast<size_t>(row)] = static_cast<std::uint32_t>(m_records.size()) + 1;
    }
    m_last_row = row;
    m_last_column = column;
    m_first_row = std::min(m_first_row, row);
    m_max_row = std::max(m_max_row, row);
    m_first_column = std::min(m_first_column, column);
    m_max_column = std::max(m_max_column, column);
    m_tables->note_write(m_index);

    const auto r = static_cast<std::uint16_t>(row);
    const auto c = static_cast<std::uint16_t>(column);
    const std::uint16_t xf = m_tables->xf_number(format);
    ++m_cells;
    if (text && text->isEmpty()) {
        biff8::store_blank(m_records.extend(kBlankSize), r, c, xf);
    } else {
        if (text)
            string = m_tables->string_index(*text, column);
        biff8::store_label_sst(m_records.extend(kLabelSize), r, c, xf, string);
        ++m_labels;
    }
}

void XlsSheet::write_text(int row, int column, const QString &text, const XlsFormat &format)
{
    if (accept_write(row, column, text, format))
        store_cell(row, column, format, &text, 0);
}

std::uint32_t XlsSheet::string_at(int row, int column) const
{
    if (!m_in_order || row < 0 || static_cast<size_t>(row) >= m_row_starts.size() ||
        m_row_starts[static_cast<size_t>(row)] == 0)
        return kNoString;
    for (std::size_t at = m_row_starts[static_cast<size_t>(row)] - 1; at < m_records.size();) {
        const char *record = m_records.data() + at;
        if (load_u16(record + 4) != row)
            break;
        const bool label = load_u16(record) == biff8::kLabelSst;
        if (load_u16(record + 6) == column)
            return label ? load_u32(record + 10) : kNoString;
        at += label ? kLabelSize : kBlankSize;
    }
    return kNoString;
}

void XlsSheet::reserve_cells(std::size_t cells)
{
    m_records.reserve(m_records.size() + kLabelSize * cells);
    // A sheet's texts are mostly repeats: a distinct string for every other
    // cell is ample, and a table that is too small still grows.
    m_tables->reserve_strings(cells / 2);
}

bool XlsSheet::write_text_fitted(int row, int column, const QString &text, const XlsFormat &format)
{
    if (text.size() <= kMaxTextLength) {
        write_text(row, column, text, format);
        return false;
    }
    int length = kMaxTextLength;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    write_text(row, column, text.left(length), format);
    return true;
}

QString XlsSheet::problem() const
{
    if (!m_bad_write.isEmpty())
        return QStringLiteral("工作表“%1”：%2").arg(m_name, m_bad_write);
    if (m_rows_needed > kMaxRows)
        return QStringLiteral("工作表“%1”需要 %2 行，超过 .xls 工作表最多 %3 行的上限")
            .arg(m_name)
            .arg(m_rows_needed)
            .arg(kMaxRows);
    return {};
}

XlsWorkbook::XlsWorkbook() : m_tables(std::make_unique<XlsCellTables>())
{
}

XlsWorkbook::~XlsWorkbook() = default;

XlsSheet &XlsWorkbook::add_sheet(const QString &name)
{
    m_sheets.push_back(std::unique_ptr<XlsSheet>(
        new XlsSheet(name, static_cast<int>(m_sheets.size()), m_tables.get())));
    return *m_sheets.back();
}

QString XlsWorkbook::problem() const
{
    if (m_sheets.empty())
        return QStringLiteral("工作簿没有工作表");
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const QString &name = m_sheets[i]->name();
        QString why;
        if (name.isEmpty() || name.size() > 31)
            why = QStringLiteral("长度须为 1–31 个字符");
        else if (!std::all_of(name.cbegin(), name.cend(), is_valid_sheet_name_char))
            why = QStringLiteral("不能含有 [ ] : * ? / \\");
        else if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
            why = QStringLiteral("不能以单引号开头或结尾");
        for (size_t j = 0; j < i && why.isEmpty(); ++j) {
            if (m_sheets[j]->name().toCaseFolded() == name.toCaseFolded())
                why = QStringLiteral("与另一个工作表重名");
        }
        if (!why.isEmpty())
            return QStringLiteral("工作表名“%1”无效：%2").arg(name, why);
        const QString sheet_problem = m_sheets[i]->problem();
        if (!sheet_problem.isEmpty())
            return sheet_problem;
    }
    return {};
}

QByteArray XlsWorkbook::workbook_stream(QString *error) const
{
    StreamParts parts;
    if (!stream_parts(&parts, error))
        return {};
    return parts.joined();
}

bool XlsWorkbook::stream_parts(StreamParts *parts, QString *error) const
{
    // The strings written ahead serve once, and only while the writes are
    // still numbered as saved.
    std::unique_ptr<StringsAhead> ahead = std::move(m_ahead);
    if (ahead) {
        ahead->wait();
        m_tables->set_reader(nullptr);
    }
    const QString why = problem();
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    auto too_large = [error]() {
        if (error)
            *error = QStringLiteral("工作簿过大，无法写成 .xls 文件");
        return false;
    };

    // The strings and formats as the saved cells first use them, sheet
    // after sheet. When the writes came in that order they are numbered so
    // already; else every sheet's cells are rebuilt in saved order with the
    // numbers that order gives.
    bool as_written = m_tables->sheets_in_sequence();
    for (const auto &sheet : m_sheets)
        as_written = as_written && sheet->m_in_order;
    std::unique_ptr<Renumbering> renumbering;
    if (!as_written) {
        ahead.reset();
        renumbering = std::make_unique<Renumbering>(m_tables->strings(), m_tables->string_count(),
                                                    m_tables->formats());
        parts->renumbered.resize(m_sheets.size());
    }

    std::uint32_t string_refs = 0;
    qint64 sheets_size = 0;
    parts->sheets.resize(m_sheets.size());
    QStringList sheet_names;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const XlsSheet &sheet = *m_sheets[i];
        StreamParts::Sheet &part = parts->sheets[i];
        sheet_names.append(sheet.name());
        // Replaced cells share their position with the write that replaced
        // them, so the bounds of all writes are those of the saved cells.
        part.head = sheet_head(sheet.m_column_widths, sheet.m_first_row, sheet.m_max_row,
                               sheet.m_first_column, sheet.m_max_column);
        if (as_written) {
            part.cells = sheet.m_records.data();
            part.cells_size = sheet.m_records.size();
            string_refs += sheet.m_labels;
        } else {
            LargeBuffer &cells = parts->renumbered[i];
            string_refs +=
                renumbering->renumber(sheet.m_records, sheet.m_cells, sheet.m_in_order, &cells);
            part.cells = cells.data();
            part.cells_size = cells.size();
        }
        part.tail = sheet_tail(i == 0); // the first sheet is the one shown
        sheets_size += part.head.size() + qint64(part.cells_size) + part.tail.size();
        if (sheets_size > 0x7FFFFFFF)
            return too_large();
    }
    const SstString *const strings = as_written ? m_tables->strings() : renumbering->strings();
    const QVector<XlsFormat> &formats = as_written ? m_tables->formats() : renumbering->formats();
    const int string_count =
        as_written ? static_cast<int>(m_tables->string_count()) : renumbering->string_count();

    // The globals, which the sheets follow in the stream; mostly the SST.
    const qint64 sst_bound = Biff8Stream::sst_size_bound(strings, string_count);
    if (sst_bound + sheets_size + 65536 > 0x7FFFFFFF)
        return too_large();
    Biff8Stream globals;
    globals.reserve(static_cast<int>((ahead ? 0 : sst_bound) + 65536));
    const std::vector<int> offset_fields = write_globals_head(globals, formats, sheet_names);
    qint64 globals_size = 0;
    if (ahead) {
        ahead->finish(globals.size(), strings, string_count, string_refs);
        globals_size = qint64(globals.size()) + qint64(ahead->sst.size());
        parts->sst = std::move(ahead->sst);
    } else {
        const auto anchors = globals.append_sst(strings, string_count, string_refs);
        globals.append_ext_sst(anchors);
        write_eof(globals);
        globals_size = globals.size();
    }

    const qint64 size = globals_size + sheets_size;
    if (size > 0x7FFFFFFF)
        return too_large();
    qint64 sheet_start = globals_size;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        globals.patch_u32(offset_fields[i], static_cast<std::uint32_t>(sheet_start));
        const StreamParts::Sheet &part = parts->sheets[i];
        sheet_start += part.head.size() + qint64(part.cells_size) + part.tail.size();
    }
    parts->globals = globals.take_buffer();
    parts->size = size;
    return true;
}

bool XlsWorkbook::save(const QString &path, QString *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };

    QString why;
    StreamParts parts;
    if (!stream_parts(&parts, &why))
        return fail(why);
    const QByteArray class_id(kExcelClassId, sizeof kExcelClassId);
    const QString stream_name = QStringLiteral("Workbook");
    QVector<QByteArray> pieces;
    if (parts.size >= CompoundFileFrame::kMinFramedStream) {
        // The container's header, directory and FAT around the stream's
        // parts, written one after another: the stream is never copied.
        CompoundFileFrame frame = compound_file_frame(stream_name, parts.size, class_id);
        pieces.append(frame.head);
        pieces.append(parts.pieces());
        pieces.append(frame.tail);
    } else {
        const QByteArray file =
            compound_file_with_stream(stream_name, parts.joined(), class_id, &why);
        if (file.isEmpty())
            return fail(why);
        pieces = {file};
    }

    const QString shown = QDir::toNativeSeparators(path);
    if (!file_write::write_file_atomically(path, pieces, &why))
        return fail(QStringLiteral("无法保存“%1”：%2").arg(shown, why));
    return true;
}

// The fast ways to the same cells (xls_fast_copy.h).

void XlsFastCopy::prefetch_texts(const XlsSheet &sheet, const QString *const *texts, int count)
{
    // The texts' own data first (a row's texts were mostly made elsewhere
    // and are not in this core's cache), then their slots, which need the
    // characters: the waits of all the cells overlap.
    for (int column = 0; column < count; ++column)
        prefetch_line(const_cast<QString *>(texts[column])->data_ptr());
    for (int column = 0; column < count && column < XlsSheet::kMaxColumns; ++column)
        sheet.m_tables->prefetch(*texts[column], column);
}

void XlsFastCopy::write_text_seen(XlsSheet &sheet, int row, int column, const QString &text,
                                  const XlsSheet &seen_on, int seen_row, int seen_column,
                                  const XlsFormat &format)
{
    if (!sheet.accept_write(row, column, text, format))
        return;
    const std::uint32_t string = seen_on.string_at(seen_row, seen_column);
    if (seen_on.m_tables == sheet.m_tables && string != XlsSheet::kNoString) {
        const SstString &known = sheet.m_tables->strings()[string];
        if (known.chars == reinterpret_cast<const ushort *>(text.constData()) &&
            known.length == text.size()) {
            sheet.store_cell(row, column, format, nullptr, string);
            return;
        }
    }
    sheet.store_cell(row, column, format, &text, 0);
}

bool XlsFastCopy::write_row_seen(XlsSheet &sheet, int row, const QString *const *texts, int count,
                                 const XlsSheet &seen_on, int seen_row)
{
    if (row < 0 || row >= XlsSheet::kMaxRows || count <= 0 || count > XlsSheet::kMaxColumns ||
        &seen_on == &sheet || seen_on.m_tables != sheet.m_tables)
        return false;
    for (int column = 0; column < count; ++column) {
        if (texts[column]->size() > XlsSheet::kMaxTextLength)
            return false;
    }

    // What store_cell does for each of the writes, once for the row.
    if (sheet.m_last_row >= 0 && row <= sheet.m_last_row)
        sheet.m_in_order = false;
    if (sheet.m_in_order) {
        if (sheet.m_row_starts.size() <= static_cast<size_t>(row))
            sheet.m_row_starts.resize(static_cast<size_t>(row) + 1, 0);
        sheet.m_row_starts[static_cast<size_t>(row)] =
            static_cast<std::uint32_t>(sheet.m_records.size()) + 1;
    }
    sheet.m_last_row = row;
    sheet.m_last_column = count - 1;
    sheet.m_first_row = std::min(sheet.m_first_row, row);
    sheet.m_max_row = std::max(sheet.m_max_row, row);
    sheet.m_first_column = 0;
    sheet.m_max_column = std::max(sheet.m_max_column, count - 1);
    sheet.m_rows_needed = std::max<qint64>(sheet.m_rows_needed, qint64(row) + 1);
    sheet.m_tables->note_write(sheet.m_index);

    // The seen row's records, left to right while that sheet is in order.
    const char *seen = nullptr;
    const char *seen_end = nullptr;
    if (seen_on.m_in_order && seen_row >= 0 &&
        static_cast<size_t>(seen_row) < seen_on.m_row_starts.size() &&
        seen_on.m_row_starts[static_cast<size_t>(seen_row)] != 0) {
        seen = seen_on.m_records.data() + seen_on.m_row_starts[static_cast<size_t>(seen_row)] - 1;
        seen_end = seen_on.m_records.data() + seen_on.m_records.size();
    }
    const std::size_t start = sheet.m_records.size();
    char *const begin = sheet.m_records.extend(static_cast<std::size_t>(count) * kLabelSize);
    char *out = begin;
    const auto r = static_cast<std::uint16_t>(row);
    for (int column = 0; column < count; ++column) {
        const QString &text = *texts[column];
        const auto c = static_cast<std::uint16_t>(column);
        if (text.isEmpty()) {
            out = biff8::store_blank(out, r, c, kDefaultCellXf);
            continue;
        }
        std::uint32_t string = XlsSheet::kNoString;
        while (seen && seen < seen_end && load_u16(seen + 4) == seen_row &&
               load_u16(seen + 6) < column)
            seen += load_u16(seen) == biff8::kLabelSst ? kLabelSize : kBlankSize;
        if (seen && seen < seen_end && load_u16(seen + 4) == seen_row &&
            load_u16(seen + 6) == column && load_u16(seen) == biff8::kLabelSst) {
            // The seen string when it has this text (the same characters,
            // or equal ones: a text has one number). Read afresh:
            // string_index may have moved the array.
            const std::uint32_t candidate = load_u32(seen + 10);
            const SstString &known = sheet.m_tables->strings()[candidate];
            const auto *chars = reinterpret_cast<const ushort *>(text.constData());
            if (known.length == text.size() &&
                (known.chars == chars ||
                 std::memcmp(known.chars, chars, static_cast<size_t>(text.size()) * 2) == 0))
                string = candidate;
        }
        if (string == XlsSheet::kNoString)
            string = sheet.m_tables->string_index(text, column);
        out = biff8::store_label_sst(out, r, c, kDefaultCellXf, string);
        ++sheet.m_labels;
    }
    sheet.m_cells += static_cast<std::size_t>(count);
    sheet.m_records.resize(start + static_cast<std::size_t>(out - begin));
    return true;
}

void XlsFastCopy::prefetch_row_seen(const XlsSheet &sheet, const QString *const *texts, int count,
                                    const XlsSheet &seen_on, int seen_row, int step,
                                    unsigned lookup_columns)
{
    if (!seen_on.m_in_order || seen_row < 0 ||
        static_cast<size_t>(seen_row) >= seen_on.m_row_starts.size() ||
        seen_on.m_row_starts[static_cast<size_t>(seen_row)] == 0)
        return;
    const std::size_t start = seen_on.m_row_starts[static_cast<size_t>(seen_row)] - 1;
    const char *const records = seen_on.m_records.data();
    if (step == 1) {
        for (int column = 0; column < count; ++column) {
            const void *text = const_cast<QString *>(texts[column])->data_ptr();
            // A text looked up is mostly new: the table then takes a
            // reference to it, a write to a line that another core may
            // hold (the rows are made on other threads).
            if (column < 32 && (lookup_columns & (1u << column)))
                prefetch_line_for_write(text);
            else
                prefetch_line(text);
        }
        prefetch_line(records + start);
        prefetch_line(records + start + 7 * kLabelSize - 1);
        return;
    }
    const SstString *const known = sheet.m_tables->strings();
    const std::size_t string_count = sheet.m_tables->string_count();
    for (std::size_t at = start; at < seen_on.m_records.size();) {
        const char *record = records + at;
        if (load_u16(record + 4) != seen_row)
            break;
        const bool label = load_u16(record) == biff8::kLabelSst;
        if (label && load_u32(record + 10) < string_count)
            prefetch_line(known + load_u32(record + 10));
        at += label ? kLabelSize : kBlankSize;
    }
    for (int column = 0; column < count && column < 32; ++column) {
        if (lookup_columns & (1u << column))
            sheet.m_tables->prefetch(*texts[column], column);
    }
}

void XlsFastCopy::write_strings_ahead(XlsWorkbook &workbook, std::size_t more_strings)
{
    if (workbook.m_ahead || !workbook.m_tables->sheets_in_sequence())
        return;
    for (const auto &sheet : workbook.m_sheets) {
        if (!sheet->m_in_order)
            return;
    }
    const std::size_t count = workbook.m_tables->string_count();
    if (count == 0 || count + more_strings > 0x7FFFFFFF)
        return;
    // The strings read by the thread stay where they are: room for the
    // rest, or a wait for the thread before they move.
    workbook.m_tables->reserve_string_entries(count + more_strings);
    auto ahead = std::make_unique<XlsWorkbook::StringsAhead>(count + more_strings);
    const SstString *const strings = workbook.m_tables->strings();
    XlsWorkbook::StringsAhead *const job = ahead.get();
    ahead->work.start([job, strings, count] { job->writer.append(strings, int(count)); });
    workbook.m_tables->set_reader(&ahead->work);
    workbook.m_ahead = std::move(ahead);
}
