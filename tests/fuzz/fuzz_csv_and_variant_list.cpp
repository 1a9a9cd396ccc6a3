// libFuzzer target for the two readers of shipped line-based data: the CSV
// reader behind the lemma map and the variant-list line splitter. Built and
// run by the fuzz build (tests/fuzz/CMakeLists.txt).

#include "app/variant_list.h"
#include "stats/csv_reader.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    volatile int total = 0;
    for (const QStringList &record : csv::parse(text))
        total += record.size();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        total += variant_list::split_line(line).size();
        total += variant_list::has_count_field(line) ? 1 : 0;
    }
    (void)total;
    return 0;
}
