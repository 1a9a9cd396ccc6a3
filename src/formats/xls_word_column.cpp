// The word column of a BIFF8 .xls workbook, read from the records of its
// Workbook stream, which our own compound-file reader takes out of the file.
// The globals give the first worksheet's place, the cell formats (to tell
// dates from numbers) and where the shared strings stand; the worksheet's
// records give the cells of column 0; then only the shared strings that
// column uses are decoded, each once, so rows that repeat a string share it.
// Nothing is sized by what the records claim (DIMENSIONS, string counts):
// every length is checked against the bytes that are there.

#include "formats/compound_file_reader.h"
#include "formats/word_column_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

namespace word_column {

namespace {

namespace record_type {
constexpr quint16 formula = 0x0006;
constexpr quint16 eof = 0x000A;
constexpr quint16 datemode = 0x0022;
constexpr quint16 filepass = 0x002F;
constexpr quint16 continue_ = 0x003C;
constexpr quint16 boundsheet = 0x0085;
constexpr quint16 mulrk = 0x00BD;
constexpr quint16 rstring = 0x00D6;
constexpr quint16 xf = 0x00E0;
constexpr quint16 sst = 0x00FC;
constexpr quint16 labelsst = 0x00FD;
constexpr quint16 number = 0x0203;
constexpr quint16 label = 0x0204;
constexpr quint16 boolerr = 0x0205;
constexpr quint16 string = 0x0207;
constexpr quint16 shared_formula = 0x04BC;
constexpr quint16 array = 0x0221;
constexpr quint16 table = 0x0236;
constexpr quint16 rk = 0x027E;
constexpr quint16 format = 0x041E;
constexpr quint16 bof = 0x0809;
} // namespace record_type

quint16 u16(const QByteArray &data, qint64 at)
{
    return quint16(quint8(data[int(at)]) | (quint8(data[int(at + 1)]) << 8));
}

quint32 u32(const QByteArray &data, qint64 at)
{
    return quint32(u16(data, at)) | (quint32(u16(data, at + 2)) << 16);
}

double f64(const QByteArray &data, qint64 at)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | quint8(data[int(at + i)]);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double rk_value(quint32 rk)
{
    double value = 0;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

struct Record
{
    quint16 type = 0;
    qint64 body = 0; // offset of the body in the stream
    int size = 0;
};

// Walks the records of a BIFF8 stream, refusing any that run past its end.
class RecordReader
{
public:
    RecordReader(const QByteArray &stream, qint64 offset) : m_stream(stream), m_next(offset) {}

    bool next(Record *record)
    {
        if (m_next < 0 || m_next + 4 > m_stream.size())
            return false;
        record->type = u16(m_stream, m_next);
        record->size = u16(m_stream, m_next + 2);
        record->body = m_next + 4;
        if (record->body + record->size > m_stream.size())
            return false;
        m_next = record->body + record->size;
        return true;
    }

    // The record after the last one returned, without moving past it.
    bool peek(Record *record) const
    {
        RecordReader copy = *this;
        return copy.next(record);
    }

private:
    const QByteArray &m_stream;
    qint64 m_next;
};

// The body of a record and of the CONTINUE records after it, read as one
// run of bytes. Characters of a string that cross into a CONTINUE record go
// on after a new flag byte there that says whether they are one byte or two.
class ContinuedBody
{
public:
    ContinuedBody(const QByteArray &stream, RecordReader &reader, const Record &first, qint64 at)
        : m_stream(stream), m_reader(reader), m_at(at), m_end(first.body + first.size)
    {
    }

    bool u8(quint8 *value)
    {
        if (!ready())
            return false;
        *value = quint8(m_stream[int(m_at++)]);
        return true;
    }
    bool u16(quint16 *value)
    {
        quint8 low = 0;
        quint8 high = 0;
        if (!u8(&low) || !u8(&high))
            return false;
        *value = quint16(low | (high << 8));
        return true;
    }
    bool u32(quint32 *value)
    {
        quint16 low = 0;
        quint16 high = 0;
        if (!u16(&low) || !u16(&high))
            return false;
        *value = quint32(low) | (quint32(high) << 16);
        return true;
    }
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (!ready())
                return false;
            const qint64 step = std::min(count, m_end - m_at);
            m_at += step;
            count -= step;
        }
        return true;
    }
    // `count` characters, the first ones `wide` or not; into `out` unless
    // it is null.
    bool chars(int count, bool wide, QString *out)
    {
        if (out) {
            out->clear();
            out->reserve(count);
        }
        int got = 0;
        while (got < count) {
            if (m_at >= m_end) {
                if (!next_continue() || m_at >= m_end)
                    return false;
                wide = (quint8(m_stream[int(m_at++)]) & 0x01) != 0;
                continue;
            }
            const int available = int(wide ? (m_end - m_at) / 2 : m_end - m_at);
            if (available == 0)
                return false; // half a character before the record's end
            const int take = std::min(count - got, available);
            if (out) {
                const char *p = m_stream.constData() + m_at;
                if (wide) {
                    for (int i = 0; i < take; ++i)
                        out->append(QChar(ushort(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8))));
                } else {
                    out->append(QString::fromLatin1(p, take));
                }
            }
            m_at += wide ? 2 * take : take;
            got += take;
        }
        return true;
    }
    // A string: a two-byte character count, a flag byte, then the
    // characters. One longer than max_text_length is not read: `*too_long`
    // gets its length.
    bool string(QString *out, qint64 *too_long)
    {
        quint16 count = 0;
        quint8 flags = 0;
        if (!u16(&count) || !u8(&flags))
            return false;
        if (count > max_text_length && too_long) {
            *too_long = count;
            return true;
        }
        return chars(count, (flags & 0x01) != 0, out);
    }

private:
    bool ready()
    {
        while (m_at >= m_end) {
            if (!next_continue())
                return false;
        }
        return true;
    }
    bool next_continue()
    {
        Record next;
        if (!m_reader.peek(&next) || next.type != record_type::continue_)
            return false;
        m_reader.next(&next);
        m_at = next.body;
        m_end = next.body + next.size;
        return true;
    }

    const QByteArray &m_stream;
    RecordReader &m_reader;
    qint64 m_at;
    qint64 m_end;
};

const char *error_code_text(quint8 code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#ERROR!";
    }
}

WordCell boolean_cell(quint8 value)
{
    return {WordCell::Kind::Boolean, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
}

WordCell error_cell(quint8 code)
{
    return {WordCell::Kind::Error, QLatin1String(error_code_text(code))};
}

QString damaged(const QString &detail)
{
    return QStringLiteral("工作簿已损坏（%1）").arg(detail);
}

// What the globals say about the first worksheet and the cells' formats.
struct Globals
{
    qint64 sheet_offset = -1;
    bool date1904 = false;
    std::vector<quint16> xf_formats;  // number format of each cell format
    QHash<int, QString> format_codes; // the workbook's own number formats
    qint64 sst_offset = -1;           // of the SST record's header
};

bool read_globals(const QByteArray &stream, Globals *globals, QString *error)
{
    RecordReader reader(stream, 0);
    Record record;
    if (!reader.next(&record) || record.type != record_type::bof || record.size < 4) {
        *error = damaged(QStringLiteral("Workbook 流不以 BOF 记录开头"));
        return false;
    }
    if (u16(stream, record.body) != 0x0600) {
        *error =
            QStringLiteral("只能读取 Excel 97 及以后的 .xls 工作簿（BIFF8），这个工作簿的格式更旧");
        return false;
    }
    while (true) {
        if (!reader.next(&record)) {
            *error = damaged(QStringLiteral("全局记录被截断"));
            return false;
        }
        switch (record.type) {
        case record_type::eof:
            return true;
        case record_type::filepass:
            *error = QStringLiteral(
                "工作簿设有打开密码（已加密），无法读取；请在 Excel 中去掉密码后再试");
            return false;
        case record_type::datemode:
            if (record.size >= 2)
                globals->date1904 = u16(stream, record.body) != 0;
            break;
        case record_type::xf:
            if (record.size >= 4)
                globals->xf_formats.push_back(u16(stream, record.body + 2));
            break;
        case record_type::format:
            if (record.size >= 5) {
                ContinuedBody body(stream, reader, record, record.body + 2);
                QString code;
                if (body.string(&code, nullptr))
                    globals->format_codes.insert(u16(stream, record.body), code);
            }
            break;
        case record_type::sst:
            if (globals->sst_offset < 0)
                globals->sst_offset = record.body - 4;
            break;
        case record_type::boundsheet:
            // The first worksheet; chart and macro sheets hold no cells.
            if (globals->sheet_offset < 0 && record.size >= 8 &&
                quint8(stream[int(record.body + 5)]) == 0)
                globals->sheet_offset = u32(stream, record.body);
            break;
        default:
            break;
        }
    }
}

// A cell of column 0 as its record gives it; a shared string is looked up
// afterwards.
struct RawCell
{
    int row = 0;
    WordCell cell;
    qint64 shared_string = -1;
};

// The smallest body of each cell record that is read; 0 for other records.
int min_cell_size(quint16 type)
{
    switch (type) {
    case record_type::labelsst:
    case record_type::rk:
        return 10;
    case record_type::label:
    case record_type::rstring:
        return 9;
    case record_type::number:
        return 14;
    case record_type::mulrk:
        return 12;
    case record_type::boolerr:
        return 8;
    case record_type::formula:
        return 20;
    default:
        return 0;
    }
}

bool text_cell(ContinuedBody &body, int row, std::vector<RawCell> *cells, QString *error)
{
    QString text;
    qint64 too_long = 0;
    if (!body.string(&text, &too_long)) {
        *error = damaged(QStringLiteral("第 %1 行第一列的文本被截断").arg(row + 1));
        return false;
    }
    if (too_long > 0) {
        *error = too_long_text(row, too_long);
        return false;
    }
    cells->push_back({row, {WordCell::Kind::Text, text}, -1});
    return true;
}

bool read_sheet(const QByteArray &stream, const Globals &globals, std::vector<RawCell> *cells,
                QString *error)
{
    auto number_cell = [&](int xf, double value) -> WordCell {
        const int id =
            xf >= 0 && size_t(xf) < globals.xf_formats.size() ? globals.xf_formats[xf] : 0;
        const auto custom = globals.format_codes.constFind(id);
        const bool date = custom != globals.format_codes.constEnd() ? is_date_format_code(*custom)
                                                                    : is_builtin_date_format(id);
        if (date)
            return {WordCell::Kind::Date, serial_date_text(value, globals.date1904)};
        return {WordCell::Kind::Number, number_text(value)};
    };

    RecordReader reader(stream, globals.sheet_offset);
    Record record;
    if (!reader.next(&record) || record.type != record_type::bof || record.size < 4 ||
        u16(stream, record.body + 2) != 0x0010) {
        *error = damaged(QStringLiteral("第一个工作表的位置无效"));
        return false;
    }
    int depth = 1; // an embedded chart has a BOF and EOF of its own
    while (true) {
        if (!reader.next(&record)) {
            *error = damaged(QStringLiteral("工作表记录被截断"));
            return false;
        }
        if (record.type == record_type::bof) {
            ++depth;
            continue;
        }
        if (record.type == record_type::eof) {
            if (--depth == 0)
                return true;
            continue;
        }
        if (depth != 1)
            continue;
        const int needed = min_cell_size(record.type);
        if (needed == 0)
            continue;
        if (record.size < needed) {
            if (record.size < 4 || u16(stream, record.body + 2) == 0) {
                *error = damaged(QStringLiteral("第一列的单元格记录太短"));
                return false;
            }
            continue;
        }
        const int row = u16(stream, record.body);
        const int column = u16(stream, record.body + 2);
        const int xf = u16(stream, record.body + 4);
        if (record.type == record_type::mulrk) {
            // Several numbers in a row from colFirst on; only the first can be column 0.
            if (column == 0)
                cells->push_back(
                    {row, number_cell(xf, rk_value(u32(stream, record.body + 6))), -1});
            continue;
        }
        if (column != 0)
            continue;
        switch (record.type) {
        case record_type::labelsst:
            cells->push_back(
                {row, {WordCell::Kind::Text, QString()}, qint64(u32(stream, record.body + 6))});
            break;
        case record_type::label:
        case record_type::rstring: {
            ContinuedBody body(stream, reader, record, record.body + 6);
            if (!text_cell(body, row, cells, error))
                return false;
            break;
        }
        case record_type::number:
            cells->push_back({row, number_cell(xf, f64(stream, record.body + 6)), -1});
            break;
        case record_type::rk:
            cells->push_back({row, number_cell(xf, rk_value(u32(stream, record.body + 6))), -1});
            break;
        case record_type::boolerr: {
            const quint8 value = quint8(stream[int(record.body + 6)]);
            cells->push_back(
                {row, stream[int(record.body + 7)] ? error_cell(value) : boolean_cell(value), -1});
            break;
        }
        case record_type::formula: {
            const qint64 result = record.body + 6;
            if (u16(stream, result + 6) != 0xFFFF) {
                cells->push_back(
                    {row, {WordCell::Kind::Number, number_text(f64(stream, result))}, -1});
                break;
            }
            const quint8 value = quint8(stream[int(result + 2)]);
            switch (quint8(stream[int(result)])) {
            case 0: {
                // The text follows in a STRING record (after any shared or
                // array formula record).
                Record next;
                while (reader.peek(&next) &&
                       (next.type == record_type::shared_formula ||
                        next.type == record_type::array || next.type == record_type::table))
                    reader.next(&next);
                if (!reader.peek(&next) || next.type != record_type::string) {
                    *error =
                        damaged(QStringLiteral("第 %1 行第一列公式的文本结果缺失").arg(row + 1));
                    return false;
                }
                reader.next(&next);
                ContinuedBody body(stream, reader, next, next.body);
                if (!text_cell(body, row, cells, error))
                    return false;
                break;
            }
            case 1:
                cells->push_back({row, boolean_cell(value), -1});
                break;
            case 2:
                cells->push_back({row, error_cell(value), -1});
                break;
            case 3:
                cells->push_back({row, {WordCell::Kind::Text, QString()}, -1});
                break;
            default:
                break;
            }
            break;
        }
        default:
            break; // BLANK, MULBLANK: formatting without a value
        }
    }
}

// Decodes the shared strings whose numbers are in `wanted` (number -> row
// of the first cell that uses it, for messages).
bool read_shared_strings(const QByteArray &stream, qint64 offset, const QHash<qint64, int> &wanted,
                         QHash<qint64, QString> *strings, QString *error)
{
    qint64 last = -1;
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        last = std::max(last, it.key());
    RecordReader reader(stream, offset);
    Record record;
    if (offset < 0 || !reader.next(&record)) {
        *error = damaged(QStringLiteral("缺少共享字符串表"));
        return false;
    }
    ContinuedBody body(stream, reader, record, record.body);
    if (!body.skip(8)) {
        *error = damaged(QStringLiteral("共享字符串表被截断"));
        return false;
    }
    for (qint64 index = 0; index <= last; ++index) {
        quint16 count = 0;
        quint8 flags = 0;
        quint16 runs = 0;
        quint32 extra = 0;
        if (!body.u16(&count) || !body.u8(&flags) || ((flags & 0x08) && !body.u16(&runs)) ||
            ((flags & 0x04) && !body.u32(&extra))) {
            qint64 missing = last;
            for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                if (it.key() >= index)
                    missing = std::min(missing, it.key());
            }
            *error = damaged(QStringLiteral("第 %1 行第一列引用的共享字符串 %2 不存在")
                                 .arg(wanted.value(missing) + 1)
                                 .arg(missing));
            return false;
        }
        const auto use = wanted.constFind(index);
        QString text;
        if (use != wanted.constEnd() && count > max_text_length) {
            *error = too_long_text(*use, count);
            return false;
        }
        if (!body.chars(count, (flags & 0x01) != 0, use != wanted.constEnd() ? &text : nullptr) ||
            !body.skip(qint64(runs) * 4) || !body.skip(extra)) {
            *error = damaged(QStringLiteral("共享字符串 %1 被截断").arg(index));
            return false;
        }
        if (use != wanted.constEnd())
            strings->insert(index, text);
    }
    return true;
}

// What a compound file without a BIFF8 Workbook stream is.
QString not_a_workbook(const CompoundFileReader &file)
{
    if (file.has_stream(QStringLiteral("Book")))
        return QStringLiteral("是 Excel 5.0/95 工作簿，只能读取 Excel 97 及以后的 .xls；"
                              "请在 Excel 中另存为 .xls 或 .xlsx 后再试");
    if (file.has_stream(QStringLiteral("WordDocument")))
        return QStringLiteral("是 Word 文档（.doc），不是 Excel 工作簿");
    if (file.has_stream(QStringLiteral("PowerPoint Document")))
        return QStringLiteral("是 PowerPoint 演示文稿（.ppt），不是 Excel 工作簿");
    if (file.has_stream(QStringLiteral("EncryptedPackage")))
        return QStringLiteral("是设有打开密码的 Office 文档（已加密），无法读取；"
                              "请在 Excel 中去掉密码后再试");
    return QStringLiteral("是复合文档，但其中没有 Excel 工作簿（Workbook 流）");
}

bool read_column(const QByteArray &file, QVector<WordCell> *cells, QString *error)
{
    CompoundFileReader container;
    if (!container.open(file, error))
        return false;
    if (!container.has_stream(QStringLiteral("Workbook"))) {
        *error = not_a_workbook(container);
        return false;
    }
    QByteArray stream;
    if (!container.read_stream(QStringLiteral("Workbook"), max_xls_file_size, &stream, error))
        return false;

    Globals globals;
    if (!read_globals(stream, &globals, error))
        return false;
    if (globals.sheet_offset < 0) {
        *error = QStringLiteral("工作簿没有工作表");
        return false;
    }
    std::vector<RawCell> raw;
    if (!read_sheet(stream, globals, &raw, error))
        return false;

    QHash<qint64, int> wanted;
    for (const RawCell &cell : raw) {
        if (cell.shared_string >= 0 && !wanted.contains(cell.shared_string))
            wanted.insert(cell.shared_string, cell.row);
    }
    QHash<qint64, QString> strings;
    if (!wanted.isEmpty() &&
        !read_shared_strings(stream, globals.sst_offset, wanted, &strings, error))
        return false;

    int rows = 0;
    for (const RawCell &cell : raw)
        rows = std::max(rows, cell.row + 1);
    cells->fill(WordCell(), rows);
    for (const RawCell &cell : raw) {
        WordCell &target = (*cells)[cell.row];
        target = cell.cell;
        if (cell.shared_string >= 0)
            target.text = strings.value(cell.shared_string); // shared, not copied
    }
    end_at_last_value(cells);
    return true;
}

} // namespace

bool read_xls_data(const QByteArray &file, const QString &name, QVector<WordCell> *cells,
                   QString *error)
{
    cells->clear();
    if (!read_column(file, cells, error)) {
        cells->clear();
        *error = QStringLiteral("无法读取 .xls 工作簿“%1”：%2").arg(name, *error);
        return false;
    }
    return true;
}

bool read_xls(const QString &path, QVector<WordCell> *cells, QString *error)
{
    cells->clear();
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *error = not_regular_file(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开“%1”：%2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > max_xls_file_size) {
        *error = QStringLiteral("无法读取 .xls 工作簿“%1”：文件有 %2 MB，超过 %3 MB 的上限")
                     .arg(path)
                     .arg(file.size() >> 20)
                     .arg(max_xls_file_size >> 20);
        return false;
    }
    const QByteArray bytes = file.read(max_xls_file_size + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("无法读取“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return read_xls_data(bytes, path, cells, error);
}

} // namespace word_column
