// libFuzzer target for the EPUB reader and the (X)HTML text beneath it.
// The first byte chooses what the rest is:
//   0  a whole archive, read as a book;
//   1  the parts of a book, cut at "\n--\n": the container, the package
//      document, then its chapters, named c0.xhtml, c1.xhtml... beside
//      it, stored in an archive made here, so that the package and the
//      chapters are fuzzed without the archive in the way;
//   2  one document, read as XHTML and as HTML.
// Every line that comes out is one non-empty line. The archives are opened
// through the zip module and HTML parsed in the HTML text module, as in the
// programs; the fuzz build (tests/fuzz/CMakeLists.txt) builds both beside
// the target, and its seeds come from tests/fuzz/epub_seeds.py.
//
// Input that is itself a zip archive is read as a book too. The small text
// limit keeps each run fast while still reaching the cut-off
// path. libzip and gumbo are not built with the sanitizers; what this finds
// is our side of the calls, the XML reading and the lines.

#include "formats/epub_text.h"
#include "formats/html_text.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace {

constexpr qint64 kLimit = 1024 * 1024;

void check(const std::optional<QStringList> &lines)
{
    if (!lines)
        return;
    for (const QString &line : *lines) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')))
            std::abort();
    }
}

void put16(QByteArray *out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out->append(b, 2);
}

void put32(QByteArray *out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out->append(b, 4);
}

// A zip archive of stored entries.
QByteArray stored_zip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray out;
    QByteArray directory;
    for (const auto &entry : entries) {
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.second.constData()),
                          uInt(entry.second.size())));
        const quint32 offset = quint32(out.size());
        for (QByteArray *record : {&out, &directory}) {
            const bool central = record == &directory;
            put32(record, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(record, 20); // made by
            put16(record, 20);     // needed
            put16(record, 0);      // flags
            put16(record, 0);      // stored
            put16(record, 0);      // time
            put16(record, 0);      // date
            put32(record, crc);
            put32(record, quint32(entry.second.size()));
            put32(record, quint32(entry.second.size()));
            put16(record, quint16(entry.first.size()));
            put16(record, 0); // extra
            if (central) {
                put16(record, 0); // comment
                put16(record, 0); // disk
                put16(record, 0); // internal attributes
                put32(record, 0); // external attributes
                put32(record, offset);
            }
            record->append(entry.first);
        }
        out.append(entry.second);
    }
    const quint32 directory_offset = quint32(out.size());
    out.append(directory);
    put32(&out, 0x06054b50);
    put16(&out, 0);
    put16(&out, 0);
    put16(&out, quint16(entries.size()));
    put16(&out, quint16(entries.size()));
    put32(&out, quint32(directory.size()));
    put32(&out, directory_offset);
    put16(&out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Without the modules every archive fails to open and no HTML parses,
    // and the run would fuzz little.
    static const bool loaded = [] {
        QString error;
        if (epub_text::load_module(&error) && html_text::load_module(&error))
            return true;
        std::fprintf(stderr, "fuzz_epub_text: %s\n", qUtf8Printable(error));
        std::abort();
    }();
    (void)loaded;

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    if (input.startsWith("PK")) {
        check(epub_text::read_lines_from_data(input, kLimit));
        return 0;
    }
    if (input.isEmpty())
        return 0;
    const QByteArray rest = input.mid(1);
    switch (input.at(0) % 3) {
    case 0:
        check(epub_text::read_lines_from_data(rest, kLimit));
        break;
    case 1: {
        const QList<QByteArray> parts = rest.split('\n');
        QList<QByteArray> pieces{QByteArray()};
        for (const QByteArray &line : parts) {
            if (line == "--")
                pieces.append(QByteArray());
            else
                pieces.last() += line + '\n';
        }
        QList<QPair<QByteArray, QByteArray>> entries;
        using Entry = QPair<QByteArray, QByteArray>;
        entries.append(Entry("mimetype", "application/epub+zip"));
        entries.append(Entry("META-INF/container.xml", pieces.value(0)));
        entries.append(Entry("OEBPS/content.opf", pieces.value(1)));
        for (int i = 2; i < pieces.size(); ++i)
            entries.append(Entry("OEBPS/c" + QByteArray::number(i - 2) + ".xhtml", pieces.at(i)));
        check(epub_text::read_lines_from_data(stored_zip(entries), kLimit));
        break;
    }
    default:
        check(html_text::read_xhtml(rest));
        check(html_text::read_html(rest));
        break;
    }
    return 0;
}
