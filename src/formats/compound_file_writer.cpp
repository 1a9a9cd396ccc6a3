#include "formats/compound_file_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kSector = 512;
// These four stand in a FAT entry where the number of the next sector would be. kFree also fills
// unused FAT slots in the header and DIFAT, and marks an absent directory link.
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
// 76 + 109 * 4 = 512, so these slots fill the header to its end.
constexpr int kHeaderFatSlots = 109; // FAT sector numbers the header holds
constexpr int kDifatSlots = 127;     // and each DIFAT sector, before its link

void put_u16(char *at, quint16 value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void put_u32(char *at, quint32 value)
{
    put_u16(at, static_cast<quint16>(value & 0xFFFF));
    put_u16(at + 2, static_cast<quint16>(value >> 16));
}

// Rounds up past the header's share: 109 FAT sectors need none, 110 to 236 need one, 237 need two.
quint32 difat_sectors_for(quint32 fat_sectors)
{
    return fat_sectors <= kHeaderFatSlots
               ? 0
               : (fat_sectors - kHeaderFatSlots + kDifatSlots - 1) / kDifatSlots;
}

// A 128-byte directory entry: a storage or stream without siblings.
void put_dir_entry(char *at, const QString &name, quint8 type, quint32 child,
                   const QByteArray &class_id, quint32 start, quint32 size)
{
    const int units = std::min(name.size(), 31);
    for (int i = 0; i < units; ++i)
        put_u16(at + 2 * i, name.at(i).unicode());
    put_u16(at + 64, static_cast<quint16>(2 * (units + 1))); // bytes, with the NUL
    at[66] = static_cast<char>(type);
    at[67] = 1;              // black
    put_u32(at + 68, kFree); // left sibling: none
    put_u32(at + 72, kFree); // right sibling: none
    put_u32(at + 76, child);
    if (class_id.size() == 16)
        std::memcpy(at + 80, class_id.constData(), 16);
    put_u32(at + 116, start);
    put_u32(at + 120, size);
}

} // namespace

CompoundFileFrame compound_file_frame(const QString &stream_name, qint64 stream_size,
                                      const QByteArray &root_class_id)
{
    Q_ASSERT(stream_size >= CompoundFileFrame::kMinFramedStream && stream_size <= 0x7FFFFFFF);

    // Layout: header, the stream's sectors, one directory sector, the FAT
    // sectors, then the DIFAT sectors when the header cannot list every FAT
    // sector. The FAT covers all of them.
    const auto stream_sectors = static_cast<quint32>((stream_size + kSector - 1) / kSector);
    const quint32 dir_sector = stream_sectors;
    // The FAT also has to cover its own sectors and the DIFAT's, so its size is raised until it
    // suffices. With 127 stream sectors, one FAT sector leaves 127 + 1 + 1 = 129 sectors to map,
    // more than its 128 entries; with two there are 130, which fit.
    quint32 fat_sectors = 1;
    for (;;) {
        const quint32 used = stream_sectors + 1 + fat_sectors + difat_sectors_for(fat_sectors);
        const quint32 needed = (used + kSector / 4 - 1) / (kSector / 4);
        if (needed <= fat_sectors)
            break;
        fat_sectors = needed;
    }
    const quint32 difat_sectors = difat_sectors_for(fat_sectors);
    const quint32 first_fat = dir_sector + 1;
    const quint32 first_difat = first_fat + fat_sectors;

    CompoundFileFrame frame;
    char h[kSector] = {};
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, kSignature, 8);
    put_u16(h + 24, 0x003E); // minor version
    put_u16(h + 26, 0x0003); // major version 3: 512-byte sectors
    put_u16(h + 28, 0xFFFE); // little-endian
    put_u16(h + 30, 9);      // sector size 2^9
    put_u16(h + 32, 6);      // mini sector size 2^6
    put_u32(h + 44, fat_sectors);
    put_u32(h + 48, dir_sector);
    // Readers look for streams below this size in the mini stream, which is why a framed stream
    // may not be shorter.
    put_u32(h + 56, static_cast<quint32>(CompoundFileFrame::kMinFramedStream));
    put_u32(h + 60, kEndOfChain); // no mini FAT
    put_u32(h + 64, 0);
    put_u32(h + 68, difat_sectors ? first_difat : kEndOfChain);
    put_u32(h + 72, difat_sectors);
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        put_u32(h + 76 + 4 * i, i < fat_sectors ? first_fat + i : kFree);
    frame.head = QByteArray(h, kSector);

    // Zero bytes that fill the stream's last sector: 5000 bytes take 10 sectors, so 120 bytes of
    // padding. They open the tail, which must directly follow the data.
    const int padding = static_cast<int>(qint64(stream_sectors) * kSector - stream_size);
    // The vector starts zeroed, which put_dir_entry relies on and which leaves the last two of the
    // four directory entries unused.
    std::vector<char> tail(static_cast<size_t>(padding) +
                           size_t(kSector) * (1 + fat_sectors + difat_sectors));
    char *dir = tail.data() + padding;
    // The child is entry 1, the stream written next. With no mini stream, the root has no sectors
    // of its own.
    put_dir_entry(dir, QStringLiteral("Root Entry"), 5, 1, root_class_id, kEndOfChain, 0);
    put_dir_entry(dir + 128, stream_name, 2, kFree, QByteArray(), 0,
                  static_cast<quint32>(stream_size));

    char *fat = dir + kSector;
    const quint32 fat_entries = fat_sectors * (kSector / 4);
    // With 10 stream sectors, entries 0 to 8 point to the next sector, 9 ends the stream, 10 ends
    // the directory, 11 marks the FAT itself and 12 to 127 are free.
    for (quint32 i = 0; i < fat_entries; ++i) {
        quint32 value = kFree;
        if (i + 1 < stream_sectors)
            value = i + 1;
        else if (i + 1 == stream_sectors || i == dir_sector)
            value = kEndOfChain;
        else if (i >= first_fat && i < first_difat)
            value = kFatSector;
        else if (i >= first_difat && i < first_difat + difat_sectors)
            value = kDifatSector;
        put_u32(fat + 4 * i, value);
    }

    char *difat = fat + kSector * int(fat_sectors);
    // Runs on across all DIFAT sectors, starting behind the FAT sectors that the header lists.
    quint32 listed = kHeaderFatSlots;
    for (quint32 d = 0; d < difat_sectors; ++d) {
        char *sector = difat + kSector * int(d);
        for (quint32 k = 0; k < kDifatSlots; ++k, ++listed)
            put_u32(sector + 4 * k, listed < fat_sectors ? first_fat + listed : kFree);
        // The last four bytes link to the next DIFAT sector.
        put_u32(sector + 4 * kDifatSlots,
                d + 1 < difat_sectors ? first_difat + d + 1 : kEndOfChain);
    }
    frame.tail = QByteArray(tail.data(), static_cast<int>(tail.size()));
    return frame;
}

namespace {

constexpr int kMiniSector = 64;

// A stream shorter than kMinFramedStream lives in the mini stream, which is
// the root entry's own stream. Layout: header, the mini stream's sectors,
// one mini FAT sector, one directory sector, one FAT sector. An empty stream
// has neither mini stream nor mini FAT.
QByteArray compound_file_with_small_stream(const QString &stream_name, const QByteArray &data,
                                           const QByteArray &root_class_id)
{
    const auto size = static_cast<quint32>(data.size());
    // For 100 bytes: 2 mini sectors, 128 mini stream bytes and 1 sector, then mini FAT in sector
    // 1, directory in 2 and FAT in 3, giving a file of 2560 bytes.
    const quint32 mini_sectors = (size + kMiniSector - 1) / kMiniSector;
    const quint32 mini_bytes = mini_sectors * kMiniSector;
    const quint32 stream_sectors = (mini_bytes + kSector - 1) / kSector;
    const bool empty = size == 0;
    const quint32 mini_fat_sector = stream_sectors;
    // Without data the directory moves up to sector 0, and mini_fat_sector must not be used.
    const quint32 dir_sector = empty ? 0 : mini_fat_sector + 1;
    const quint32 fat_sector = dir_sector + 1;
    const quint32 sectors = fat_sector + 1;

    std::vector<char> file(size_t(kSector) * (1 + sectors));
    char *h = file.data();
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, kSignature, 8);
    put_u16(h + 24, 0x003E); // minor version
    put_u16(h + 26, 0x0003); // major version 3: 512-byte sectors
    put_u16(h + 28, 0xFFFE); // little-endian
    put_u16(h + 30, 9);      // sector size 2^9
    put_u16(h + 32, 6);      // mini sector size 2^6
    put_u32(h + 44, 1);      // FAT sectors
    put_u32(h + 48, dir_sector);
    put_u32(h + 56, static_cast<quint32>(CompoundFileFrame::kMinFramedStream));
    put_u32(h + 60, empty ? kEndOfChain : mini_fat_sector);
    put_u32(h + 64, empty ? 0 : 1);
    put_u32(h + 68, kEndOfChain); // no DIFAT
    put_u32(h + 72, 0);
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        put_u32(h + 76 + 4 * i, i == 0 ? fat_sector : kFree);

    char *body = h + kSector;
    if (!empty)
        std::memcpy(body, data.constData(), size);
    if (!empty) {
        char *mini_fat = body + kSector * int(mini_fat_sector);
        // Filling with 0xFF makes every entry kFree, so only the used ones are set below.
        std::memset(mini_fat, 0xFF, kSector);
        // This chain counts 64-byte mini sectors; the FAT chain further down counts the 512-byte
        // sectors that hold them.
        for (quint32 i = 0; i < mini_sectors; ++i)
            put_u32(mini_fat + 4 * i, i + 1 < mini_sectors ? i + 1 : kEndOfChain);
    }
    char *dir = body + kSector * int(dir_sector);
    // Serves both entries but in different units: for the root it is a sector number, for the
    // stream a mini sector number. Both begin at 0.
    const quint32 start = empty ? kEndOfChain : 0;
    // The root's size is that of the mini stream, in whole mini sectors, while the stream entry
    // keeps the exact byte count.
    put_dir_entry(dir, QStringLiteral("Root Entry"), 5, 1, root_class_id, start, mini_bytes);
    put_dir_entry(dir + 128, stream_name, 2, kFree, QByteArray(), start, size);

    char *fat = body + kSector * int(fat_sector);
    std::memset(fat, 0xFF, kSector);
    for (quint32 i = 0; i < stream_sectors; ++i)
        put_u32(fat + 4 * i, i + 1 < stream_sectors ? i + 1 : kEndOfChain);
    if (!empty)
        put_u32(fat + 4 * mini_fat_sector, kEndOfChain);
    put_u32(fat + 4 * dir_sector, kEndOfChain);
    put_u32(fat + 4 * fat_sector, kFatSector);
    return QByteArray(file.data(), static_cast<int>(file.size()));
}

} // namespace

// `error` may be null and is set only when the result would be too large, in which case the
// returned array is empty.
QByteArray compound_file_with_stream(const QString &stream_name, const QByteArray &data,
                                     const QByteArray &root_class_id, QString *error)
{
    if (data.size() < CompoundFileFrame::kMinFramedStream)
        return compound_file_with_small_stream(stream_name, data, root_class_id);
    const CompoundFileFrame frame = compound_file_frame(stream_name, data.size(), root_class_id);
    // Added up in 64 bits, since the sum can exceed the int range that QByteArray sizes are held
    // to here.
    const qint64 total = qint64(frame.head.size()) + data.size() + frame.tail.size();
    if (total > std::numeric_limits<int>::max()) {
        if (error)
            *error = QStringLiteral("无法生成复合文档：数据流过大（%1 字节）").arg(data.size());
        return {};
    }
    QByteArray file;
    file.reserve(int(total));
    file.append(frame.head).append(data).append(frame.tail);
    return file;
}
