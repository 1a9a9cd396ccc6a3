// libFuzzer target for the .xlsx writer given odd texts: lone surrogates,
// NULs, control characters, "_x" escapes, texts past the cell limit, cells
// outside the sheet and written twice, all taken from the input. Every part
// of the package must be well-formed XML, and every cell must name a shared
// string that is there. The package is written through the zip module, built
// beside the target by the fuzz build (tests/fuzz/CMakeLists.txt).

#include "formats/xlsx_writer.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads the input as a little program: each step takes a control byte and
// then what it needs, a string of UTF-16 units whose length comes from the
// input.
class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }
    int position(int limit)
    {
        // Now and then just outside the sheet, on either side.
        const int v = int(u16()) | (int(byte()) << 16);
        return v % (limit + 2) - 1;
    }
    QString text()
    {
        int length = u16();
        if (length & 0x8000)
            length = (length & 0x7FFF) + xlsx_writer::kMaxCellText - 64; // near the cell limit
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i)
            s.append(QChar(done() ? ushort(i % 2 ? '_' : 0xD800) : u16()));
        return s;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

xlsx_writer::Font font(std::uint8_t b)
{
    return {bool(b & 1), b & 2 ? 0xFFFF0000u : b & 4 ? 0xFF0000FFu : 0u};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    xlsx_writer::Workbook book(in.text().left(31));
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const std::uint8_t op = in.byte();
        switch (op % 3) {
        case 0:
            book.set_column_width(in.byte(), in.byte(), in.byte() / 4.0);
            break;
        case 1: {
            const int row = in.position(xlsx_writer::kMaxRows);
            const int column = in.position(xlsx_writer::kMaxColumns);
            book.write_text(row, column, in.text(), font(op >> 2));
            break;
        }
        default: {
            const int row = in.position(xlsx_writer::kMaxRows);
            const int column = in.position(xlsx_writer::kMaxColumns);
            QVector<xlsx_writer::Run> runs;
            for (int n = in.byte() % 4; n >= 0; --n)
                runs.append({in.text(), font(in.byte())});
            book.write_rich_text(row, column, runs);
            break;
        }
        }
    }

    int strings = -1;
    for (const zip_writer::Entry &part : book.parts()) {
        QXmlStreamReader xml(part.bytes);
        bool in_value = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sst"))
                strings = xml.attributes().value(QLatin1String("uniqueCount")).toInt();
            if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                in_value = true;
            if (in_value && xml.isCharacters()) {
                const int index = xml.text().toInt();
                if (strings < 0 || index < 0 || index >= strings)
                    std::abort(); // a cell names a string that is not there
                in_value = false;
            }
        }
        if (xml.hasError())
            std::abort(); // not well-formed XML
    }
    return 0;
}
