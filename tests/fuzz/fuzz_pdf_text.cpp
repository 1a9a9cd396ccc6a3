// libFuzzer target for the PDF text reader (poppler-cpp). The PDF module's
// code is built into the target and called through its entry table, as
// pdf_text does once the module is loaded (tests/fuzz/CMakeLists.txt).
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
