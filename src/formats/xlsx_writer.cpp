#include "formats/xlsx_writer.h"

#include <algorithm>
#include <cmath>

namespace xlsx_writer {

namespace {

const char xml_declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char main_namespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char relationships_namespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char package_relationships_namespace[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";

constexpr int max_digit_width = 7; // pixels, Calibri 11
constexpr int cell_padding = 5;    // pixels

const char font_name[] = "Calibri";
const char font_size[] = "11";
const char font_family[] = "2"; // swiss

void append_utf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

bool is_hex(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// "_xHHHH_" at `i`: a spreadsheet program reads it as the character HHHH.
bool starts_escape(const QString &text, int i)
{
    if (i + 7 > text.size() || text.at(i + 1) != QLatin1Char('x') ||
        text.at(i + 6) != QLatin1Char('_'))
        return false;
    for (int k = 2; k < 6; ++k) {
        if (!is_hex(text.at(i + k)))
            return false;
    }
    return true;
}

// The text as element content.
void append_text(QByteArray &out, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        switch (u) {
        case '&':
            out.append("&amp;");
            continue;
        case '<':
            out.append("&lt;");
            continue;
        case '>':
            out.append("&gt;");
            continue;
        case '\r':
            out.append("&#13;");
            continue;
        case '\t':
        case '\n':
            out.append(char(u));
            continue;
        case '_':
            out.append(starts_escape(text, i) ? "_x005F_" : "_");
            continue;
        default:
            break;
        }
        if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
            append_utf8(out, 0xFFFD);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            append_utf8(out, QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            out.append('?');
        } else {
            append_utf8(out, u);
        }
    }
}

// The text as an attribute value.
void append_attribute(QByteArray &out, const QString &text)
{
    QByteArray escaped;
    append_text(escaped, text);
    out.append(escaped.replace('"', "&quot;"));
}

bool is_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// <t>, keeping white space at either end.
void append_t(QByteArray &out, const QString &text)
{
    const bool keep = !text.isEmpty() && (is_blank(text.front()) || is_blank(text.back()));
    out.append(keep ? "<t xml:space=\"preserve\">" : "<t>");
    append_text(out, text);
    out.append("</t>");
}

QByteArray argb_hex(quint32 argb)
{
    return QByteArray::number(argb, 16).toUpper().rightJustified(8, '0');
}

// The font's elements; a run names its font with rFont, a cell's font with name.
void append_font_elements(QByteArray &out, const Font &font, const char *name_element)
{
    if (font.bold)
        out.append("<b/>");
    out.append("<sz val=\"").append(font_size).append("\"/>");
    if (font.argb != 0)
        out.append("<color rgb=\"").append(argb_hex(font.argb)).append("\"/>");
    out.append('<').append(name_element).append(" val=\"").append(font_name).append("\"/>");
    out.append("<family val=\"").append(font_family).append("\"/>");
}

// A text no longer than a cell holds, not cut inside a surrogate pair.
QString fitted(const QString &text, int room)
{
    if (text.size() <= room)
        return text;
    int n = qMax(room, 0);
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QByteArray content_types_xml()
{
    QByteArray out = xml_declaration;
    out.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
               "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
               "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
               "</Types>");
    return out;
}

void append_relationship(QByteArray &out, const char *id, const char *type, const char *target)
{
    out.append("<Relationship Id=\"").append(id).append("\" Type=\"").append(type);
    out.append("\" Target=\"").append(target).append("\"/>");
}

QByteArray package_rels_xml()
{
    QByteArray out = xml_declaration;
    out.append("<Relationships xmlns=\"").append(package_relationships_namespace).append("\">");
    append_relationship(out, "rId1",
                        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "officeDocument",
                        "xl/workbook.xml");
    out.append("</Relationships>");
    return out;
}

QByteArray workbook_rels_xml()
{
    QByteArray out = xml_declaration;
    out.append("<Relationships xmlns=\"").append(package_relationships_namespace).append("\">");
    append_relationship(
        out, "rId1",
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
        "worksheets/sheet1.xml");
    append_relationship(
        out, "rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
        "styles.xml");
    append_relationship(
        out, "rId3",
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
        "sharedStrings.xml");
    out.append("</Relationships>");
    return out;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 15);
}

} // namespace

QByteArray cell_name(int row, int column)
{
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters + QByteArray::number(row + 1);
}

double stored_width(double characters)
{
    const double pixels = characters * max_digit_width + cell_padding;
    return std::trunc(pixels / max_digit_width * 256) / 256;
}

Workbook::Workbook(const QString &sheet_name) : m_sheet_name(sheet_name), m_fonts{Font()}
{
}

bool Workbook::inside(int row, int column)
{
    return row >= 0 && row < kMaxRows && column >= 0 && column < kMaxColumns;
}

void Workbook::set_column_width(int first, int last, double characters)
{
    for (int column = qMax(first, 0); column <= qMin(last, kMaxColumns - 1); ++column)
        m_widths[column] = characters;
}

int Workbook::style_of(const Font &font)
{
    const int known = m_fonts.indexOf(font);
    if (known >= 0)
        return known;
    m_fonts.append(font);
    return m_fonts.size() - 1;
}

// The index of a shared string item, the same for the same item.
int Workbook::share(const QByteArray &item)
{
    const auto found = m_string_index.constFind(item);
    if (found != m_string_index.constEnd())
        return found.value();
    const int index = m_string_index.size();
    m_string_index.insert(item, index);
    m_strings.append(item);
    return index;
}

void Workbook::write_text(int row, int column, const QString &text, const Font &font)
{
    if (!inside(row, column))
        return;
    QByteArray item = "<si>";
    append_t(item, fitted(text, kMaxCellText));
    item.append("</si>");
    m_cells.append({row, column, share(item), style_of(font)});
}

void Workbook::write_rich_text(int row, int column, const QVector<Run> &runs)
{
    if (!inside(row, column))
        return;
    QByteArray item = "<si>";
    int room = kMaxCellText;
    for (const Run &run : runs) {
        const QString text = fitted(run.text, room);
        if (text.isEmpty())
            continue;
        room -= text.size();
        item.append("<r><rPr>");
        append_font_elements(item, run.font, "rFont");
        item.append("</rPr>");
        append_t(item, text);
        item.append("</r>");
    }
    item.append("</si>");
    m_cells.append({row, column, share(item), 0});
}

QByteArray Workbook::workbook_xml() const
{
    QByteArray out = xml_declaration;
    out.append("<workbook xmlns=\"").append(main_namespace);
    out.append("\" xmlns:r=\"").append(relationships_namespace).append("\">");
    out.append("<bookViews><workbookView/></bookViews><sheets><sheet name=\"");
    append_attribute(out, m_sheet_name);
    out.append("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    return out;
}

QByteArray Workbook::styles_xml() const
{
    QByteArray out = xml_declaration;
    out.append("<styleSheet xmlns=\"").append(main_namespace).append("\">");
    out.append("<fonts count=\"").append(QByteArray::number(m_fonts.size())).append("\">");
    for (const Font &font : m_fonts) {
        out.append("<font>");
        append_font_elements(out, font, "name");
        out.append("</font>");
    }
    // The two fills every workbook has, then one border and one cell style.
    out.append("</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
               "</borders><cellStyleXfs count=\"1\">"
               "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
    out.append("<cellXfs count=\"").append(QByteArray::number(m_fonts.size())).append("\">");
    for (int i = 0; i < m_fonts.size(); ++i) {
        out.append("<xf numFmtId=\"0\" fontId=\"").append(QByteArray::number(i));
        out.append(i == 0 ? "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                          : "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>");
    }
    out.append("</cellXfs><cellStyles count=\"1\">"
               "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>");
    return out;
}

QByteArray Workbook::shared_strings_xml() const
{
    QByteArray out = xml_declaration;
    out.reserve(m_strings.size() + 200);
    out.append("<sst xmlns=\"").append(main_namespace).append("\" uniqueCount=\"");
    out.append(QByteArray::number(m_string_index.size())).append("\">");
    out.append(m_strings);
    out.append("</sst>");
    return out;
}

QByteArray Workbook::sheet_xml() const
{
    // Cells in row and column order; of two writes of one cell the later wins.
    QVector<Cell> cells = m_cells;
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    QVector<Cell> kept;
    kept.reserve(cells.size());
    for (const Cell &cell : cells) {
        if (!kept.isEmpty() && kept.last().row == cell.row && kept.last().column == cell.column)
            kept.last() = cell;
        else
            kept.append(cell);
    }

    QByteArray out = xml_declaration;
    out.reserve(kept.size() * 32 + 1024);
    out.append("<worksheet xmlns=\"").append(main_namespace);
    out.append("\" xmlns:r=\"").append(relationships_namespace).append("\">");
    QByteArray extent = "A1";
    if (!kept.isEmpty()) {
        int first_column = kept.first().column;
        int last_column = first_column;
        for (const Cell &cell : kept) {
            first_column = qMin(first_column, cell.column);
            last_column = qMax(last_column, cell.column);
        }
        const QByteArray first = cell_name(kept.first().row, first_column);
        const QByteArray last = cell_name(kept.last().row, last_column);
        extent = first == last ? first : first + ':' + last;
    }
    out.append("<dimension ref=\"").append(extent).append("\"/>");
    out.append("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
               "<sheetFormatPr defaultRowHeight=\"15\"/>");

    // Neighbouring columns of one width share a <col>.
    if (!m_widths.empty()) {
        out.append("<cols>");
        for (auto it = m_widths.begin(); it != m_widths.end();) {
            auto end = it;
            int last = it->first;
            while (std::next(end) != m_widths.end() && std::next(end)->first == last + 1 &&
                   std::next(end)->second == it->second) {
                ++end;
                ++last;
            }
            out.append("<col min=\"").append(QByteArray::number(it->first + 1));
            out.append("\" max=\"").append(QByteArray::number(last + 1));
            out.append("\" width=\"").append(number(stored_width(it->second)));
            out.append("\" customWidth=\"1\"/>");
            it = std::next(end);
        }
        out.append("</cols>");
    }

    if (kept.isEmpty()) {
        out.append("<sheetData/>");
    } else {
        out.append("<sheetData>");
        int row = -1;
        for (const Cell &cell : kept) {
            if (cell.row != row) {
                if (row >= 0)
                    out.append("</row>");
                row = cell.row;
                out.append("<row r=\"").append(QByteArray::number(row + 1)).append("\">");
            }
            out.append("<c r=\"").append(cell_name(cell.row, cell.column)).append('"');
            if (cell.style != 0)
                out.append(" s=\"").append(QByteArray::number(cell.style)).append('"');
            out.append(" t=\"s\"><v>").append(QByteArray::number(cell.string)).append("</v></c>");
        }
        out.append("</row></sheetData>");
    }
    out.append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
               "header=\"0.3\" footer=\"0.3\"/></worksheet>");
    return out;
}

QVector<zip_writer::Entry> Workbook::parts() const
{
    return {
        {QByteArrayLiteral("[Content_Types].xml"), QString(), content_types_xml(), true},
        {QByteArrayLiteral("_rels/.rels"), QString(), package_rels_xml(), true},
        {QByteArrayLiteral("xl/workbook.xml"), QString(), workbook_xml(), true},
        {QByteArrayLiteral("xl/_rels/workbook.xml.rels"), QString(), workbook_rels_xml(), true},
        {QByteArrayLiteral("xl/styles.xml"), QString(), styles_xml(), true},
        {QByteArrayLiteral("xl/sharedStrings.xml"), QString(), shared_strings_xml(), true},
        {QByteArrayLiteral("xl/worksheets/sheet1.xml"), QString(), sheet_xml(), true},
    };
}

zip_writer::Outcome Workbook::save(const QString &path) const
{
    return zip_writer::write_archive(path, parts());
}

} // namespace xlsx_writer
