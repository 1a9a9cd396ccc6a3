// libFuzzer target for the PDF text reader (poppler-cpp). Not part of the
// CTest suite. The PDF module's code is built into the target and called
// through its entry table, as pdf_text does once the module is loaded.
// Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_pdf_text.cpp src/formats/pdf_module.cpp \
//       $(pkg-config --cflags --libs Qt5Core poppler-cpp) -o /tmp/fuzz_pdf_text
//   mkdir -p /tmp/pdf-corpus && /usr/bin/python3 \
//       tests/fixtures/documents/make_documents.py /tmp/pdf-corpus
//   /tmp/fuzz_pdf_text -max_len=65536 -rss_limit_mb=4096 /tmp/pdf-corpus
//
// poppler itself is not built with the sanitizers; what this finds is our
// side of the calls and poppler's crashes on hostile files.

#include "formats/pdf_module_api.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (const auto text = lexmora_pdf_entry_table()->read_text_from_data(bytes)) {
        volatile int total = text->size();
        (void)total;
    }
    return 0;
}
