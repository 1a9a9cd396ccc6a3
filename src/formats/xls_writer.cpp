#include "formats/xls_writer.h"

#include "formats/biff8_stream.h"
#include "formats/compound_file_writer.h"

#include "common/file_write.h"

#include <QDir>
#include <QHash>
#include <QVector>
#include <algorithm>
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

QByteArray bof_body(std::uint16_t substream)
{
    QByteArray body;
    S::put_u16(body, 0x0600); // BIFF8
    S::put_u16(body, substream);
    S::put_u16(body, 0x0DBB); // build
    S::put_u16(body, 0x07CC); // year
    S::put_u32(body, 0);      // file history
    S::put_u32(body, 0x06);   // lowest version that can read the file
    return body;
}

QByteArray u16_body(std::uint16_t value)
{
    QByteArray body;
    S::put_u16(body, value);
    return body;
}

QByteArray font_body(bool bold)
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
    return body;
}

struct XfFields
{
    std::uint16_t font = 0;
    bool style = false;
    std::uint8_t used_attributes = 0;
    int fill_colour = -1;
};

QByteArray xf_body(const XfFields &xf)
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
    S::put_u32(body, 0);                                           // no borders
    const std::uint32_t pattern = xf.fill_colour >= 0 ? 1u : 0u; // 1 = solid
    S::put_u32(body, pattern << 26);
    const std::uint16_t fore =
        xf.fill_colour >= 0 ? static_cast<std::uint16_t>(xf.fill_colour) : kSystemForeground;
    S::put_u16(body, static_cast<std::uint16_t>(fore | (kSystemBackground << 7)));
    return body;
}

QByteArray cell_xf_body(const XlsFormat &format)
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
    return xf_body(xf);
}

bool is_valid_sheet_name_char(QChar c)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    return !forbidden.contains(c);
}

// The distinct strings in first-use order and a flat open-addressing table
// over them: a workbook has hundreds of thousands of cells, most of them
// repeats ("否", "-"), and QHash's node per string costs more than the rest
// of the cell record. A slot keeps the hash beside the index, so a probe
// reads one cache line; cells that share one string's data (the same text
// written to both sheets) match on the pointer without comparing characters.
class StringTable
{
public:
    StringTable() : m_slots(1024) {}

    std::uint32_t index(const QString &text)
    {
        const uint hash = qHash(text);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.index < 0) {
                slot.hash = hash;
                slot.index = strings.size();
                strings.append(text);
                if (static_cast<std::size_t>(strings.size()) * 2 > m_slots.size())
                    grow();
                return static_cast<std::uint32_t>(strings.size() - 1);
            }
            if (slot.hash == hash) {
                const QString &known = strings.at(slot.index);
                if ((known.constData() == text.constData() && known.size() == text.size()) ||
                    known == text)
                    return static_cast<std::uint32_t>(slot.index);
            }
        }
    }

    QVector<QString> strings;

private:
    struct Slot
    {
        uint hash = 0;
        int index = -1;
    };

    void grow()
    {
        std::vector<Slot> larger(m_slots.size() * 2);
        const std::size_t mask = larger.size() - 1;
        for (const Slot &slot : m_slots) {
            if (slot.index < 0)
                continue;
            std::size_t i = slot.hash & mask;
            while (larger[i].index >= 0)
                i = (i + 1) & mask;
            larger[i] = slot;
        }
        m_slots.swap(larger);
    }

    std::vector<Slot> m_slots;
};

struct SharedTables
{
    StringTable strings;
    std::uint32_t string_refs = 0;
    QVector<XlsFormat> formats; // cell XF kDefaultCellXf + 1 + i
};

std::uint16_t xf_index(SharedTables &tables, const XlsFormat &format)
{
    if (format == XlsFormat{})
        return kDefaultCellXf;
    int i = tables.formats.indexOf(format);
    if (i < 0) {
        tables.formats.append(format);
        i = tables.formats.size() - 1;
    }
    return static_cast<std::uint16_t>(kDefaultCellXf + 1 + i);
}

std::uint32_t string_index(SharedTables &tables, const QString &text)
{
    ++tables.string_refs;
    return tables.strings.index(text);
}

} // namespace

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

void XlsSheet::write_text(int row, int column, const QString &text, const XlsFormat &format)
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
        return;
    }

    m_rows_needed = std::max<qint64>(m_rows_needed, qint64(row) + 1);
    if (row >= kMaxRows)
        return; // reported by problem()
    if (!m_cells.empty()) {
        const Cell &last = m_cells.back();
        if (row < last.row || (row == last.row && column <= last.column))
            m_in_order = false;
    }
    m_cells.push_back(Cell{text, format, row, column});
}

std::vector<const XlsSheet::Cell *> XlsSheet::ordered_cells() const
{
    std::vector<const Cell *> cells;
    cells.reserve(m_cells.size());
    for (const Cell &cell : m_cells)
        cells.push_back(&cell);
    if (m_in_order)
        return cells;
    // Stable: of the writes to one cell, the last stays last.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell *a, const Cell *b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    std::vector<const Cell *> kept;
    kept.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool replaced = i + 1 < cells.size() && cells[i + 1]->row == cells[i]->row &&
                              cells[i + 1]->column == cells[i]->column;
        if (!replaced)
            kept.push_back(cells[i]);
    }
    return kept;
}

bool XlsSheet::write_text_fitted(int row, int column, const QString &text,
                                 const XlsFormat &format)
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

XlsSheet &XlsWorkbook::add_sheet(const QString &name)
{
    m_sheets.push_back(std::make_unique<XlsSheet>(name));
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
    QByteArray globals, sheets;
    if (!stream_parts(&globals, &sheets, error))
        return {};
    const int globals_size = globals.size();
    globals.resize(globals_size + sheets.size());
    std::memcpy(globals.data() + globals_size, sheets.constData(),
                static_cast<size_t>(sheets.size()));
    return globals;
}

bool XlsWorkbook::stream_parts(QByteArray *globals_bytes, QByteArray *sheets_bytes,
                               QString *error) const
{
    const QString why = problem();
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }

    // Sheet substreams first, all into one buffer: they number the strings
    // and formats that the globals then declare.
    SharedTables tables;
    Biff8Stream sheets;
    std::vector<int> sheet_starts;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const XlsSheet &sheet = *m_sheets[i];
        sheet_starts.push_back(sheets.size());
        Biff8Stream &out = sheets;
        out.append_record(biff8::kBof, bof_body(0x0010));
        out.append_record(biff8::kDefColWidth, u16_body(8));
        for (auto it = sheet.m_column_widths.cbegin(); it != sheet.m_column_widths.cend(); ++it) {
            QByteArray body;
            S::put_u16(body, static_cast<std::uint16_t>(it.key()));
            S::put_u16(body, static_cast<std::uint16_t>(it.key()));
            S::put_u16(body, static_cast<std::uint16_t>(it.value()));
            S::put_u16(body, kDefaultCellXf);
            S::put_u16(body, 0x0002); // width set by the user
            S::put_u16(body, 0);
            out.append_record(biff8::kColInfo, body);
        }

        std::vector<const XlsSheet::Cell *> sorted;
        if (!sheet.m_in_order)
            sorted = sheet.ordered_cells();
        const size_t cell_count = sheet.m_in_order ? sheet.m_cells.size() : sorted.size();
        auto cell_at = [&](size_t k) -> const XlsSheet::Cell & {
            return sheet.m_in_order ? sheet.m_cells[k] : *sorted[k];
        };

        int first_row = -1, last_row = -1, first_col = XlsSheet::kMaxColumns, last_col = -1;
        if (cell_count > 0) {
            first_row = cell_at(0).row;
            last_row = cell_at(cell_count - 1).row;
            for (size_t k = 0; k < cell_count; ++k) {
                const int column = cell_at(k).column;
                first_col = std::min(first_col, column);
                last_col = std::max(last_col, column);
            }
        }
        QByteArray dimensions;
        S::put_u32(dimensions, first_row < 0 ? 0 : static_cast<std::uint32_t>(first_row));
        S::put_u32(dimensions, first_row < 0 ? 0 : static_cast<std::uint32_t>(last_row + 1));
        S::put_u16(dimensions, first_row < 0 ? 0 : static_cast<std::uint16_t>(first_col));
        S::put_u16(dimensions, first_row < 0 ? 0 : static_cast<std::uint16_t>(last_col + 1));
        S::put_u16(dimensions, 0);
        out.append_record(biff8::kDimensions, dimensions);

        // At most 14 bytes a cell (a BLANK takes 10), stored through one pointer.
        if (qint64(out.size()) + 14 * qint64(cell_count) > 0x7FFFFFFF) {
            if (error)
                *error = QStringLiteral("工作簿过大，无法写成 .xls 文件");
            return false;
        }
        const int cells_start = out.size();
        char *const first = out.extend(static_cast<int>(14 * cell_count));
        char *at = first;
        for (size_t k = 0; k < cell_count; ++k) {
            const XlsSheet::Cell &cell = cell_at(k);
            const auto row = static_cast<std::uint16_t>(cell.row);
            const auto column = static_cast<std::uint16_t>(cell.column);
            const std::uint16_t xf = xf_index(tables, cell.format);
            if (cell.text.isEmpty())
                at = biff8::store_blank(at, row, column, xf);
            else
                at = biff8::store_label_sst(at, row, column, xf, string_index(tables, cell.text));
        }
        out.truncate(cells_start + static_cast<int>(at - first));

        QByteArray window2;
        // Grid lines, headers, zeros, default header colour, outline symbols;
        // the first sheet is the selected and shown one.
        S::put_u16(window2, i == 0 ? 0x06B6 : 0x00B6);
        S::put_u16(window2, 0);    // top row
        S::put_u16(window2, 0);    // left column
        S::put_u16(window2, 0x40); // grid line colour: automatic
        S::put_u16(window2, 0);
        S::put_u16(window2, 0); // page break preview zoom: default
        S::put_u16(window2, 0); // normal view zoom: default
        S::put_u32(window2, 0);
        out.append_record(biff8::kWindow2, window2);
        out.append_record(biff8::kEof, {});
    }

    // The globals, which the sheets follow in the stream; mostly the SST.
    qint64 string_bytes = 0;
    for (const QString &text : tables.strings.strings)
        string_bytes += 3 + 2 * qint64(text.size());
    Biff8Stream globals;
    globals.reserve(static_cast<int>(
        std::min<qint64>(string_bytes + string_bytes / 1000 + 65536, 0x7FFFFFFF)));
    globals.append_record(biff8::kBof, bof_body(0x0005));
    globals.append_record(biff8::kCodePage, u16_body(1200)); // UTF-16
    QByteArray window1;
    S::put_u16(window1, 0);      // left
    S::put_u16(window1, 0);      // top
    S::put_u16(window1, 0x4000); // width
    S::put_u16(window1, 0x2000); // height
    S::put_u16(window1, 0x0038); // horizontal and vertical scroll bars, sheet tabs
    S::put_u16(window1, 0);      // active sheet
    S::put_u16(window1, 0);      // first visible tab
    S::put_u16(window1, 1);      // selected sheets
    S::put_u16(window1, 0x0258); // tab bar width ratio
    globals.append_record(biff8::kWindow1, window1);
    globals.append_record(biff8::kDateMode, u16_body(0));
    globals.append_record(biff8::kPrecision, u16_body(1));
    globals.append_record(biff8::kBookBool, u16_body(0));

    for (int i = 0; i < 4; ++i)
        globals.append_record(biff8::kFont, font_body(false));
    globals.append_record(biff8::kFont, font_body(true)); // index 5

    XfFields normal_style;
    normal_style.style = true;
    globals.append_record(biff8::kXf, xf_body(normal_style));
    XfFields font_only_style = normal_style;
    font_only_style.used_attributes = 0xF4; // only the font is part of the style
    for (int i = 1; i < kStyleXfCount; ++i)
        globals.append_record(biff8::kXf, xf_body(font_only_style));
    globals.append_record(biff8::kXf, xf_body(XfFields{}));
    for (const XlsFormat &format : tables.formats)
        globals.append_record(biff8::kXf, cell_xf_body(format));

    QByteArray style;
    S::put_u16(style, 0x8000); // built-in style on XF 0
    S::put_u8(style, 0);       // Normal
    S::put_u8(style, 0xFF);
    globals.append_record(biff8::kStyle, style);

    std::vector<int> offset_fields;
    for (const auto &sheet : m_sheets) {
        QByteArray body;
        S::put_u32(body, 0); // stream offset of the sheet's BOF, patched below
        S::put_u8(body, 0);  // visible
        S::put_u8(body, 0);  // worksheet
        S::put_short_string(body, sheet->name());
        offset_fields.push_back(globals.size() + 4);
        globals.append_record(biff8::kBoundSheet, body);
    }

    const auto anchors = globals.append_sst(tables.strings.strings, tables.string_refs);
    globals.append_ext_sst(anchors);
    globals.append_record(biff8::kEof, {});

    const qint64 size = qint64(globals.size()) + sheets.size();
    if (size > 0x7FFFFFFF) {
        if (error)
            *error = QStringLiteral("工作簿过大，无法写成 .xls 文件");
        return false;
    }
    for (size_t i = 0; i < m_sheets.size(); ++i)
        globals.patch_u32(offset_fields[i],
                          static_cast<std::uint32_t>(globals.size() + sheet_starts[i]));
    *globals_bytes = globals.take_bytes();
    *sheets_bytes = sheets.take_bytes();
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
    QByteArray globals, sheets;
    if (!stream_parts(&globals, &sheets, &why))
        return fail(why);
    const QByteArray class_id(kExcelClassId, sizeof kExcelClassId);
    const QString stream_name = QStringLiteral("Workbook");
    const qint64 stream_size = qint64(globals.size()) + sheets.size();
    QVector<QByteArray> pieces;
    if (stream_size >= CompoundFileFrame::kMinFramedStream) {
        // The container's header, directory and FAT around the stream's two
        // parts, written one after another: the stream is never copied.
        CompoundFileFrame frame = compound_file_frame(stream_name, stream_size, class_id);
        pieces = {frame.head, globals, sheets, frame.tail};
    } else {
        globals.append(sheets);
        const QByteArray file = compound_file_with_stream(stream_name, globals, class_id, &why);
        if (file.isEmpty())
            return fail(why);
        pieces = {file};
    }

    const QString shown = QDir::toNativeSeparators(path);
    if (!file_write::write_file_atomically(path, pieces, &why))
        return fail(QStringLiteral("无法保存“%1”：%2").arg(shown, why));
    return true;
}
