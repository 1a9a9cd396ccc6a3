#include "stats/word_table.h"

#include "common/hash_index.h"
#include "common/prefetch.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

// The file's layout is described beside its writer in tools/build_data.py.
namespace {

constexpr char kMagic[8] = {'L', 'X', 'W', 'O', 'R', 'D', 'S', '3'};
// Header offsets read below: 0 magic, 8 dictionary size, 16 its first 100 bytes, 116 CRC of its
// sampled pages, 120 slot count, 124 record count, 128 table size, 136 check over the block
// checks, 144 block count, 148 offset bits, 152 CRC of the 152 bytes before it.
constexpr quint64 kHeaderSize = 160;
constexpr int kSqliteHeaderSize = 100;
constexpr qint64 kPageStep = 64;
constexpr quint64 kBlockSize = 4096;
// The longest record head: three varints of up to five bytes.
constexpr quint64 kMaxHeadSize = 15;

// Passing the previous result as `start` continues one CRC over several pieces.
std::uint32_t crc(const uchar *data, quint64 size, std::uint32_t start = 0)
{
    return std::uint32_t(crc32_z(start, data, std::size_t(size)));
}

// FNV-1a over little-endian 64-bit words, `size` a multiple of 8: several
// times cheaper than CRC-32, and any one word changed changes it.
quint64 check(const uchar *data, quint64 size)
{
    quint64 h = 0xCBF29CE484222325ull ^ size;
    for (quint64 i = 0; i < size; i += 8)
        h = (h ^ qFromLittleEndian<quint64>(data + i)) * 0x100000001B3ull;
    return h;
}

// The dictionary's size, first 100 bytes and sampled pages, as the table
// records them. Reads about one page in sixty-four.
bool dictionary_matches(const QString &path, const uchar *header)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (quint64(size) != qFromLittleEndian<quint64>(header + 8) || size < kSqliteHeaderSize)
        return false;
    QByteArray first = file.read(kSqliteHeaderSize);
    if (first.size() != kSqliteHeaderSize ||
        std::memcmp(first.constData(), header + 16, kSqliteHeaderSize) != 0)
        return false;
    // SQLite stores the page size big-endian at offset 16, with 1 standing for 65536, which does
    // not fit in 16 bits. Its smallest page is 512 bytes.
    qint64 page_size = qFromBigEndian<quint16>(first.constData() + 16);
    if (page_size == 1)
        page_size = 65536;
    if (page_size < 512)
        return false;
    const qint64 pages = size / page_size;
    std::vector<qint64> sampled;
    for (qint64 page = 0; page < pages; page += kPageStep)
        sampled.push_back(page);
    // The last page is always sampled, but not twice: 130 pages give 0, 64, 128 and 129, while 129
    // pages give 0, 64 and 128.
    if (pages > 0 && sampled.back() != pages - 1)
        sampled.push_back(pages - 1);
    QByteArray buffer(int(page_size), Qt::Uninitialized);
    std::uint32_t sum = 0;
    for (const qint64 page : sampled) {
        if (!file.seek(page * page_size) || file.read(buffer.data(), page_size) != page_size)
            return false;
        sum = crc(reinterpret_cast<const uchar *>(buffer.constData()), quint64(page_size), sum);
    }
    return sum == qFromLittleEndian<quint32>(header + 116);
}

// Reads a LEB128 varint of up to five bytes from [*at, end); false where it
// runs past `end` or is longer.
bool read_varint(const uchar **at, const uchar *end, quint64 *value)
{
    // The low seven bits come first, so the bytes AC 02 give 44 + (2 << 7) = 300. `*at` ends just
    // past the value, ready for the next one.
    quint64 result = 0;
    for (int shift = 0; shift < 35 && *at < end; shift += 7) {
        const uchar byte = *(*at)++;
        result |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

} // namespace

WordTable::WordTable() = default;
WordTable::~WordTable() = default;

QString WordTable::path_for(const QString &dictionary_path)
{
    // "words.dll" gives "words.lookup.bin"; a path without that exact ending keeps its whole name.
    QString path = dictionary_path;
    if (path.endsWith(QLatin1String(".dll")))
        path.chop(4);
    return path + QLatin1String(".lookup.bin");
}

bool WordTable::open(const QString &table_path, const QString &dictionary_path, Access access)
{
    close();
    auto file = std::make_unique<QFile>(table_path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // check() reads whole 8-byte words, so the size must be a multiple of 8; the last, shorter
    // block is then one too.
    const qint64 size = file->size();
    if (size < qint64(kHeaderSize) || size % 8 != 0)
        return false;
    LargeBuffer copy;
    const uchar *bytes = nullptr;
    if (access == Access::Read) {
        try {
            copy.resize(std::size_t(size));
        } catch (const std::bad_alloc &) {
            return false;
        }
        // One read may return fewer bytes than asked for, so reading goes on until the measured
        // size is reached.
        for (qint64 got = 0; got < size;) {
            const qint64 read = file->read(copy.data() + got, size - got);
            if (read <= 0)
                return false;
            got += read;
        }
        // A file that grew meanwhile is not the one measured.
        char extra;
        if (file->read(&extra, 1) != 0)
            return false;
        file.reset();
        bytes = reinterpret_cast<const uchar *>(copy.data());
    } else {
        // The mapping lives only as long as the QFile, which is why m_file keeps it. A failed
        // mapping gives null and is rejected below.
        bytes = file->map(0, size);
    }
    if (!bytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        qFromLittleEndian<quint32>(bytes + 152) != crc(bytes, 152))
        return false;
    // The count must be a power of two for `& m_mask` to wrap a probe, and above the record count
    // so that an empty slot remains.
    const quint64 slot_count = qFromLittleEndian<quint32>(bytes + 120);
    const quint64 record_count = qFromLittleEndian<quint32>(bytes + 124);
    const quint64 block_count = qFromLittleEndian<quint32>(bytes + 144);
    // A slot's low bits hold a file offset and the rest a tag from the hash. The offset part must
    // reach the last byte: a table of 1,000,000 bytes needs at least 20 bits, which leaves 12 for
    // the tag. The limit of 31 leaves at least one.
    const int offset_bits = int(qFromLittleEndian<quint32>(bytes + 148));
    // Block checks follow the header, eight bytes each; the blocks start here and cover slots and
    // records. 10,000 bytes make three blocks, the last of 1808.
    const quint64 checked_at = kHeaderSize + 8 * block_count;
    // A truncated or extended file, or sizes that do not fit together.
    if (qFromLittleEndian<quint64>(bytes + 128) != quint64(size) || slot_count == 0 ||
        (slot_count & (slot_count - 1)) != 0 || record_count >= slot_count ||
        checked_at + 4 * slot_count > quint64(size) ||
        block_count != (quint64(size) - checked_at + kBlockSize - 1) / kBlockSize ||
        offset_bits < 1 || offset_bits > 31 || (quint64(size) - 1) >> offset_bits != 0)
        return false;
    // The blocks are checked as lookups reach them; here only the checks
    // themselves.
    if (qFromLittleEndian<quint64>(bytes + 136) != check(bytes + kHeaderSize, 8 * block_count))
        return false;
    if (!dictionary_matches(dictionary_path, bytes))
        return false;
    m_bytes = bytes;
    m_size = quint64(size);
    m_block_checks = bytes + kHeaderSize;
    m_checked_at = checked_at;
    m_slots = bytes + checked_at;
    m_records_at = checked_at + 4 * slot_count;
    const auto check_words = std::size_t((block_count + 63) / 64);
    // One bit per block, set once it has passed. The array needs the explicit zeros, since a bit
    // left set by chance would skip a check.
    m_checked.reset(new std::atomic<quint64>[check_words]);
    for (std::size_t i = 0; i < check_words; ++i)
        m_checked[i].store(0, std::memory_order_relaxed);
    m_mask = std::uint32_t(slot_count - 1);
    m_offset_bits = offset_bits;
    m_offset_mask = std::uint32_t((quint64(1) << offset_bits) - 1);
    m_file = std::move(file);
    m_copy = std::move(copy); // the bytes stay where they are
    return true;
}

// Frees the bytes that lookups and returned texts point into, so no lookup may be running and no
// text may be used afterwards. The null m_bytes is what find() and prefetch() take as closed.
void WordTable::close()
{
    m_file.reset();
    m_copy.release();
    m_bytes = nullptr;
    m_slots = nullptr;
    m_block_checks = nullptr;
    m_checked.reset();
    m_size = 0;
    m_checked_at = 0;
    m_records_at = 0;
    m_mask = 0;
    m_offset_mask = 0;
    m_offset_bits = 0;
}

// Checks the blocks touched by [from, to), which must not be empty or start before m_checked_at.
// Block 70 is bit 6 of word 1. A failed block gets no bit and fails again next time.
bool WordTable::sound(quint64 from, quint64 to) const
{
    const quint64 last = (to - 1 - m_checked_at) / kBlockSize;
    for (quint64 block = (from - m_checked_at) / kBlockSize; block <= last; ++block) {
        std::atomic<quint64> &bits = m_checked[std::size_t(block / 64)];
        const quint64 bit = quint64(1) << (block % 64);
        if (bits.load(std::memory_order_relaxed) & bit)
            continue;
        const quint64 at = m_checked_at + kBlockSize * block;
        if (check(m_bytes + at, std::min(kBlockSize, m_size - at)) !=
            qFromLittleEndian<quint64>(m_block_checks + 8 * block))
            return false;
        // Relaxed order is enough, because the bit guards no other data: the bytes do not change,
        // and two threads checking one block at once set the same bit.
        bits.fetch_or(bit, std::memory_order_relaxed);
    }
    return true;
}

void WordTable::prefetch(const char *utf8, int size, int stage) const
{
    if (!m_bytes)
        return;
    const std::uint32_t hash = hash_bytes(utf8, std::size_t(size));
    std::uint32_t i = hash & m_mask;
    if (stage == 0) {
        prefetch_line(m_slots + 4 * quint64(i));
        return;
    }
    // The record behind the first slot of this hash; the probe rarely
    // goes further.
    const std::uint32_t tag = hash >> m_offset_bits;
    for (int probe = 0; probe < 4; ++probe, i = (i + 1) & m_mask) {
        const std::uint32_t slot = qFromLittleEndian<quint32>(m_slots + 4 * quint64(i));
        const quint64 at = slot & m_offset_mask;
        if (at == 0)
            return;
        if (slot >> m_offset_bits == tag) {
            if (at + 64 <= m_size) {
                prefetch_line(m_bytes + at);
                prefetch_line(m_bytes + at + 63);
            }
            return;
        }
    }
}

WordTable::Result WordTable::find(const char *utf8, int size, Texts *texts) const
{
    if (!m_bytes)
        return Result::AskSqlite;
    const std::uint32_t hash = hash_bytes(utf8, std::size_t(size));
    const std::uint32_t tag = hash >> m_offset_bits;
    // The writer leaves slots empty, so a probe ends; a file that does not
    // is damaged.
    std::uint32_t i = hash & m_mask;
    for (quint64 probe = 0; probe <= m_mask; ++probe, i = (i + 1) & m_mask) {
        const quint64 slot_at = m_checked_at + 4 * quint64(i);
        if (!sound(slot_at, slot_at + 4))
            return Result::Damaged;
        const std::uint32_t slot = qFromLittleEndian<quint32>(m_bytes + slot_at);
        const quint64 at = slot & m_offset_mask;
        if (at == 0)
            return Result::Missing;
        if (slot >> m_offset_bits != tag)
            continue;
        if (at < m_records_at || at >= m_size)
            return Result::Damaged;
        const quint64 head_end = std::min(at + kMaxHeadSize, m_size);
        if (!sound(at, head_end))
            return Result::Damaged;
        const uchar *read = m_bytes + at;
        quint64 key_field = 0;
        quint64 phonetic_size = 0;
        quint64 meaning_size = 0;
        if (!read_varint(&read, m_bytes + head_end, &key_field) ||
            !read_varint(&read, m_bytes + head_end, &phonetic_size) ||
            !read_varint(&read, m_bytes + head_end, &meaning_size))
            return Result::Damaged;
        const quint64 key_size = key_field >> 1;
        const quint64 body_at = quint64(read - m_bytes);
        const quint64 end = body_at + key_size + phonetic_size + meaning_size;
        if (end > m_size || (end > head_end && !sound(head_end, end)))
            return Result::Damaged;
        const auto *key = reinterpret_cast<const char *>(read);
        if (key_size != quint64(size) || std::memcmp(key, utf8, std::size_t(size)) != 0)
            continue;
        if (key_field & 1)
            return Result::AskSqlite;
        texts->phonetic = key + key_size;
        texts->phonetic_size = int(phonetic_size);
        texts->meaning = texts->phonetic + phonetic_size;
        texts->meaning_size = int(meaning_size);
        return Result::Found;
    }
    return Result::Damaged;
}
