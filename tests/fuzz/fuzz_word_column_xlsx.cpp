// libFuzzer target for the .xlsx word-column reader. Not part of the CTest
// suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       -DLEXMORA_OLE_MODULE_FILE='"lexmora_ole.so"' \
//       tests/fuzz/fuzz_word_column_xlsx.cpp src/formats/word_column.cpp \
//       src/formats/xls_word_column.cpp src/formats/xlsx_word_column.cpp \
//       src/formats/zip_entry.cpp \
//       src/common/module_loader.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip freexl) \
//       -o /tmp/fuzz_word_column_xlsx
//   mkdir -p /tmp/xlsx-corpus && /usr/bin/python3 \
//       tests/fixtures/workbooks/make_workbooks.py /tmp/xlsx-corpus
//   /tmp/fuzz_word_column_xlsx -max_len=65536 /tmp/xlsx-corpus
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
