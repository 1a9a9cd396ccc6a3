#include "profile/rank_table.h"

#include "common/hash_index.h"
#include "common/prefetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace profile {
namespace {

// The layout is described in tools/build_data.py (ranks_binary).
constexpr char kMagic[8] = {'L', 'X', 'R', 'A', 'N', 'K', 'S', '2'};
// Magic in bytes 0 to 7, dictionary size in 8 to 15, stamp in 16 to 31, then four 32-bit numbers:
// CRC, rows, buckets and string bytes.
constexpr qint64 kHeaderSize = 48;
// Bytes of the SQLite header that change whenever the file's content does:
// change counter, size in pages, schema cookie, version-valid-for.
constexpr int kStampSpans[4][2] = {{24, 28}, {28, 32}, {40, 44}, {92, 96}};

// The dictionary's size and header stamp, as the table records them.
bool dictionary_stamp(const QString &path, qint64 *size, QByteArray *stamp)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() != 100)
        return false;
    *size = file.size();
    stamp->clear();
    // Four spans of four bytes make the 16 bytes that load() compares.
    for (const auto &span : kStampSpans)
        stamp->append(header.constData() + span[0], span[1] - span[0]);
    return true;
}

} // namespace

// Defined here because the header only declares QFile, and unique_ptr needs the full type to
// delete it.
RankTable::RankTable() = default;
RankTable::~RankTable() = default;

QString RankTable::path_for(const QString &dictionary_path)
{
    const QFileInfo info(dictionary_path);
    // Only the last suffix is replaced: "a.b.dll" gives "a.b.ranks.bin".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ranks.bin"));
}

bool RankTable::load(const QString &table_path, const QString &dictionary_path, QString *why)
{
    // The old mapping goes first, so a failed load leaves no table loaded, not the previous one.
    m_file.reset();
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    Q_UNUSED(table_path);
    Q_UNUSED(dictionary_path);
    *why = QStringLiteral("the table is little-endian");
    return false; // its arrays are read in place
#else
    auto file = std::make_unique<QFile>(table_path);
    if (!file->open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot open %1").arg(table_path);
        return false;
    }
    const qint64 size = file->size();
    // A null pointer stands for a file that is too short as well as for a failed mapping. Until
    // the end the file is held by the local pointer, so every early return closes and unmaps it.
    const uchar *bytes = size >= kHeaderSize ? file->map(0, size) : nullptr;
    if (!bytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        *why = QStringLiteral("%1 is not a rank table").arg(table_path);
        return false;
    }
    qint64 dictionary_size = 0;
    QByteArray stamp;
    if (!dictionary_stamp(dictionary_path, &dictionary_size, &stamp) ||
        qFromLittleEndian<quint64>(bytes + 8) != quint64(dictionary_size) ||
        std::memcmp(bytes + 16, stamp.constData(), 16) != 0) {
        *why = QStringLiteral("%1 was made from another %2").arg(table_path, dictionary_path);
        return false;
    }
    // Widened to 64 bits so that the size sum below cannot overflow on large counts.
    const auto u32 = [bytes](int at) { return quint64(qFromLittleEndian<quint32>(bytes + at)); };
    const quint64 crc = u32(32);
    const quint64 rows = u32(36);
    const quint64 buckets = u32(40);
    const quint64 string_size = u32(44);
    // A damaged table is not searched: the sizes must describe this file
    // exactly, its bytes must have their CRC, and every bucket and offset
    // must point inside it (checked too, so that no file can make a search
    // read outside the mapping).
    const quint64 body = quint64(size - kHeaderSize);
    // The bucket count must be a power of two because the searches mask the hash with buckets - 1.
    // A row takes 6 bytes of columns (2 + 2 + 1 + 1): 8 buckets, 10 rows and 60 string bytes need
    // 36 + 44 + 60 + 60 = 200. The CRC is computed only when the sizes agree.
    if (buckets == 0 || (buckets & (buckets - 1)) != 0 ||
        body != 4 * (buckets + 1) + 4 * (rows + 1) + 6 * rows + string_size ||
        crc != crc32_z(0, bytes + kHeaderSize, std::size_t(body))) {
        *why = QStringLiteral("%1 is damaged").arg(table_path);
        return false;
    }
    // The arrays follow one another without padding. The body starts at byte 48 and the 32-bit
    // arrays come before the 16-bit and 8-bit ones, so each is aligned for its type.
    const auto *starts = reinterpret_cast<const std::uint32_t *>(bytes + kHeaderSize);
    const auto *offsets = starts + buckets + 1;
    // Fixed ends and steps that never go down keep every value in range. With 4 buckets and 3
    // rows, the starts 0, 2, 5, 3, 3 have the right ends but fail at 5 <= 3.
    bool ordered = starts[0] == 0 && starts[buckets] == rows && offsets[0] == 0 &&
                   offsets[rows] == string_size;
    for (quint64 b = 0; ordered && b < buckets; ++b)
        ordered = starts[b] <= starts[b + 1];
    for (quint64 i = 0; ordered && i < rows; ++i)
        ordered = offsets[i] <= offsets[i + 1];
    if (!ordered) {
        *why = QStringLiteral("%1 is damaged").arg(table_path);
        return false;
    }
    m_starts = starts;
    m_offsets = offsets;
    m_bnc = reinterpret_cast<const std::uint16_t *>(offsets + rows + 1);
    m_frq = m_bnc + rows;
    m_levels = reinterpret_cast<const std::uint8_t *>(m_frq + rows);
    m_collins = m_levels + rows;
    m_strings = reinterpret_cast<const char *>(m_collins + rows);
    m_rows = std::size_t(rows);
    m_bucket_mask = std::size_t(buckets - 1);
    // Moving the pointer leaves the QFile object where it is, so the mapping and the views just
    // set stay valid.
    m_file = std::move(file);
    return true;
#endif
}

bool RankTable::find(const char *word, std::size_t size, Row *row) const
{
    if (!m_file)
        return false;
    return find_in(hash_bytes(word, size) & m_bucket_mask, word, size, row);
}

void RankTable::find_many(const std::string_view *words, std::size_t count, Row *rows,
                          bool *found) const
{
    if (!m_file) {
        std::fill(found, found + count, false);
        return;
    }
    // Three steps apart: a word's bucket start, then its first entry's
    // offset and columns, then its first string. A bucket holds one or two
    // rows, so the search itself rarely reads further.
    constexpr std::size_t kRing = 16;
    constexpr std::size_t kFirst = 12;
    constexpr std::size_t kSecond = 6;
    std::size_t buckets[kRing];
    for (std::size_t step = 0; step < count + kFirst; ++step) {
        if (step < count) {
            const std::string_view word = words[step];
            buckets[step % kRing] = hash_bytes(word.data(), word.size()) & m_bucket_mask;
            prefetch_line(m_starts + buckets[step % kRing]);
        }
        if (step >= kFirst - kSecond && step - (kFirst - kSecond) < count) {
            const std::uint32_t first = m_starts[buckets[(step - (kFirst - kSecond)) % kRing]];
            prefetch_line(m_offsets + first);
            prefetch_line(m_bnc + first);
            prefetch_line(m_frq + first);
            prefetch_line(m_levels + first);
            prefetch_line(m_collins + first);
        }
        if (step >= kFirst - kSecond / 2 && step - (kFirst - kSecond / 2) < count) {
            const std::uint32_t first = m_starts[buckets[(step - (kFirst - kSecond / 2)) % kRing]];
            prefetch_line(m_strings + m_offsets[first]);
        }
        if (step >= kFirst) {
            const std::size_t i = step - kFirst;
            found[i] = find_in(buckets[i % kRing], words[i].data(), words[i].size(), &rows[i]);
        }
    }
}

bool RankTable::find_in(std::size_t bucket, const char *word, std::size_t size, Row *row) const
{
    // The next bucket's start is this one's end, so equal starts mean an empty bucket.
    for (std::uint32_t i = m_starts[bucket]; i < m_starts[bucket + 1]; ++i) {
        const std::uint32_t at = m_offsets[i];
        // Strings have no terminator; their length is the distance to the next offset. Comparing
        // lengths first keeps memcmp() within both strings, and *row is written only on a match.
        if (m_offsets[i + 1] - at == size && std::memcmp(m_strings + at, word, size) == 0) {
            row->bnc = m_bnc[i];
            row->frq = m_frq[i];
            row->levels = m_levels[i];
            row->collins = m_collins[i];
            return true;
        }
    }
    return false;
}

} // namespace profile
