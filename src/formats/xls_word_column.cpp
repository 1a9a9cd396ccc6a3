// The word column of a BIFF8 .xls workbook. FreeXL reads the cells; it gives
// no cell for a formula and reports truth values and error codes as numbers,
// so a short pass over the first sheet's records classifies those cells of
// the column itself. FreeXL lives in the module lexmora_freexl, loaded at the
// first .xls read. The records come out of the compound file through the
// module lexmora_ole (libgsf), loaded the first time a column needs that pass.

#include "formats/word_column_internal.h"

#include "common/module_loader.h"
#include "formats/freexl_module_api.h"
#include "formats/ole_module_api.h"

#include <QFile>
#include <QHash>
#include <cstring>
#include <memory>

namespace word_column {

namespace {

struct FreexlClose
{
    const freexl_module::EntryTable *api;
    void operator()(const void *handle) const { api->close(handle); }
};

module_loader::Module &freexl_module()
{
    static module_loader::Module module(
        QStringLiteral(LEXMORA_FREEXL_MODULE_FILE), QStringLiteral("FreeXL"),
        freexl_module::entry_symbol, freexl_module::entry_table_version,
        int(sizeof(freexl_module::EntryTable)));
    return module;
}

module_loader::Module &ole_module()
{
    static module_loader::Module module(
        QStringLiteral(LEXMORA_OLE_MODULE_FILE), QStringLiteral("复合文档"),
        ole_module::entry_symbol, ole_module::entry_table_version,
        int(sizeof(ole_module::EntryTable)));
    return module;
}

// The workbook stream of an OLE2 file that is larger than this is not read
// for the formula pass; no real word list comes near it.
constexpr qint64 max_stream_size = qint64(512) * 1024 * 1024;

quint16 u16(const QByteArray &data, qint64 at)
{
    return quint16(quint8(data[int(at)]) | (quint8(data[int(at + 1)]) << 8));
}

quint32 u32(const QByteArray &data, qint64 at)
{
    return quint32(u16(data, at)) | (quint32(u16(data, at + 2)) << 16);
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

// A BIFF8 string of `count` characters whose flag byte stands at `at` in
// `record`; characters may go on in CONTINUE records, each starting with a
// new flag byte.
bool read_continued_string(const QByteArray &stream, RecordReader &reader, Record record, qint64 at,
                           int count, QString *out)
{
    out->clear();
    qint64 end = record.body + record.size;
    if (at >= end)
        return false;
    bool wide = (quint8(stream[int(at)]) & 0x01) != 0;
    ++at;
    while (out->size() < count) {
        if (at >= end) {
            Record cont;
            if (!reader.next(&cont) || cont.type != 0x003C || cont.size < 1)
                return false;
            at = cont.body;
            end = cont.body + cont.size;
            wide = (quint8(stream[int(at)]) & 0x01) != 0;
            ++at;
            continue;
        }
        if (wide) {
            if (at + 2 > end)
                return false;
            out->append(QChar(u16(stream, at)));
            at += 2;
        } else {
            out->append(QChar(quint8(stream[int(at)])));
            ++at;
        }
    }
    return true;
}

struct FirstSheet
{
    QString name;
    qint64 offset = -1;
};

FirstSheet first_worksheet(const QByteArray &stream)
{
    RecordReader reader(stream, 0);
    Record record;
    while (reader.next(&record)) {
        if (record.type == 0x000A) // EOF of the globals
            break;
        if (record.type != 0x0085 || record.size < 8)
            continue;
        const quint8 sheet_type = quint8(stream[int(record.body + 5)]);
        if (sheet_type != 0)
            continue;
        FirstSheet sheet;
        sheet.offset = u32(stream, record.body);
        const int count = quint8(stream[int(record.body + 6)]);
        RecordReader none(stream, stream.size());
        if (!read_continued_string(stream, none, record, record.body + 7, count, &sheet.name))
            return {};
        return sheet;
    }
    return {};
}

// Truth values, error codes and formula results in column 0 of the first
// worksheet, by row.
QHash<int, WordCell> special_cells(const QByteArray &stream, const QString &expected_name)
{
    QHash<int, WordCell> cells;
    const FirstSheet sheet = first_worksheet(stream);
    if (sheet.offset < 0 || sheet.name != expected_name)
        return cells;
    RecordReader reader(stream, sheet.offset);
    Record record;
    int depth = 0;
    while (reader.next(&record)) {
        if (record.type == 0x0809) { // BOF, also of an embedded chart
            ++depth;
        } else if (record.type == 0x000A) {
            if (--depth <= 0)
                break;
        } else if (depth == 1 && record.type == 0x0205 && record.size >= 8) { // BOOLERR
            if (u16(stream, record.body + 2) != 0)
                continue;
            const int row = u16(stream, record.body);
            const quint8 value = quint8(stream[int(record.body + 6)]);
            if (stream[int(record.body + 7)] != 0)
                cells.insert(row, {WordCell::Kind::Error, QLatin1String(error_code_text(value))});
            else
                cells.insert(row, {WordCell::Kind::Boolean,
                                   value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
        } else if (depth == 1 && record.type == 0x0006 && record.size >= 20) { // FORMULA
            if (u16(stream, record.body + 2) != 0)
                continue;
            const int row = u16(stream, record.body);
            const qint64 result = record.body + 6;
            if (u16(stream, result + 6) != 0xFFFF) {
                double value = 0;
                const QByteArray bytes = stream.mid(int(result), 8);
                quint64 bits = 0;
                for (int i = 7; i >= 0; --i)
                    bits = (bits << 8) | quint8(bytes[i]);
                std::memcpy(&value, &bits, sizeof value);
                cells.insert(row, {WordCell::Kind::Number, number_text(value)});
                continue;
            }
            const quint8 result_type = quint8(stream[int(result)]);
            const quint8 value = quint8(stream[int(result + 2)]);
            if (result_type == 1) {
                cells.insert(row, {WordCell::Kind::Boolean,
                                   value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")});
            } else if (result_type == 2) {
                cells.insert(row, {WordCell::Kind::Error, QLatin1String(error_code_text(value))});
            } else if (result_type == 3) {
                cells.insert(row, {WordCell::Kind::Text, QString()});
            } else if (result_type == 0) {
                // The text follows in a STRING record (after any shared or
                // array formula record).
                Record next;
                while (reader.peek(&next) &&
                       (next.type == 0x04BC || next.type == 0x0221 || next.type == 0x0236))
                    reader.next(&next);
                if (!reader.peek(&next) || next.type != 0x0207 || next.size < 3)
                    continue;
                reader.next(&next);
                QString text;
                if (read_continued_string(stream, reader, next, next.body + 2,
                                          u16(stream, next.body), &text))
                    cells.insert(row, {WordCell::Kind::Text, text});
            }
        }
    }
    return cells;
}

// The "Workbook" stream of an OLE2 file, or empty.
QByteArray workbook_stream(const ole_module::EntryTable &api, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_stream_size)
        return {};
    return api.read_stream(file.readAll(), "Workbook", max_stream_size);
}

} // namespace

bool read_xls(const QString &path, QVector<WordCell> *cells, QString *error)
{
    cells->clear();
    const auto *freexl = freexl_module().table<freexl_module::EntryTable>(error);
    if (!freexl) {
        *error = QStringLiteral("无法读取 .xls 工作簿“%1”：%2").arg(path, *error);
        return false;
    }
#ifdef Q_OS_WIN
    const QByteArray native = path.toLocal8Bit();
#else
    const QByteArray native = QFile::encodeName(path);
#endif
    const void *raw = nullptr;
    const int opened = freexl->open(native.constData(), &raw);
    std::unique_ptr<const void, FreexlClose> handle(raw, FreexlClose{freexl});
    if (opened != FREEXL_OK) {
        *error = QStringLiteral("无法读取 .xls 工作簿“%1”（FreeXL 错误 %2）").arg(path).arg(opened);
        return false;
    }
    unsigned int sheet_count = 0;
    if (freexl->get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheet_count) != FREEXL_OK ||
        sheet_count == 0 || freexl->select_active_worksheet(raw, 0) != FREEXL_OK) {
        *error = QStringLiteral(".xls 工作簿“%1”没有工作表").arg(path);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl->worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("无法读取“%1”第一个工作表的大小").arg(path);
        return false;
    }
    if (columns == 0)
        rows = 0;

    cells->reserve(int(rows));
    bool needs_record_pass = false;
    for (unsigned int row = 0; row < rows; ++row) {
        FreeXL_CellValue value;
        if (freexl->get_cell_value(raw, row, 0, &value) != FREEXL_OK) {
            *error = QStringLiteral("无法读取“%1”第 %2 行的第一列").arg(path).arg(row + 1);
            cells->clear();
            return false;
        }
        WordCell cell;
        switch (value.type) {
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            cell = {WordCell::Kind::Text, QString::fromUtf8(value.value.text_value)};
            break;
        case FREEXL_CELL_INT:
            // Truth values and error codes come as integers too.
            cell = {WordCell::Kind::Number, QString::number(value.value.int_value)};
            needs_record_pass = true;
            break;
        case FREEXL_CELL_DOUBLE:
            cell = {WordCell::Kind::Number, number_text(value.value.double_value)};
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            cell = {WordCell::Kind::Date, QString::fromUtf8(value.value.text_value)};
            break;
        default:
            // A blank cell, or a formula, which FreeXL leaves out.
            needs_record_pass = true;
            break;
        }
        cells->append(cell);
    }

    if (needs_record_pass) {
        // Without the records a formula would pass for an empty cell and a
        // truth value for a number: no column rather than a wrong one.
        const auto *api = ole_module().table<ole_module::EntryTable>(error);
        if (!api) {
            cells->clear();
            return false;
        }
        const char *name = nullptr;
        if (freexl->get_worksheet_name(raw, 0, &name) == FREEXL_OK && name) {
            const QHash<int, WordCell> special =
                special_cells(workbook_stream(*api, path), QString::fromUtf8(name));
            for (auto it = special.begin(); it != special.end(); ++it) {
                if (it.key() < cells->size())
                    (*cells)[it.key()] = it.value();
            }
        }
    }
    return true;
}

QString freexl_module_file_name()
{
    return freexl_module().file_name();
}

bool load_freexl_module(QString *error)
{
    return freexl_module().table<freexl_module::EntryTable>(error) != nullptr;
}

void set_freexl_module_folder_for_tests(const QString &folder)
{
    freexl_module().set_folder_for_tests(folder);
}

QString ole_module_file_name()
{
    return ole_module().file_name();
}

bool load_ole_module(QString *error)
{
    return ole_module().table<ole_module::EntryTable>(error) != nullptr;
}

void set_ole_module_folder_for_tests(const QString &folder)
{
    ole_module().set_folder_for_tests(folder);
}

} // namespace word_column
