// libFuzzer target for the subtitle readers (SubRip, WebVTT, ASS/SSA): the
// bytes are decoded as a text file is and read in each of the three
// formats, and also taken as UTF-8 and read directly. Every line that comes
// out is one trimmed, non-empty line. Built and run by the fuzz build
// (tests/fuzz/CMakeLists.txt), from the subtitles of the readers' suite.

#include "formats/subtitle_text.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const std::optional<QStringList> &lines)
{
    if (!lines)
        return;
    for (const QString &line : *lines) {
        if (line.isEmpty() || line != line.trimmed() || line.contains(QLatin1Char('\n')) ||
            line.contains(QLatin1Char('\r')))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);
    for (const auto format : {subtitle_text::Format::SubRip, subtitle_text::Format::WebVtt,
                              subtitle_text::Format::Ass}) {
        check(subtitle_text::read_lines(bytes, format));
        check(subtitle_text::lines_of(text, format));
    }
    const QString cleaned = subtitle_text::clean_cue_line(text);
    if (cleaned != cleaned.trimmed())
        std::abort();
    return 0;
}
