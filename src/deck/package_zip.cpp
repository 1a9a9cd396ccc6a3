// Archives are written through the deck's zip module (lexmora_deck_zip),
// loaded from the program's own folder the first time.

#include "deck/package_zip.h"

#include "common/module_loader.h"
#include "deck/deck_zip_module_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <memory>
#include <vector>

namespace package_zip {

LEXMORA_LOADED_MODULE(deck_zip_module, LEXMORA_DECK_ZIP_MODULE_FILE, "zip");

namespace {

QByteArray native_path(const QString &path)
{
#ifdef Q_OS_WIN
    // libzip takes UTF-8 file names on Windows.
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

class Writer;

// The state of one file entry's source: the file is opened only while
// libzip reads it, so a single one is open at any time.
struct FileSource
{
    Writer *writer = nullptr;
    const Entry *entry = nullptr;
    qint64 size = 0;
    time_t mtime = 0;
    std::unique_ptr<QFile> file;
    zip_error_t error;
};

class Writer
{
public:
    Writer(const deck_zip_module::EntryTable *api, const ProgressFn &progress, const StopFn &stop,
           int file_count)
        : m_api(api), m_progress(progress), m_stop(stop), m_file_count(file_count)
    {
    }
    ~Writer()
    {
        for (const auto &source : m_sources)
            m_api->error_fini(&source->error);
    }

    FileSource *new_source(const Entry &entry)
    {
        auto source = std::make_unique<FileSource>();
        source->writer = this;
        source->entry = &entry;
        const QFileInfo info(entry.path);
        source->size = info.size();
        source->mtime = time_t(info.lastModified().toSecsSinceEpoch());
        m_api->error_init(&source->error);
        m_sources.push_back(std::move(source));
        return m_sources.back().get();
    }

    static zip_int64_t callback(void *state, void *data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        auto *source = static_cast<FileSource *>(state);
        return source->writer->serve(*source, data, length, command);
    }

    // The first failure seen while reading, in words for the user.
    const QString &failure() const { return m_failure; }

private:
    zip_int64_t fail(FileSource &source, int zip_error, const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        m_api->error_set(&source.error, zip_error, 0);
        return -1;
    }

    zip_int64_t serve(FileSource &source, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (stop_requested(m_stop))
                return fail(source, ZIP_ER_READ, QStringLiteral("stopped"));
            source.file = std::make_unique<QFile>(source.entry->path);
            if (!source.file->open(QIODevice::ReadOnly))
                return fail(source, ZIP_ER_OPEN,
                            QStringLiteral("cannot read %1: %2")
                                .arg(source.entry->path, source.file->errorString()));
            return 0;
        case ZIP_SOURCE_READ: {
            const qint64 n = source.file->read(static_cast<char *>(data),
                                               qint64(qMin<zip_uint64_t>(length, 1 << 20)));
            if (n < 0)
                return fail(source, ZIP_ER_READ,
                            QStringLiteral("cannot read %1: %2")
                                .arg(source.entry->path, source.file->errorString()));
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            source.file.reset();
            ++m_files_done;
            if (m_progress)
                m_progress(m_files_done, m_file_count);
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t))
                return fail(source, ZIP_ER_INVAL, QStringLiteral("internal error"));
            auto *st = static_cast<zip_stat_t *>(data);
            m_api->stat_init(st);
            st->size = zip_uint64_t(source.size);
            st->mtime = source.mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return zip_int64_t(sizeof(zip_stat_t));
        }
        case ZIP_SOURCE_ERROR:
            return m_api->error_to_data(&source.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0; // the state belongs to the writer
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
        default:
            m_api->error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const deck_zip_module::EntryTable *m_api;
    const ProgressFn &m_progress;
    const StopFn &m_stop;
    const int m_file_count;
    int m_files_done = 0;
    std::vector<std::unique_ptr<FileSource>> m_sources;
    QString m_failure;
};

} // namespace

bool write_archive(const QString &path, const QVector<Entry> &entries, const ProgressFn &progress,
                   const StopFn &stop, QString *error)
{
    const auto *zip = loaded_module().table(error);
    if (!zip)
        return false;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        *error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
    // An ASCII temporary name beside the target, renamed once complete.
    const QFileInfo target(path);
    QString temp_path;
    {
        QTemporaryFile temp(target.absolutePath() + QStringLiteral("/deck-XXXXXX.zip.part"));
        if (!temp.open()) {
            *error = QStringLiteral("cannot write in %1: %2")
                         .arg(target.absolutePath(), temp.errorString());
            return false;
        }
        temp_path = temp.fileName();
        temp.setAutoRemove(false);
    }
    const auto give_up = [&](const QString &why) {
        QFile::remove(temp_path);
        *error = why;
        return false;
    };

    int file_count = 0;
    for (const Entry &entry : entries)
        file_count += entry.path.isEmpty() ? 0 : 1;
    Writer writer(zip, progress, stop, file_count);
    int open_error = 0;
    zip_t *archive =
        zip->open(native_path(temp_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (!archive)
        return give_up(
            QStringLiteral("cannot write %1 (libzip error %2)").arg(path).arg(open_error));
    const auto discard = [&](const QString &why) {
        zip->discard(archive);
        return give_up(why);
    };
    for (const Entry &entry : entries) {
        if (stop_requested(stop))
            return discard(QStringLiteral("stopped"));
        zip_source_t *source =
            entry.path.isEmpty()
                ? zip->source_buffer(archive, entry.bytes.constData(),
                                     zip_uint64_t(entry.bytes.size()), 0)
                : zip->source_function(archive, &Writer::callback, writer.new_source(entry));
        if (!source)
            return discard(QStringLiteral("cannot write %1: %2")
                               .arg(path, QString::fromUtf8(zip->strerror(archive))));
        const zip_int64_t index =
            zip->file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip->source_free(source);
            return discard(QStringLiteral("cannot write %1: %2")
                               .arg(path, QString::fromUtf8(zip->strerror(archive))));
        }
        // Sound files hardly shrink: stored, they cost no deflating.
        if (zip->set_file_compression(archive, zip_uint64_t(index),
                                      entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            return discard(QStringLiteral("cannot write %1: %2")
                               .arg(path, QString::fromUtf8(zip->strerror(archive))));
    }
    // The files are read here, one after another.
    if (zip->close(archive) != 0) {
        const QString why = !writer.failure().isEmpty()
                                ? writer.failure()
                                : QStringLiteral("cannot write %1: %2")
                                      .arg(path, QString::fromUtf8(zip->strerror(archive)));
        return discard(why);
    }
    if (!QFile::rename(temp_path, path))
        return give_up(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace package_zip
