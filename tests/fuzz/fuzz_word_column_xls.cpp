// libFuzzer target for the .xls word-column reader: our compound-file
// reader and the pass over the BIFF8 records (globals, the first sheet's
// column 0, the shared strings it uses). The .xlsx side is linked too
// (word_column.cpp chooses between them), with the zip module built beside
// the target by the fuzz build (tests/fuzz/CMakeLists.txt).

#include "formats/word_column.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QVector<WordCell> cells;
    QString error;
    if (word_column::read_xls_data(bytes, QStringLiteral("input.xls"), &cells, &error)) {
        volatile int total = 0;
        for (const WordCell &cell : cells)
            total += cell.text.size() + int(cell.kind);
        (void)total;
    }
    return 0;
}
