#include "formats/compound_file_reader.h"

#include <algorithm>
#include <climits>

namespace {

constexpr quint32 end_of_chain = 0xFFFFFFFE;
constexpr quint32 no_stream = 0xFFFFFFFF;
constexpr int header_difat_entries = 109;
constexpr int mini_sector_shift = 6;
constexpr quint32 mini_stream_cutoff = 4096;
constexpr int entry_size = 128;

quint16 u16(const QByteArray &data, qint64 at)
{
    return quint16(quint8(data[int(at)]) | (quint8(data[int(at + 1)]) << 8));
}

quint32 u32(const QByteArray &data, qint64 at)
{
    return quint32(u16(data, at)) | (quint32(u16(data, at + 2)) << 16);
}

QString damaged(const QString &detail)
{
    return QStringLiteral("复合文档已损坏（%1）").arg(detail);
}

} // namespace

qint64 CompoundFileReader::sector_offset(quint32 sector) const
{
    return (qint64(sector) + 1) << m_sector_shift;
}

// The sectors of the chain that begins at `start` in `table`, at most
// `limit` of them (the number a stream of known size needs; the chain may go
// on after them). A chain without a known size ends at its end-of-chain mark
// and may hold no more sectors than the table has entries.
bool CompoundFileReader::chain(const std::vector<quint32> &table, quint32 start, quint64 limit,
                               std::vector<quint32> *sectors, QString *error) const
{
    sectors->clear();
    std::vector<bool> seen(table.size(), false);
    quint32 sector = start;
    while (sectors->size() < limit) {
        if (sector == end_of_chain)
            break;
        if (sector >= table.size()) {
            *error = damaged(QStringLiteral("扇区编号 %1 超出范围").arg(sector));
            return false;
        }
        if (seen[sector]) {
            *error = damaged(QStringLiteral("扇区链在扇区 %1 处成环").arg(sector));
            return false;
        }
        seen[sector] = true;
        sectors->push_back(sector);
        sector = table[sector];
    }
    return true;
}

bool CompoundFileReader::open(const QByteArray &file, QString *error)
{
    m_file = &file;
    m_fat.clear();
    m_mini_fat.clear();
    m_mini_stream.clear();
    m_entries.clear();
    m_top.clear();

    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (file.size() < 512 || !file.startsWith(QByteArray::fromRawData(signature, 8))) {
        *error = QStringLiteral("不是复合文档（OLE2）文件");
        return false;
    }
    const quint16 major = u16(file, 26);
    const quint16 shift = u16(file, 30);
    if (u16(file, 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        u16(file, 32) != mini_sector_shift || u32(file, 56) != mini_stream_cutoff) {
        *error = damaged(QStringLiteral("文件头无效"));
        return false;
    }
    m_sector_shift = shift;
    const qint64 sector_size = qint64(1) << shift;
    if (file.size() <= sector_size) {
        *error = damaged(QStringLiteral("文件被截断"));
        return false;
    }
    m_sector_count = quint32((file.size() - sector_size + sector_size - 1) / sector_size);
    const quint32 per_sector = quint32(sector_size / 4);
    // A sector that a table reads from must lie whole in the file.
    auto whole_sector = [&](quint32 sector) {
        return sector < m_sector_count && sector_offset(sector) + sector_size <= file.size();
    };

    // The FAT's own sectors: the first 109 in the header, the rest in the
    // DIFAT chain, each DIFAT sector ending with the number of the next.
    const quint32 fat_sectors = u32(file, 44);
    if (fat_sectors > m_sector_count) {
        *error = damaged(QStringLiteral("FAT 扇区数 %1 超出文件").arg(fat_sectors));
        return false;
    }
    std::vector<quint32> fat_list;
    fat_list.reserve(fat_sectors);
    for (int i = 0; i < header_difat_entries && fat_list.size() < fat_sectors; ++i)
        fat_list.push_back(u32(file, 76 + 4 * i));
    quint32 difat = u32(file, 68);
    std::vector<bool> seen_difat(m_sector_count, false);
    while (fat_list.size() < fat_sectors) {
        if (!whole_sector(difat)) {
            *error = damaged(QStringLiteral("DIFAT 扇区 %1 超出文件").arg(difat));
            return false;
        }
        if (seen_difat[difat]) {
            *error = damaged(QStringLiteral("DIFAT 扇区链在扇区 %1 处成环").arg(difat));
            return false;
        }
        seen_difat[difat] = true;
        const qint64 at = sector_offset(difat);
        for (quint32 i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors; ++i)
            fat_list.push_back(u32(file, at + 4 * i));
        difat = u32(file, at + 4 * (per_sector - 1));
    }
    // Entries past the file's last sector could only point outside it.
    m_fat.reserve(std::min<quint64>(quint64(fat_sectors) * per_sector, m_sector_count));
    for (const quint32 sector : fat_list) {
        if (!whole_sector(sector)) {
            *error = damaged(QStringLiteral("FAT 扇区 %1 超出文件").arg(sector));
            return false;
        }
        const qint64 at = sector_offset(sector);
        for (quint32 i = 0; i < per_sector && m_fat.size() < m_sector_count; ++i)
            m_fat.push_back(u32(file, at + 4 * i));
    }

    // The directory: a chain of its own, 128 bytes an entry.
    std::vector<quint32> sectors;
    if (!chain(m_fat, u32(file, 48), m_fat.size(), &sectors, error))
        return false;
    if (sectors.empty()) {
        *error = damaged(QStringLiteral("没有目录"));
        return false;
    }
    for (const quint32 sector : sectors) {
        if (!whole_sector(sector)) {
            *error = damaged(QStringLiteral("目录扇区 %1 被截断").arg(sector));
            return false;
        }
        for (qint64 at = sector_offset(sector); at < sector_offset(sector) + sector_size;
             at += entry_size) {
            Entry entry;
            entry.type = quint8(file[int(at + 66)]);
            const int name_bytes = u16(file, at + 64);
            if (entry.type != 0 && name_bytes >= 2 && name_bytes <= 64 && name_bytes % 2 == 0) {
                for (int i = 0; i + 2 < name_bytes; i += 2)
                    entry.name.append(QChar(u16(file, at + i)));
            }
            entry.left = u32(file, at + 68);
            entry.right = u32(file, at + 72);
            entry.child = u32(file, at + 76);
            entry.start = u32(file, at + 116);
            entry.size = u32(file, at + 120);
            if (major == 4) // version 3 leaves the high half undefined
                entry.size |= quint64(u32(file, at + 124)) << 32;
            m_entries.push_back(entry);
        }
    }
    if (m_entries.front().type != 5) {
        *error = damaged(QStringLiteral("没有根目录项"));
        return false;
    }

    // The root's children form a tree through their left and right links.
    std::vector<bool> seen_entry(m_entries.size(), false);
    std::vector<quint32> pending{m_entries.front().child};
    seen_entry[0] = true;
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id == no_stream)
            continue;
        if (id >= m_entries.size()) {
            *error = damaged(QStringLiteral("目录项编号 %1 超出范围").arg(id));
            return false;
        }
        if (seen_entry[id]) {
            *error = damaged(QStringLiteral("目录树在目录项 %1 处成环").arg(id));
            return false;
        }
        seen_entry[id] = true;
        m_top.push_back(id);
        pending.push_back(m_entries[id].right);
        pending.push_back(m_entries[id].left);
    }

    // The mini FAT and the mini stream (held by the root entry), which hold
    // the streams shorter than the cutoff.
    const quint32 mini_fat_sectors = u32(file, 64);
    if (mini_fat_sectors > 0) {
        if (!chain(m_fat, u32(file, 60), mini_fat_sectors, &sectors, error))
            return false;
        if (sectors.size() < mini_fat_sectors) {
            *error = damaged(QStringLiteral("迷你 FAT 比文件头所说的短"));
            return false;
        }
        for (const quint32 sector : sectors) {
            if (!whole_sector(sector)) {
                *error = damaged(QStringLiteral("迷你 FAT 扇区 %1 被截断").arg(sector));
                return false;
            }
            const qint64 at = sector_offset(sector);
            for (quint32 i = 0; i < per_sector; ++i)
                m_mini_fat.push_back(u32(file, at + 4 * i));
        }
    }
    const Entry &root = m_entries.front();
    if (root.size > 0 && root.start != end_of_chain) {
        if (!read_chain(root.start, root.size, &m_mini_stream, error))
            return false;
    }
    return true;
}

// `size` bytes from the regular sectors of the chain at `start`.
bool CompoundFileReader::read_chain(quint32 start, quint64 size, QByteArray *out,
                                    QString *error) const
{
    const qint64 sector_size = qint64(1) << m_sector_shift;
    const quint64 needed = (size + quint64(sector_size) - 1) / quint64(sector_size);
    if (needed > m_sector_count) {
        *error = damaged(QStringLiteral("流的大小超出文件"));
        return false;
    }
    std::vector<quint32> sectors;
    if (!chain(m_fat, start, needed, &sectors, error))
        return false;
    if (sectors.size() < needed) {
        *error = damaged(QStringLiteral("扇区链比流短"));
        return false;
    }
    out->clear();
    out->reserve(int(size));
    for (const quint32 sector : sectors) {
        const qint64 at = sector_offset(sector);
        const qint64 take = std::min<qint64>(sector_size, qint64(size) - out->size());
        if (sector >= m_sector_count || at + take > m_file->size()) {
            out->clear();
            *error = damaged(QStringLiteral("文件被截断"));
            return false;
        }
        out->append(m_file->constData() + at, int(take));
    }
    return true;
}

QStringList CompoundFileReader::stream_names() const
{
    QStringList names;
    for (const quint32 id : m_top) {
        if (m_entries[id].type == 2)
            names << m_entries[id].name;
    }
    return names;
}

const CompoundFileReader::Entry *CompoundFileReader::find(const QString &name) const
{
    for (const quint32 id : m_top) {
        const Entry &entry = m_entries[id];
        if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

bool CompoundFileReader::has_stream(const QString &name) const
{
    return find(name) != nullptr;
}

bool CompoundFileReader::read_stream(const QString &name, qint64 max_size, QByteArray *data,
                                     QString *error, bool *too_large) const
{
    data->clear();
    if (too_large)
        *too_large = false;
    const Entry *entry = find(name);
    if (!entry) {
        *error = QStringLiteral("复合文档中没有“%1”流").arg(name);
        return false;
    }
    if (entry->size > quint64(max_size) || entry->size > quint64(INT_MAX)) {
        if (too_large)
            *too_large = true;
        *error = QStringLiteral("“%1”流有 %2 字节，超过 %3 字节的上限")
                     .arg(name)
                     .arg(entry->size)
                     .arg(max_size);
        return false;
    }
    if (entry->size >= mini_stream_cutoff)
        return read_chain(entry->start, entry->size, data, error);

    // Short streams live in the mini stream, 64 bytes a mini sector.
    const quint64 needed = (entry->size + 63) >> mini_sector_shift;
    std::vector<quint32> sectors;
    if (!chain(m_mini_fat, entry->start, needed, &sectors, error))
        return false;
    if (sectors.size() < needed) {
        *error = damaged(QStringLiteral("迷你扇区链比流短"));
        return false;
    }
    data->reserve(int(entry->size));
    for (const quint32 sector : sectors) {
        const qint64 at = qint64(sector) << mini_sector_shift;
        const qint64 take = std::min<qint64>(64, qint64(entry->size) - data->size());
        if (at + take > m_mini_stream.size()) {
            data->clear();
            *error = damaged(QStringLiteral("迷你扇区 %1 超出迷你流").arg(sector));
            return false;
        }
        data->append(m_mini_stream.constData() + at, int(take));
    }
    return true;
}
