// libFuzzer target for the .xlsx word-column reader. Not part of the CTest
// suite. libzip comes in through the zip module, built beside the fuzzer.
// Build and run from the repository root:
//
//   mkdir -p /tmp/fuzz-wc
//   clang++ -std=c++17 -g -O1 -fPIC -shared -fsanitize=address,undefined -Isrc \
//       src/formats/zip_module.cpp $(pkg-config --cflags --libs Qt5Core libzip) \
//       -o /tmp/fuzz-wc/lexmora_zip.so
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       -DLEXMORA_ZIP_MODULE_FILE='"lexmora_zip.so"' \
//       tests/fuzz/fuzz_word_column_xlsx.cpp src/formats/word_column.cpp \
//       src/formats/xls_word_column.cpp src/formats/compound_file_reader.cpp \
//       src/formats/xlsx_word_column.cpp src/formats/zip_entry.cpp \
//       src/common/module_loader.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip) -o /tmp/fuzz-wc/fuzz_word_column_xlsx
//   mkdir -p /tmp/xlsx-corpus && /usr/bin/python3 \
//       tests/fixtures/workbooks/make_workbooks.py /tmp/xlsx-corpus
//   /tmp/fuzz-wc/fuzz_word_column_xlsx -max_len=65536 /tmp/xlsx-corpus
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
