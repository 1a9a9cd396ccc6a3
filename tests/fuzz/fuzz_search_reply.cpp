// libFuzzer target for the resource search reply reader: encoding
// recognition, the JSON shape, the result lines and gumbo on every title.
// Not part of the CTest suite. The HTML module's code is built into the
// target and called through its entry table, as html_text.cpp does once the
// module is loaded. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_search_reply.cpp src/netsearch/search_reply.cpp \
//       src/netsearch/html_module.cpp \
//       $(pkg-config --cflags --libs Qt5Core gumbo) -o /tmp/fuzz_search_reply
//   mkdir -p /tmp/reply-corpus && printf '%s' \
//       '{"data":{"result":[{"title":"<em>a</em> &amp; b<!--c-->","url":"u"}]}}' \
//       > /tmp/reply-corpus/a
//   /tmp/fuzz_search_reply -max_len=65536 /tmp/reply-corpus
//
// The first input byte picks the path: the whole reply, or the rest taken as
// one HTML title directly (so the fuzzer need not learn JSON to reach gumbo).
// Every result line must come out as one line.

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
