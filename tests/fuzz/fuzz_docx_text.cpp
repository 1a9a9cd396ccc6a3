// libFuzzer target for the .docx paragraph reader. Not part of the CTest
// suite. The archives are opened through the zip module, as in the
// programs: build it beside the target first. From the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -shared -Isrc src/formats/zip_module.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip) -o /tmp/lexmora_zip.so
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       -DLEXMORA_ZIP_MODULE_FILE='"lexmora_zip.so"' \
//       tests/fuzz/fuzz_docx_text.cpp src/formats/docx_text.cpp \
//       src/formats/zip_entry.cpp src/common/module_loader.cpp \
//       $(pkg-config --cflags --libs Qt5Core libzip) -o /tmp/fuzz_docx_text
//   mkdir -p /tmp/docx-corpus && /usr/bin/python3 \
//       tests/fixtures/documents/make_documents.py /tmp/docx-corpus
//   /tmp/fuzz_docx_text -max_len=65536 /tmp/docx-corpus
//
// Inputs are whole archives; the small part limit keeps each run fast while
// still reaching the cut-off path. libzip itself is not built with the
// sanitizers; what this finds is our side of the calls and the XML reading.

#include "formats/docx_text.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Without the module every archive fails to open, and the run would
    // fuzz nothing.
    static const bool loaded = [] {
        QString error;
        if (docx_text::load_module(&error))
            return true;
        std::fprintf(stderr, "fuzz_docx_text: %s\n", qUtf8Printable(error));
        std::abort();
    }();
    (void)loaded;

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
