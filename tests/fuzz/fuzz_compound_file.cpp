// libFuzzer target for the compound-file (OLE2) reader: header, DIFAT and
// FAT, directory tree, mini FAT and mini stream, then every stream below the
// root. Not part of the CTest suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_compound_file.cpp src/formats/compound_file_reader.cpp \
//       $(pkg-config --cflags --libs Qt5Core) -o /tmp/fuzz_compound_file
//   mkdir -p /tmp/cfb-corpus && /usr/bin/python3 \
//       tests/fixtures/workbooks/make_workbooks.py /tmp/cfb-corpus
//   /tmp/fuzz_compound_file -max_len=65536 /tmp/cfb-corpus

#include "formats/compound_file_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    CompoundFileReader reader;
    QString error;
    if (!reader.open(bytes, &error))
        return 0;
    volatile qint64 total = 0;
    for (const QString &name : reader.stream_names()) {
        QByteArray stream;
        if (reader.read_stream(name, 1024 * 1024, &stream, &error))
            total += stream.size() + (stream.isEmpty() ? 0 : quint8(stream.back()));
    }
    (void)total;
    return 0;
}
