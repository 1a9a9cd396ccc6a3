// libFuzzer target for the .xls word-column reader (FreeXL plus the pass
// over the first sheet's records). Not part of the CTest suite. FreeXL reads
// from a path, so every input goes through one temporary file. The record
// pass reads the compound file through the module lexmora_ole, which is
// looked for beside the fuzzer. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -shared -fsanitize=address,undefined -Isrc \
//       src/formats/ole_module.cpp $(pkg-config --cflags --libs Qt5Core libgsf-1) \
//       -o /tmp/lexmora_ole.so
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       -DLEXMORA_OLE_MODULE_FILE='"lexmora_ole.so"' \
//       tests/fuzz/fuzz_word_column_xls.cpp src/formats/word_column.cpp \
//       src/formats/xls_word_column.cpp src/formats/xlsx_word_column.cpp \
//       src/formats/zip_entry.cpp \
//       src/common/module_loader.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip freexl) \
//       -o /tmp/fuzz_word_column_xls
//   mkdir -p /tmp/xls-corpus && /usr/bin/python3 \
//       tests/fixtures/workbooks/make_workbooks.py /tmp/xls-corpus
//   /tmp/fuzz_word_column_xls -max_len=65536 /tmp/xls-corpus
//
// Findings inside FreeXL itself belong upstream; the record pass is ours.
// FreeXL 1.0.6 (Debian 12) trips AddressSanitizer in its code-page
// conversion on some damaged workbooks within a minute; run with
// -fork=1 -ignore_crashes=1 to keep looking at the record pass.

#include "formats/word_column.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("input.xls"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    QVector<WordCell> cells;
    QString error;
    if (read_word_column(path, &cells, &error)) {
        volatile int total = 0;
        for (const WordCell &cell : cells)
            total += cell.text.size() + int(cell.kind);
        (void)total;
    }
    return 0;
}
