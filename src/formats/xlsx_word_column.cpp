// The word column of an Office Open XML (.xlsx) workbook: libzip inflates
// the parts as they are parsed by QXmlStreamReader, each part cut off past a
// size limit. The sheet is read first, so that only the shared strings and
// cell styles that column 0 uses are kept.

#include "formats/word_column_internal.h"
#include "formats/zip_entry.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <vector>

namespace word_column {

namespace {

// Workbooks are written with either the transitional or the strict set of namespace URIs, so both
// forms of the main and the relationship namespace are accepted.
const QLatin1String main_ns("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QLatin1String main_strict_ns("http://purl.oclc.org/ooxml/spreadsheetml/main");
const QLatin1String rel_ns("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QLatin1String rel_strict_ns("http://purl.oclc.org/ooxml/officeDocument/relationships");

// A sheet has at most this many rows and columns.
constexpr int max_rows = 1048576;
// Also the value column_of returns for a reference beyond the last column, which the caller's
// range check then refuses.
constexpr int max_columns = 16384;
// .rels and workbook.xml parts are small; this is generous.
constexpr qint64 max_small_part = qint64(16) * 1024 * 1024;

// Compares the local name and the namespace URI rather than the prefix, so "x:row" and "row" both
// match when they are bound to the main namespace, and a "row" from an extension namespace does
// not.
bool is_main(const QXmlStreamReader &xml, const char *name)
{
    const QStringRef ns = xml.namespaceUri();
    return xml.name() == QLatin1String(name) && (ns == main_ns || ns == main_strict_ns);
}

// Parses one part with `handle` called on every token; false with the reason
// when the part is missing (unless optional), too large, not well-formed or
// carries a DTD.
enum class PartResult { Ok, Missing, Failed };

template <typename Handler>
PartResult parse_part(zip *archive, const QString &name, qint64 max_size, Handler handle,
                      QString *error)
{
    std::unique_ptr<zip_entry::EntryDevice> device;
    switch (zip_entry::open(archive, name.toUtf8(), max_size, &device)) {
    case zip_entry::OpenResult::Ok:
        break;
    case zip_entry::OpenResult::Missing:
        return PartResult::Missing;
    case zip_entry::OpenResult::TooLarge:
        *error = QStringLiteral("工作簿中的“%1”超过 %2 MB 的上限").arg(name).arg(max_size >> 20);
        return PartResult::Failed;
    case zip_entry::OpenResult::Unreadable:
        *error = QStringLiteral("无法读取工作簿中的“%1”").arg(name);
        return PartResult::Failed;
    }
    QXmlStreamReader xml(device.get());
    bool ok = true;
    while (ok && !xml.atEnd()) {
        xml.readNext();
        if (xml.hasError())
            break;
        // Spreadsheet programs write no DTD; the entities of one could make
        // a part of a few bytes say gigabytes.
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            *error = QStringLiteral("工作簿中的“%1”含有 DTD（<!DOCTYPE>），文件已损坏，"
                                    "或不是电子表格程序写出的工作簿")
                         .arg(name);
            return PartResult::Failed;
        }
        ok = handle(xml);
    }
    if (device->failed()) {
        *error =
            QStringLiteral("工作簿中的“%1”已损坏或超过 %2 MB 的上限").arg(name).arg(max_size >> 20);
        return PartResult::Failed;
    }
    if (xml.hasError()) {
        *error = QStringLiteral("工作簿中的“%1”不是有效的 XML：%2").arg(name, xml.errorString());
        return PartResult::Failed;
    }
    if (!ok && error->isEmpty())
        *error = QStringLiteral("工作簿中的“%1”内容无效").arg(name);
    return ok ? PartResult::Ok : PartResult::Failed;
}

// "xl/workbook.xml" + "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml".
QString resolve_target(const QString &source_part, const QString &target)
{
    // Folders of the result so far. With "xl/workbook.xml" as source and "../docs/a.xml" as target
    // it goes from [xl] to [] at the "..", then to [docs, a.xml], giving "docs/a.xml".
    QStringList parts;
    QString path = target;
    // A leading slash means the target counts from the package root, so the source part's folder
    // is left out.
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    } else {
        parts = source_part.split(QLatin1Char('/'));
        // Drops the file name and keeps the folder. For the package itself the source is empty,
        // its split gives one empty piece, and removing that leaves the root.
        parts.removeLast();
    }
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." at the root has nothing to remove and is ignored, so the result stays a path
            // inside the package.
            if (!parts.isEmpty())
                parts.removeLast();
        } else {
            parts << piece;
        }
    }
    return parts.join(QLatin1Char('/'));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A part at the root has no slash: the index
// is -1, the folder is then empty and the whole name follows "_rels/".
QString rels_part_of(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) +
           QLatin1String(".rels");
}

struct Relationship
{
    QString id;
    QString type;
    QString target; // resolved
};

// An empty `source_part` stands for the package itself. When the relationships part is missing,
// `rels` stays empty and the result is Missing, which the callers accept, since they go on to
// check for the targets they need.
PartResult read_relationships(zip *archive, const QString &source_part, QVector<Relationship> *rels,
                              QString *error)
{
    const QString rels_name =
        source_part.isEmpty() ? QStringLiteral("_rels/.rels") : rels_part_of(source_part);
    return parse_part(
        archive, rels_name, max_small_part,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                // An external target is not a part of this package, so it must not be resolved to
                // a part name and looked up in the archive.
                if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                    return true;
                rels->append(
                    {attrs.value(QLatin1String("Id")).toString(),
                     attrs.value(QLatin1String("Type")).toString(),
                     resolve_target(source_part, attrs.value(QLatin1String("Target")).toString())});
            }
            return true;
        },
        error);
}

// Matches the end of the type because the transitional and strict URIs differ at the start and
// share the last segment. The slash in the suffix keeps "/styles" from matching a type whose last
// segment merely ends in "styles". The first match counts; no match gives a null string.
QString find_relationship(const QVector<Relationship> &rels, const char *type_suffix)
{
    for (const Relationship &rel : rels) {
        if (rel.type.endsWith(QLatin1String(type_suffix)))
            return rel.target;
    }
    return QString();
}

// "AB12" -> column 27 (0-based); -1 when the reference has no letters.
int column_of(QStringRef ref)
{
    // Letters are digits of base 26 that run from 1 to 26, with no zero: for "AB", A gives 1, then
    // B gives 1 * 26 + 2 = 28, and taking 1 off makes the 0-based 27.
    int column = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        const ushort u = ch.unicode();
        int digit = 0;
        if (u >= 'A' && u <= 'Z')
            digit = u - 'A' + 1;
        else if (u >= 'a' && u <= 'z')
            digit = u - 'a' + 1;
        else
            break;
        column = column * 26 + digit;
        // Stops at a fourth letter or past the last column, which also keeps a long run of letters
        // from overflowing the int. "XFD" comes to exactly 16384, passes here and returns 16383,
        // the last valid column.
        if (++letters > 3 || column > max_columns)
            return max_columns;
    }
    return letters == 0 ? -1 : column - 1;
}

// The row number (1-based) in a cell reference; 0 when there is none.
int row_of(QStringRef ref)
{
    // Skips the letters and needs all the rest to be a number: "AB12" gives 12, "AB" gives 0. As 0
    // is no row number, scan_sheet's comparison with the open row fails for it.
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row : 0;
}

// Text of a string item (<si> or <is>): plain <t>, or the <t> of every
// rich-text run, joined; phonetic runs (<rPh>) are not part of it. Text past
// max_text_length is not kept: `length` then tells how long it was.
class StringItemText
{
public:
    void start(QXmlStreamReader &xml)
    {
        if (is_main(xml, "rPh"))
            ++m_phonetic;
        else if (is_main(xml, "t") && m_phonetic == 0)
            m_in_text = true;
    }
    void end(QXmlStreamReader &xml)
    {
        if (is_main(xml, "rPh"))
            --m_phonetic;
        else if (is_main(xml, "t"))
            m_in_text = false;
    }
    void characters(QXmlStreamReader &xml)
    {
        if (!m_in_text)
            return;
        m_length += xml.text().size();
        if (m_length <= max_text_length)
            m_text += xml.text();
    }
    bool too_long() const { return m_length > max_text_length; }
    qint64 length() const { return m_length; }
    QString take()
    {
        QString text;
        text.swap(m_text);
        m_phonetic = 0;
        m_in_text = false;
        m_length = 0;
        return text;
    }

private:
    QString m_text;
    qint64 m_length = 0;
    int m_phonetic = 0;
    bool m_in_text = false;
};

// A cell of column 0 as the sheet gives it, before shared strings and
// number formats are looked up.
struct RawCell
{
    // Number comes first and is the default: a cell without a type attribute, or with one that
    // scan_sheet does not handle, is read as a number.
    enum class Type { Number, SharedString, Text, Boolean, Error, IsoDate };
    int row = 0;
    Type type = Type::Number;
    int style = 0;
    QString value; // <v>, or the inline string
    // Tells a cell with an empty value from one with no value at all; the latter is not kept by
    // scan_sheet.
    bool has_value = false;
};

struct SheetScan
{
    std::vector<RawCell> first_column;
};

PartResult scan_sheet(zip *archive, const QString &part, qint64 max_size, SheetScan *scan,
                      QString *error)
{
    int row = -1;    // 0-based index of the open <row>
    int column = -1; // of the last cell in that row
    bool in_cell = false;
    bool in_value = false;
    bool in_inline = false;
    RawCell cell;
    StringItemText inline_text;

    return parse_part(
        archive, part, max_size,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                if (in_inline) {
                    inline_text.start(xml);
                } else if (is_main(xml, "row")) {
                    const QStringRef r = xml.attributes().value(QLatin1String("r"));
                    bool ok = true;
                    const int number = r.isEmpty() ? row + 2 : r.toInt(&ok);
                    if (!ok || number < 1 || number > max_rows || number - 1 < row) {
                        *error = QStringLiteral("工作表的行号“%1”无效").arg(r.toString());
                        return false;
                    }
                    row = number - 1;
                    column = -1;
                } else if (is_main(xml, "c")) {
                    if (row < 0) {
                        *error = QStringLiteral("工作表的单元格不在行内");
                        return false;
                    }
                    const QXmlStreamAttributes attrs = xml.attributes();
                    const QStringRef ref = attrs.value(QLatin1String("r"));
                    const int at = ref.isEmpty() ? column + 1 : column_of(ref);
                    if (at < 0 || at >= max_columns || (!ref.isEmpty() && row_of(ref) != row + 1)) {
                        *error = QStringLiteral("工作表第 %1 行的单元格引用“%2”无效")
                                     .arg(row + 1)
                                     .arg(ref.toString());
                        return false;
                    }
                    column = at;
                    in_cell = column == 0;
                    if (in_cell) {
                        cell = RawCell();
                        cell.row = row;
                        cell.style = attrs.value(QLatin1String("s")).toInt();
                        const QStringRef t = attrs.value(QLatin1String("t"));
                        if (t == QLatin1String("s"))
                            cell.type = RawCell::Type::SharedString;
                        else if (t == QLatin1String("str") || t == QLatin1String("inlineStr"))
                            cell.type = RawCell::Type::Text;
                        else if (t == QLatin1String("b"))
                            cell.type = RawCell::Type::Boolean;
                        else if (t == QLatin1String("e"))
                            cell.type = RawCell::Type::Error;
                        else if (t == QLatin1String("d"))
                            cell.type = RawCell::Type::IsoDate;
                    }
                } else if (in_cell && is_main(xml, "v")) {
                    in_value = true;
                    cell.value.clear();
                    cell.has_value = true;
                } else if (in_cell && is_main(xml, "is")) {
                    in_inline = true;
                    inline_text.take();
                }
            } else if (xml.isEndElement()) {
                if (in_inline) {
                    if (is_main(xml, "is")) {
                        in_inline = false;
                        if (inline_text.too_long()) {
                            *error = too_long_text(row, inline_text.length());
                            return false;
                        }
                        if (cell.type == RawCell::Type::Text) {
                            cell.value = inline_text.take();
                            cell.has_value = true;
                        }
                    } else {
                        inline_text.end(xml);
                    }
                } else if (is_main(xml, "v")) {
                    in_value = false;
                } else if (is_main(xml, "c") && in_cell) {
                    in_cell = false;
                    if (cell.has_value)
                        scan->first_column.push_back(cell);
                }
            } else if (xml.isCharacters()) {
                if (in_inline) {
                    inline_text.characters(xml);
                } else if (in_value) {
                    if (cell.value.size() + xml.text().size() > max_text_length) {
                        *error = too_long_text(row, cell.value.size() + xml.text().size());
                        return false;
                    }
                    cell.value += xml.text();
                }
            }
            return true;
        },
        error);
}

// The shared strings whose indices are in `wanted` (index -> the first row
// that uses it, for messages), each held once however many rows use it.
PartResult read_shared_strings(zip *archive, const QString &part, qint64 max_size,
                               const QHash<int, int> &wanted, QHash<int, QString> *strings,
                               QString *error)
{
    int index = -1;
    bool in_item = false;
    StringItemText item;
    return parse_part(
        archive, part, max_size,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                if (is_main(xml, "si")) {
                    ++index;
                    in_item = wanted.contains(index);
                    item.take();
                } else if (in_item) {
                    item.start(xml);
                }
            } else if (xml.isEndElement()) {
                if (is_main(xml, "si")) {
                    if (in_item && item.too_long()) {
                        *error = too_long_text(wanted.value(index), item.length());
                        return false;
                    }
                    if (in_item)
                        strings->insert(index, item.take());
                    in_item = false;
                } else if (in_item) {
                    item.end(xml);
                }
            } else if (xml.isCharacters() && in_item) {
                item.characters(xml);
            }
            return true;
        },
        error);
}

// Which of the cell styles in `wanted` show dates; the workbook's 1904 flag
// comes from workbook.xml.
PartResult read_date_styles(zip *archive, const QString &part, const QSet<int> &wanted,
                            QSet<int> *date_styles, QString *error)
{
    // A style leads to its format in two steps: the cell's style number is a position in
    // xf_formats, which gives a format id, and the id gives either a code in custom_formats or a
    // built-in format. The lookup waits until the whole part is read, so the order of the two
    // lists in the file does not matter.
    QHash<int, QString> custom_formats;
    QVector<int> xf_formats;
    bool in_cell_xfs = false;
    const PartResult result = parse_part(
        archive, part, max_small_part * 4,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                const QXmlStreamAttributes attrs = xml.attributes();
                if (is_main(xml, "numFmt")) {
                    custom_formats.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                                          attrs.value(QLatin1String("formatCode")).toString());
                } else if (is_main(xml, "cellXfs")) {
                    // Other lists in this part hold <xf> elements too. Taking those in would shift
                    // the positions that the cells' style numbers refer to.
                    in_cell_xfs = true;
                } else if (in_cell_xfs && is_main(xml, "xf")) {
                    xf_formats.append(attrs.value(QLatin1String("numFmtId")).toInt());
                }
            } else if (xml.isEndElement() && is_main(xml, "cellXfs")) {
                in_cell_xfs = false;
            }
            return true;
        },
        error);
    for (const int style : wanted) {
        // A style number outside the list is treated as not a date. With a missing styles part the
        // list is empty and this holds for all of them, so numbers stay numbers.
        if (style < 0 || style >= xf_formats.size())
            continue;
        const int id = xf_formats.at(style);
        // A code given in the workbook goes before the built-in meaning of the same id.
        if (custom_formats.contains(id) ? is_date_format_code(custom_formats.value(id))
                                        : is_builtin_date_format(id))
            date_styles->insert(style);
    }
    return result;
}

bool entry_exists(zip *archive, const char *name)
{
    std::unique_ptr<zip_entry::EntryDevice> device;
    return zip_entry::open(archive, name, 1, &device) != zip_entry::OpenResult::Missing;
}

// What a zip archive without a workbook is, as the user would call it.
QString zip_kind(zip *archive)
{
    if (entry_exists(archive, "word/document.xml"))
        return QStringLiteral("是 Word 文档（.docx），不是 Excel 工作簿");
    if (entry_exists(archive, "ppt/presentation.xml"))
        return QStringLiteral("是 PowerPoint 演示文稿（.pptx），不是 Excel 工作簿");
    if (entry_exists(archive, "xl/workbook.bin"))
        return QStringLiteral(
            "是 Excel 二进制工作簿（.xlsb），无法读取；请在 Excel 中另存为 .xlsx 或 .xls 后再试");
    if (entry_exists(archive, "content.xml") && entry_exists(archive, "mimetype"))
        return QStringLiteral("是 OpenDocument 文件（如 .ods、.odt），不是 Excel 工作簿；"
                              "电子表格请另存为 .xlsx 或 .xls 后再试");
    return QStringLiteral("是 zip 压缩包，其中没有 Excel 工作簿");
}

// `*not_a_workbook` is set when the archive holds no workbook at all, and
// `error` then says what it is.
bool read_from_zip(zip *archive, QVector<WordCell> *cells, QString *error, qint64 max_part_size,
                   bool *not_a_workbook)
{
    *not_a_workbook = false;
    QVector<Relationship> package_rels;
    if (read_relationships(archive, QString(), &package_rels, error) == PartResult::Failed)
        return false;
    QString workbook_part = find_relationship(package_rels, "/officeDocument");
    if (workbook_part.isEmpty())
        workbook_part = QStringLiteral("xl/workbook.xml");

    QString first_sheet_id;
    bool date1904 = false;
    bool in_sheets = false;
    bool seen_root = false;
    bool other_document = false; // the main part is no workbook
    const PartResult workbook = parse_part(
        archive, workbook_part, max_small_part,
        [&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                if (!seen_root) {
                    seen_root = true;
                    if (!is_main(xml, "workbook")) {
                        other_document = true;
                        return false;
                    }
                }
                if (is_main(xml, "workbookPr")) {
                    const QStringRef flag = xml.attributes().value(QLatin1String("date1904"));
                    date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
                } else if (is_main(xml, "sheets")) {
                    in_sheets = true;
                } else if (in_sheets && is_main(xml, "sheet") && first_sheet_id.isNull()) {
                    const QXmlStreamAttributes attrs = xml.attributes();
                    first_sheet_id = attrs.value(rel_ns, QLatin1String("id")).toString();
                    if (first_sheet_id.isEmpty())
                        first_sheet_id = attrs.value(rel_strict_ns, QLatin1String("id")).toString();
                    if (first_sheet_id.isNull())
                        first_sheet_id = QLatin1String("");
                }
            } else if (xml.isEndElement() && is_main(xml, "sheets")) {
                in_sheets = false;
            }
            return true;
        },
        error);
    if (workbook == PartResult::Missing || other_document) {
        *not_a_workbook = true;
        *error = zip_kind(archive);
        return false;
    }
    if (workbook != PartResult::Ok)
        return false;
    if (first_sheet_id.isNull()) {
        *error = QStringLiteral("工作簿没有工作表");
        return false;
    }

    QVector<Relationship> workbook_rels;
    if (read_relationships(archive, workbook_part, &workbook_rels, error) == PartResult::Failed)
        return false;
    QString sheet_part;
    for (const Relationship &rel : workbook_rels) {
        if (rel.id == first_sheet_id)
            sheet_part = rel.target;
    }
    if (sheet_part.isEmpty()) {
        *error = QStringLiteral("找不到工作簿的第一个工作表");
        return false;
    }

    SheetScan scan;
    const PartResult sheet = scan_sheet(archive, sheet_part, max_part_size, &scan, error);
    if (sheet == PartResult::Missing)
        *error = QStringLiteral("工作簿中缺少第一个工作表“%1”").arg(sheet_part);
    if (sheet != PartResult::Ok)
        return false;

    QHash<int, int> wanted_strings;
    QSet<int> number_styles;
    for (const RawCell &raw : scan.first_column) {
        if (raw.type == RawCell::Type::SharedString) {
            bool ok = false;
            const int index = raw.value.trimmed().toInt(&ok);
            if (!ok || index < 0) {
                *error = QStringLiteral("第 %1 行第一列的共享字符串编号“%2”无效")
                             .arg(raw.row + 1)
                             .arg(raw.value);
                return false;
            }
            if (!wanted_strings.contains(index))
                wanted_strings.insert(index, raw.row);
        } else if (raw.type == RawCell::Type::Number) {
            number_styles.insert(raw.style);
        }
    }

    QHash<int, QString> strings;
    if (!wanted_strings.isEmpty()) {
        const QString part = find_relationship(workbook_rels, "/sharedStrings");
        const PartResult read = part.isEmpty()
                                    ? PartResult::Missing
                                    : read_shared_strings(archive, part, max_part_size,
                                                          wanted_strings, &strings, error);
        if (read == PartResult::Missing)
            *error = QStringLiteral("工作簿缺少共享字符串表");
        if (read != PartResult::Ok)
            return false;
    }
    QSet<int> date_styles;
    if (!number_styles.isEmpty()) {
        const QString part = find_relationship(workbook_rels, "/styles");
        if (!part.isEmpty() && read_date_styles(archive, part, number_styles, &date_styles,
                                                error) == PartResult::Failed)
            return false;
    }

    int rows = 0;
    for (const RawCell &raw : scan.first_column)
        rows = std::max(rows, raw.row + 1);
    cells->fill(WordCell(), rows);
    for (const RawCell &raw : scan.first_column) {
        WordCell &cell = (*cells)[raw.row];
        switch (raw.type) {
        case RawCell::Type::SharedString: {
            const int index = raw.value.trimmed().toInt();
            if (!strings.contains(index)) {
                *error = QStringLiteral("第 %1 行第一列引用了不存在的共享字符串 %2")
                             .arg(raw.row + 1)
                             .arg(index);
                cells->clear();
                return false;
            }
            cell = {WordCell::Kind::Text, strings.value(index)}; // shared, not copied
            break;
        }
        case RawCell::Type::Text:
            cell = {WordCell::Kind::Text, raw.value};
            break;
        case RawCell::Type::Boolean:
            cell = {WordCell::Kind::Boolean, raw.value.trimmed() == QLatin1String("1") ||
                                                     raw.value.trimmed() == QLatin1String("true")
                                                 ? QStringLiteral("TRUE")
                                                 : QStringLiteral("FALSE")};
            break;
        case RawCell::Type::Error:
            cell = {WordCell::Kind::Error, raw.value};
            break;
        case RawCell::Type::IsoDate:
            cell = {WordCell::Kind::Date,
                    raw.value.trimmed().replace(QLatin1Char('T'), QLatin1Char(' '))};
            break;
        case RawCell::Type::Number: {
            if (raw.value.trimmed().isEmpty())
                break; // a styled cell without a value
            bool ok = false;
            const double value = raw.value.trimmed().toDouble(&ok);
            if (!ok)
                cell = {WordCell::Kind::Number, raw.value};
            else if (date_styles.contains(raw.style))
                cell = {WordCell::Kind::Date, serial_date_text(value, date1904)};
            else
                cell = {WordCell::Kind::Number, number_text(value)};
            break;
        }
        }
    }
    end_at_last_value(cells);
    return true;
}

} // namespace

bool read_xlsx_file(const QString &path, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size)
{
    cells->clear();
    error->clear();
    if (!zip_entry::load_module(error)) {
        *error = QStringLiteral("无法读取 .xlsx 工作簿“%1”：%2").arg(path, *error);
        return false;
    }
    const zip_entry::Archive archive = zip_entry::open_file(path);
    if (!archive) {
        *error = QStringLiteral("无法作为 .xlsx 工作簿打开“%1”").arg(path);
        return false;
    }
    bool not_a_workbook = false;
    if (!read_from_zip(archive.get(), cells, error, max_part_size, &not_a_workbook)) {
        cells->clear();
        *error = not_a_workbook ? QStringLiteral("“%1”%2").arg(path, *error)
                                : QStringLiteral("无法读取 .xlsx 工作簿“%1”：%2").arg(path, *error);
        return false;
    }
    return true;
}

bool read_xlsx_data(const QByteArray &data, QVector<WordCell> *cells, QString *error,
                    qint64 max_part_size)
{
    cells->clear();
    error->clear();
    zip_entry::DataOpen opened = zip_entry::DataOpen::Ok;
    const zip_entry::Archive archive = zip_entry::open_data(data, &opened);
    if (!archive) {
        if (opened == zip_entry::DataOpen::NoModule)
            zip_entry::load_module(error);
        else if (opened == zip_entry::DataOpen::OutOfMemory)
            *error = QStringLiteral("内存不足");
        else
            *error = QStringLiteral("不是 .xlsx 工作簿");
        return false;
    }
    bool not_a_workbook = false;
    if (!read_from_zip(archive.get(), cells, error, max_part_size, &not_a_workbook)) {
        cells->clear();
        return false;
    }
    return true;
}

} // namespace word_column
