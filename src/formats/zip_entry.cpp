// Archives are opened through the zip module (lexmora_zip), loaded from the
// program's own folder at the first archive; everything opened keeps the
// module's table it came from.

#include "formats/zip_entry.h"

#include "common/module_loader.h"
#include "formats/zip_module_api.h"

#include <QFile>

namespace zip_entry {

LEXMORA_LOADED_MODULE(zip_module, LEXMORA_ZIP_MODULE_FILE, "zip");

namespace {

const zip_module::EntryTable *api()
{
    QString ignored;
    return loaded_module().table(&ignored);
}

} // namespace

const zip_module::EntryTable *module_table(QString *error)
{
    return loaded_module().table(error);
}

void ArchiveDiscard::operator()(zip *archive) const
{
    api->discard(archive);
}

Archive open_file(const QString &path)
{
    const zip_module::EntryTable *zip = api();
    if (!zip)
        return nullptr;
#ifdef Q_OS_WIN
    // libzip takes UTF-8 file names on Windows.
    const QByteArray native = path.toUtf8();
#else
    const QByteArray native = QFile::encodeName(path);
#endif
    int error = 0;
    return Archive(zip->open(native.constData(), ZIP_RDONLY, &error), ArchiveDiscard{zip});
}

Archive open_data(const QByteArray &data, DataOpen *result)
{
    DataOpen ignored;
    DataOpen &outcome = result ? *result : ignored;
    const zip_module::EntryTable *zip = api();
    if (!zip) {
        outcome = DataOpen::NoModule;
        return nullptr;
    }
    zip_error_t error;
    zip->error_init(&error);
    zip_source_t *source =
        zip->source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        zip->error_fini(&error);
        outcome = DataOpen::OutOfMemory;
        return nullptr;
    }
    Archive archive(zip->open_from_source(source, ZIP_RDONLY, &error), ArchiveDiscard{zip});
    zip->error_fini(&error);
    if (!archive) {
        zip->source_free(source);
        outcome = DataOpen::NotAnArchive;
        return nullptr;
    }
    outcome = DataOpen::Ok;
    return archive;
}

EntryDevice::EntryDevice(const zip_module::EntryTable *api, zip_file *file, qint64 max_size)
    : m_api(api), m_file(file), m_max_size(max_size)
{
    open(QIODevice::ReadOnly);
}

EntryDevice::~EntryDevice()
{
    m_api->fclose(m_file);
}

qint64 EntryDevice::readData(char *data, qint64 max_size)
{
    if (m_failed || m_finished)
        return -1;
    // QIODevice asks for 0 bytes when its buffer is exactly full; zip_fread's
    // 0 would then look like the end of the entry.
    if (max_size <= 0)
        return 0;
    const zip_int64_t n = m_api->fread(m_file, data, zip_uint64_t(max_size));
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
    // An archive exists only once the module is loaded; a suite may have
    // pointed the loader elsewhere since.
    const zip_module::EntryTable *zip = api();
    if (!zip)
        return OpenResult::Unreadable;
    const zip_int64_t index = zip->name_locate(archive, name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return OpenResult::Missing;
    zip_stat_t st;
    zip->stat_init(&st);
    if (zip->stat_index(archive, zip_uint64_t(index), 0, &st) != 0)
        return OpenResult::Unreadable;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(max_size))
        return OpenResult::TooLarge;
    zip_file_t *file = zip->fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return OpenResult::Unreadable;
    device->reset(new EntryDevice(zip, file, max_size));
    return OpenResult::Ok;
}

} // namespace zip_entry
