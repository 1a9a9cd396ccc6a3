// libFuzzer target for the .xls writer given odd strings: lone surrogates,
// NULs, control characters, texts at and past the cell limit, odd sheet names
// and cell positions, all taken from the input. The workbook is built in
// memory (BIFF8 stream and compound file); it must either be refused with a
// reason or come out whole. Built and run by the fuzz build
// (tests/fuzz/CMakeLists.txt).

#include "formats/compound_file_writer.h"
#include "formats/xls_fast_copy.h"
#include "formats/xls_writer.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads the input as a little program: each step takes a control byte and
// then a string of UTF-16 units whose length comes from the input.
class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }
    QString text()
    {
        int length = u16();
        if (length & 0x8000)
            length = (length & 0x7FFF) + 32767 - 64; // near the cell limit
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i)
            s.append(QChar(done() ? ushort(0xD800 + i % 3) : u16()));
        return s;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    XlsWorkbook wb;
    XlsSheet *const first = &wb.add_sheet(QStringLiteral("词频统计"));
    XlsSheet *sheet = first;
    QString last;
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const std::uint8_t op = in.byte();
        switch (op % 6) {
        case 0:
            sheet = &wb.add_sheet(in.text().left(40));
            break;
        case 1:
            sheet->set_column_width(in.byte() % 260, in.u16() * (op & 0x80 ? 2 : 1));
            break;
        case 2:
            sheet->write_text_fitted(in.u16() % 70000, in.byte(), in.text(),
                                     XlsFormat{bool(op & 0x40), int(in.byte() % 70) - 1});
            break;
        case 3: {
            // A hint at any cell of the first sheet, right or wrong, for a
            // new text or for the last one written (the same data).
            const int row = in.u16() % 70000, column = in.byte();
            const int seen_row = in.u16() % 70000, seen_column = in.byte();
            XlsFastCopy::write_text_seen(*sheet, row, column, op & 0x20 ? last : in.text(), *first,
                                         seen_row, seen_column);
            break;
        }
        default: {
            const int row = in.u16() % 70000, column = in.byte();
            last = in.text();
            sheet->write_text(row, column, last);
            break;
        }
        }
    }
    QString error;
    const QByteArray stream = wb.workbook_stream(&error);
    if (stream.isEmpty()) {
        if (error.isEmpty())
            std::abort(); // refused without a reason
        return 0;
    }
    const QByteArray file =
        compound_file_with_stream(QStringLiteral("Workbook"), stream, QByteArray(16, '\0'), &error);
    if (file.isEmpty() || file.size() < stream.size())
        std::abort();
    return 0;
}
