#include "formats/zip_entry.h"

#include <QFile>
#include <zip.h>

namespace zip_entry {

void ArchiveDiscard::operator()(zip *archive) const
{
    zip_discard(archive);
}

Archive open_file(const QString &path)
{
#ifdef Q_OS_WIN
    // libzip takes UTF-8 file names on Windows.
    const QByteArray native = path.toUtf8();
#else
    const QByteArray native = QFile::encodeName(path);
#endif
    int error = 0;
    return Archive(zip_open(native.constData(), ZIP_RDONLY, &error));
}

Archive open_data(const QByteArray &data, DataOpen *result)
{
    DataOpen ignored;
    DataOpen &outcome = result ? *result : ignored;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        outcome = DataOpen::OutOfMemory;
        return nullptr;
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        outcome = DataOpen::NotAnArchive;
        return nullptr;
    }
    outcome = DataOpen::Ok;
    return archive;
}

EntryDevice::EntryDevice(zip_file *file, qint64 max_size) : m_file(file), m_max_size(max_size)
{
    open(QIODevice::ReadOnly);
}

EntryDevice::~EntryDevice()
{
    zip_fclose(m_file);
}

qint64 EntryDevice::readData(char *data, qint64 max_size)
{
    if (m_failed || m_finished)
        return -1;
    // QIODevice asks for 0 bytes when its buffer is exactly full; zip_fread's
    // 0 would then look like the end of the entry.
    if (max_size <= 0)
        return 0;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(max_size));
    if (n < 0) {
        m_failed = true;
        return -1;
    }
    if (n == 0) {
        m_finished = true;
        return -1;
    }
    m_total += n;
    if (m_total > m_max_size) {
        m_failed = true;
        m_exceeded = true;
        return -1;
    }
    return n;
}

OpenResult open(zip *archive, const QByteArray &name, qint64 max_size,
                std::unique_ptr<EntryDevice> *device)
{
    device->reset();
    const zip_int64_t index = zip_name_locate(archive, name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return OpenResult::Missing;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0)
        return OpenResult::Unreadable;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(max_size))
        return OpenResult::TooLarge;
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return OpenResult::Unreadable;
    device->reset(new EntryDevice(file, max_size));
    return OpenResult::Ok;
}

} // namespace zip_entry
