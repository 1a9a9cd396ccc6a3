// libFuzzer target for the .docx paragraph reader. The archives are opened
// through the zip module, as in the programs; the fuzz build
// (tests/fuzz/CMakeLists.txt) builds it beside the target.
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
