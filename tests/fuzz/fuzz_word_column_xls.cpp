// libFuzzer target for the .xls word-column reader: our compound-file
// reader and the pass over the BIFF8 records (globals, the first sheet's
// column 0, the shared strings it uses). Not part of the CTest suite. The
// .xlsx side is linked too (word_column.cpp chooses between them), so the
// zip module is built beside the fuzzer. Build and run from the repository
// root:
//
//   mkdir -p /tmp/fuzz-wc
//   clang++ -std=c++17 -g -O1 -fPIC -shared -fsanitize=address,undefined -Isrc \
//       src/formats/zip_module.cpp $(pkg-config --cflags --libs Qt5Core libzip) \
//       -o /tmp/fuzz-wc/lexmora_zip.so
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       -DLEXMORA_ZIP_MODULE_FILE='"lexmora_zip.so"' \
//       tests/fuzz/fuzz_word_column_xls.cpp src/formats/word_column.cpp \
//       src/formats/xls_word_column.cpp src/formats/compound_file_reader.cpp \
//       src/formats/xlsx_word_column.cpp src/formats/zip_entry.cpp \
//       src/common/module_loader.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip) -o /tmp/fuzz-wc/fuzz_word_column_xls
//   mkdir -p /tmp/xls-corpus && /usr/bin/python3 \
//       tests/fixtures/workbooks/make_workbooks.py /tmp/xls-corpus
//   /tmp/fuzz-wc/fuzz_word_column_xls -max_len=65536 /tmp/xls-corpus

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
