// libFuzzer target for the .xlsx word-column reader. libzip comes in
// through the zip module, built beside the target by the fuzz build
// (tests/fuzz/CMakeLists.txt).
//
// Inputs are whole archives; the small part limit keeps each run fast while
// still reaching the cut-off path.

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
    if (word_column::read_xlsx_data(bytes, &cells, &error, 1024 * 1024)) {
        volatile int total = 0;
        for (const WordCell &cell : cells)
            total += cell.text.size() + int(cell.kind);
        (void)total;
    }
    return 0;
}
