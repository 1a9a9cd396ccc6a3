// libFuzzer target for the compound-file (OLE2) reader: header, DIFAT and
// FAT, directory tree, mini FAT and mini stream, then every stream below the
// root. Built and run by the fuzz build (tests/fuzz/CMakeLists.txt).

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
