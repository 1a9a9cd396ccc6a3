// libFuzzer target for the two readers of shipped line-based data: the CSV
// reader behind the lemma map and the variant-list line splitter. Not part of
// the CTest suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_csv_and_variant_list.cpp src/stats/csv_reader.cpp \
//       src/app/variant_list.cpp $(pkg-config --cflags --libs Qt5Core) \
//       -o /tmp/fuzz_csv_and_variant_list
//   mkdir -p /tmp/csv-corpus && head -c 4000 data/lemma.en.r2a.csv > /tmp/csv-corpus/a
//   /tmp/fuzz_csv_and_variant_list -max_len=4096 /tmp/csv-corpus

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
