// Archives are written through the zip module that zip_entry loads: libzip
// packs the entries, and two kinds of source callbacks of ours feed it, one
// reading each file entry while it is packed, one taking the archive's bytes
// into the caller's file (so libzip makes no temporary file of its own).

#include "formats/zip_writer.h"

#include "common/system_reason.h"
#include "formats/zip_entry.h"
#include "formats/zip_module_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

namespace zip_writer {

namespace {

// What the callbacks saw go wrong first; libzip's own error says less.
struct FirstFailure
{
    Outcome outcome;

    void note(Failure kind, const QString &reason, const QString &detail,
              const QString &file = QString())
    {
        if (outcome.failure == Failure::None)
            outcome = Outcome{kind, reason, detail, file};
    }
    // A write of the archive's own file that failed.
    void note_write(const QFileDevice &device)
    {
        note(Failure::Write, system_reason::chinese(device.errorString()), device.errorString());
    }
};

// The archive's file as a libzip read/write source. What it held before is
// never read: the archive is made new, so it reads as empty. Writes are
// gathered here and written out whole: Qt's own buffer reports a short
// write (a disk that fills up half-way) without the system's reason.
class OutputFile
{
public:
    OutputFile(const zip_module::EntryTable *api, const QString &path, FirstFailure *first)
        : m_api(api), m_file(path), m_first(first)
    {
        m_api->error_init(&m_error);
        m_buffer.reserve(buffer_size);
    }
    ~OutputFile() { m_api->error_fini(&m_error); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool open()
    {
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return true;
        m_first->note_write(m_file);
        return false;
    }

    static zip_int64_t callback(void *state, void *data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        return static_cast<OutputFile *>(state)->serve(data, length, command);
    }

private:
    static constexpr int buffer_size = 1 << 16;

    zip_int64_t write_failed()
    {
        m_first->note_write(m_file);
        m_api->error_set(&m_error, ZIP_ER_WRITE, 0);
        return -1;
    }

    zip_int64_t invalid()
    {
        m_api->error_set(&m_error, ZIP_ER_INVAL, 0);
        return -1;
    }

    // Writes all of `data`: after a short write the next one fails with
    // the reason (or goes on where the first stopped).
    bool write_out(const char *data, qint64 length)
    {
        while (length > 0) {
            const qint64 n = m_file.write(data, length);
            if (n <= 0)
                return false;
            data += n;
            length -= n;
        }
        return true;
    }

    bool flush()
    {
        const bool written = write_out(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return written;
    }

    // The offset that a seek asks for, from `current` in data of `size` bytes.
    zip_int64_t seek_target(void *data, zip_uint64_t length, qint64 current, qint64 size)
    {
        if (length < sizeof(zip_source_args_seek_t))
            return invalid();
        const auto *args = static_cast<const zip_source_args_seek_t *>(data);
        qint64 base = 0;
        switch (args->whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = current;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return invalid();
        }
        const qint64 target = base + args->offset;
        return target < 0 ? invalid() : target;
    }

    zip_int64_t serve(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        // Reading what the file held: nothing.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_SEEK:
            return m_api->source_seek_compute_offset(0, 0, data, length, &m_error) < 0 ? -1 : 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t))
                return invalid();
            auto *st = static_cast<zip_stat_t *>(data);
            m_api->stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return zip_int64_t(sizeof(zip_stat_t));
        }
        // Writing the archive.
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_REMOVE:
            m_buffer.clear();
            return m_file.seek(0) && m_file.resize(0) ? 0 : write_failed();
        case ZIP_SOURCE_WRITE: {
            const char *bytes = static_cast<const char *>(data);
            if (m_buffer.size() + qint64(length) > buffer_size) {
                if (!flush() || !write_out(bytes, qint64(length)))
                    return write_failed();
            } else {
                m_buffer.append(bytes, int(length));
            }
            return zip_int64_t(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            if (!flush())
                return write_failed();
            const zip_int64_t target = seek_target(data, length, m_file.pos(), m_file.size());
            if (target < 0)
                return -1;
            return m_file.seek(target) ? 0 : write_failed();
        }
        case ZIP_SOURCE_TELL_WRITE:
            return m_file.pos() + m_buffer.size();
        case ZIP_SOURCE_COMMIT_WRITE:
            return flush() ? 0 : write_failed();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            m_buffer.clear();
            return 0; // the caller removes the file
        case ZIP_SOURCE_ERROR:
            return m_api->error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            return 0; // owned by write_archive
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            m_api->error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const zip_module::EntryTable *m_api;
    QFile m_file;
    FirstFailure *m_first;
    QByteArray m_buffer;
    zip_error_t m_error;
};

class EntryFiles;

// One file entry's source: the file is opened only while libzip reads it,
// so a single one is open at any time.
struct FileSource
{
    EntryFiles *files = nullptr;
    const Entry *entry = nullptr;
    qint64 size = 0;
    time_t mtime = 0;
    std::unique_ptr<QFile> file;
    zip_error_t error;
};

class EntryFiles
{
public:
    EntryFiles(const zip_module::EntryTable *api, const ProgressFn &progress, const StopFn &stop,
               int file_count, FirstFailure *first)
        : m_api(api), m_progress(progress), m_stop(stop), m_file_count(file_count), m_first(first)
    {
    }
    ~EntryFiles()
    {
        for (const auto &source : m_sources)
            m_api->error_fini(&source->error);
    }
    EntryFiles(const EntryFiles &) = delete;
    EntryFiles &operator=(const EntryFiles &) = delete;

    FileSource *new_source(const Entry &entry)
    {
        auto source = std::make_unique<FileSource>();
        source->files = this;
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
        return source->files->serve(*source, data, length, command);
    }

private:
    zip_int64_t fail(FileSource &source, int zip_error)
    {
        m_api->error_set(&source.error, zip_error, 0);
        return -1;
    }

    zip_int64_t cannot_read(FileSource &source)
    {
        const QString words = source.file->errorString();
        m_first->note(
            Failure::Read,
            QStringLiteral("无法读取“%1”：%2")
                .arg(QDir::toNativeSeparators(source.entry->path), system_reason::chinese(words)),
            words, source.entry->path);
        return fail(source, ZIP_ER_READ);
    }

    zip_int64_t serve(FileSource &source, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (m_stop && m_stop()) {
                m_first->note(Failure::Stopped, QString(), QString());
                return fail(source, ZIP_ER_READ);
            }
            source.file = std::make_unique<QFile>(source.entry->path);
            return source.file->open(QIODevice::ReadOnly) ? 0 : cannot_read(source);
        case ZIP_SOURCE_READ: {
            const qint64 n = source.file->read(static_cast<char *>(data),
                                               qint64(qMin<zip_uint64_t>(length, 1 << 20)));
            return n < 0 ? cannot_read(source) : n;
        }
        case ZIP_SOURCE_CLOSE:
            source.file.reset();
            ++m_files_done;
            if (m_progress)
                m_progress(m_files_done, m_file_count);
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                return fail(source, ZIP_ER_INVAL);
            }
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
            return 0; // owned by EntryFiles
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
        default:
            return fail(source, ZIP_ER_OPNOTSUPP);
        }
    }

    const zip_module::EntryTable *m_api;
    const ProgressFn &m_progress;
    const StopFn &m_stop;
    const int m_file_count;
    int m_files_done = 0;
    FirstFailure *m_first;
    std::vector<std::unique_ptr<FileSource>> m_sources;
};

// An archive not closed is discarded: nothing more is written.
struct Discard
{
    const zip_module::EntryTable *api;
    void operator()(zip_t *archive) const { api->discard(archive); }
};

Outcome outcome(Failure failure, const QString &reason, const QString &detail = QString())
{
    return Outcome{failure, reason, detail, QString()};
}

Outcome library_failure(const QString &words)
{
    return outcome(Failure::Library, QStringLiteral("zip 库出错（%1）").arg(words), words);
}

} // namespace

Outcome write_archive(const QString &path, const QVector<Entry> &entries,
                      const ProgressFn &progress, const StopFn &stop)
{
    QString reason;
    const zip_module::EntryTable *zip = zip_entry::module_table(&reason);
    if (!zip)
        return outcome(Failure::NoModule, reason);
    // libzip writes no archive without entries (it removes the file instead).
    if (entries.isEmpty())
        return outcome(Failure::Library, QStringLiteral("压缩包中没有内容"),
                       QStringLiteral("no entries"));

    FirstFailure first;
    int file_count = 0;
    for (const Entry &entry : entries)
        file_count += entry.path.isEmpty() ? 0 : 1;
    // Declared before the archive, which calls into them until it is gone.
    EntryFiles files(zip, progress, stop, file_count, &first);
    OutputFile output(zip, path, &first);
    if (!output.open())
        return first.outcome;

    zip_error_t error;
    zip->error_init(&error);
    zip_source_t *target = zip->source_function_create(&OutputFile::callback, &output, &error);
    std::unique_ptr<zip_t, Discard> archive(
        target ? zip->open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr,
        Discard{zip});
    if (!archive) {
        const QString words = QString::fromUtf8(zip->error_strerror(&error));
        zip->error_fini(&error);
        if (target)
            zip->source_free(target);
        return library_failure(words);
    }
    zip->error_fini(&error);
    const auto library_failed = [&] {
        return library_failure(QString::fromUtf8(zip->strerror(archive.get())));
    };

    for (const Entry &entry : entries) {
        if (stop && stop())
            return outcome(Failure::Stopped, QString());
        zip_source_t *source = entry.path.isEmpty()
                                   ? zip->source_buffer(archive.get(), entry.bytes.constData(),
                                                        zip_uint64_t(entry.bytes.size()), 0)
                                   : zip->source_function(archive.get(), &EntryFiles::callback,
                                                          files.new_source(entry));
        if (!source)
            return library_failed();
        const zip_int64_t index =
            zip->file_add(archive.get(), entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip->source_free(source);
            return library_failed();
        }
        if (zip->set_file_compression(archive.get(), zip_uint64_t(index),
                                      entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
            return library_failed();
    }
    // The files are read and the archive written here.
    if (zip->close(archive.get()) != 0) {
        if (first.outcome.failure != Failure::None)
            return first.outcome;
        return library_failed();
    }
    (void)archive.release(); // closed, and freed with it
    return Outcome();
}

} // namespace zip_writer
