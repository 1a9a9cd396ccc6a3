#include "formats/compound_file_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T> using GsfPtr = std::unique_ptr<T, GObjectUnref>;

QString output_error(GsfOutput *output, const char *what)
{
    const GError *err = gsf_output_error(output);
    const QString detail = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
    return QStringLiteral("无法生成复合文档（%1）：%2").arg(QLatin1String(what), detail);
}

} // namespace

QByteArray compound_file_with_stream(const QString &stream_name, const QByteArray &data,
                                     const QByteArray &root_class_id, QString *error)
{
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    GsfPtr<GsfOutfile> outfile(gsf_outfile_msole_new(sink.get()));
    if (!outfile) {
        if (error)
            *error = output_error(sink.get(), "container");
        return {};
    }
    if (root_class_id.size() == 16)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile.get()),
                                       reinterpret_cast<const guint8 *>(root_class_id.constData()));

    const QByteArray name = stream_name.toUtf8();
    GsfPtr<GsfOutput> child(gsf_outfile_new_child(outfile.get(), name.constData(), FALSE));
    bool ok = child && gsf_output_write(child.get(), static_cast<size_t>(data.size()),
                                        reinterpret_cast<const guint8 *>(data.constData()));
    if (!ok && error)
        *error = child ? output_error(child.get(), "stream") : output_error(sink.get(), "stream");
    if (child && !gsf_output_close(child.get()) && ok) {
        ok = false;
        if (error)
            *error = output_error(child.get(), "stream");
    }
    if (!gsf_output_close(GSF_OUTPUT(outfile.get())) && ok) {
        ok = false;
        if (error)
            *error = output_error(GSF_OUTPUT(outfile.get()), "container");
    }
    if (!ok)
        return {};

    const auto *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    const gsf_off_t size = gsf_output_size(sink.get());
    if (!bytes || size <= 0) {
        if (error)
            *error = output_error(sink.get(), "container");
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), static_cast<int>(size));
}

namespace {

constexpr int kSector = 512;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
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
    at[67] = 1; // black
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
    put_u32(h + 56, static_cast<quint32>(CompoundFileFrame::kMinFramedStream));
    put_u32(h + 60, kEndOfChain); // no mini FAT
    put_u32(h + 64, 0);
    put_u32(h + 68, difat_sectors ? first_difat : kEndOfChain);
    put_u32(h + 72, difat_sectors);
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        put_u32(h + 76 + 4 * i, i < fat_sectors ? first_fat + i : kFree);
    frame.head = QByteArray(h, kSector);

    const int padding = static_cast<int>(qint64(stream_sectors) * kSector - stream_size);
    std::vector<char> tail(static_cast<size_t>(padding) +
                           size_t(kSector) * (1 + fat_sectors + difat_sectors));
    char *dir = tail.data() + padding;
    put_dir_entry(dir, QStringLiteral("Root Entry"), 5, 1, root_class_id, kEndOfChain, 0);
    put_dir_entry(dir + 128, stream_name, 2, kFree, QByteArray(), 0,
                  static_cast<quint32>(stream_size));

    char *fat = dir + kSector;
    const quint32 fat_entries = fat_sectors * (kSector / 4);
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
    quint32 listed = kHeaderFatSlots;
    for (quint32 d = 0; d < difat_sectors; ++d) {
        char *sector = difat + kSector * int(d);
        for (quint32 k = 0; k < kDifatSlots; ++k, ++listed)
            put_u32(sector + 4 * k, listed < fat_sectors ? first_fat + listed : kFree);
        put_u32(sector + 4 * kDifatSlots,
                d + 1 < difat_sectors ? first_difat + d + 1 : kEndOfChain);
    }
    frame.tail = QByteArray(tail.data(), static_cast<int>(tail.size()));
    return frame;
}
