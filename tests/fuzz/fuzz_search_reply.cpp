// libFuzzer target for the resource search reply reader: encoding
// recognition, the JSON shape, the result lines and gumbo on every title.
// Titles are parsed in the HTML text module, as in the programs; the fuzz
// build (tests/fuzz/CMakeLists.txt) builds it beside the target.
//
// The first input byte picks the path: the whole reply (even), or the rest
// taken as one HTML title directly (odd; so the fuzzer need not learn JSON to
// reach gumbo). Every result line must come out as one line. gumbo is not
// built with the sanitizers; what this finds is our side of the calls and
// the lines.

#include "formats/html_text.h"
#include "netsearch/search_reply.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const bool loaded = [] {
        QString error;
        if (html_text::load_module(&error))
            return true;
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return false;
    }();
    if (!loaded)
        std::abort();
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
