// libFuzzer target for the .docx paragraph reader. Not part of the CTest
// suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_docx_text.cpp src/formats/docx_text.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip) -o /tmp/fuzz_docx_text
//   mkdir -p /tmp/docx-corpus && /usr/bin/python3 \
//       tests/fixtures/documents/make_documents.py /tmp/docx-corpus
//   /tmp/fuzz_docx_text -max_len=65536 /tmp/docx-corpus
//
// Inputs are whole archives; the small part limit keeps each run fast while
// still reaching the cut-off path.

#include "formats/docx_text.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const auto paragraphs = docx_text::read_paragraphs_from_data(bytes, 1024 * 1024);
    if (paragraphs) {
        volatile int total = 0;
        for (const QString &p : *paragraphs)
            total += p.size();
        (void)total;
    }
    return 0;
}
