// libFuzzer target for the resource search reply reader: encoding
// recognition, the JSON shape, the result lines and gumbo on every title.
// The HTML module's code is built into the target and called through its
// entry table, as html_text.cpp does once the module is loaded
// (tests/fuzz/CMakeLists.txt).
//
// The first input byte picks the path: the whole reply (even), or the rest
// taken as one HTML title directly (odd; so the fuzzer need not learn JSON to
// reach gumbo). Every result line must come out as one line.

#include "netsearch/html_module_api.h"
#include "netsearch/search_reply.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace netsearch {

// What html_text.cpp gives once the module is loaded.
QString html_fragment_text(const QString &html)
{
    return lexmora_html_entry_table()->fragment_text(html);
}

namespace html {
bool load_module(QString *)
{
    return true;
}
} // namespace html

} // namespace netsearch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    volatile int total = 0;
    if (data[0] & 1) {
        total += netsearch::html_fragment_text(QString::fromUtf8(rest)).size();
    } else {
        const netsearch::ReplyLines reply = netsearch::parse_search_reply(rest);
        for (const QString &line : reply.lines) {
            if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) ||
                line.contains(QChar(0x2028)) || line.contains(QChar(0x2029)))
                std::abort();
            total += line.size();
        }
        total += reply.failure.size();
    }
    (void)total;
    return 0;
}
