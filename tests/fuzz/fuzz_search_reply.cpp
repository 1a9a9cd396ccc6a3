// libFuzzer target for the resource search reply reader: encoding
// recognition, the JSON shape and gumbo on every title. Not part of the CTest
// suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_search_reply.cpp src/netsearch/search_reply.cpp \
//       $(pkg-config --cflags --libs Qt5Core gumbo) -o /tmp/fuzz_search_reply
//   mkdir -p /tmp/reply-corpus && printf '%s' \
//       '{"data":{"result":[{"title":"<em>a</em> &amp; b<!--c-->","url":"u"}]}}' \
//       > /tmp/reply-corpus/a
//   /tmp/fuzz_search_reply -max_len=65536 /tmp/reply-corpus
//
// The first input byte picks the path: the whole reply, or the rest taken as
// one HTML title directly (so the fuzzer need not learn JSON to reach gumbo).

#include "netsearch/search_reply.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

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
        total += reply.lines.size() + reply.failure.size();
    }
    (void)total;
    return 0;
}
