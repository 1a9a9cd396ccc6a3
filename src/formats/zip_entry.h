#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

// libzip's zip_t and zip_file_t.
struct zip;
struct zip_file;

namespace zip_module {
struct EntryTable;
}

// Entries of a zip archive (libzip), each read as it is inflated and cut off
// past a size limit, whatever size the archive claims for it.
//
// libzip lives in the module lexmora_zip beside the programs, loaded the
// first time an archive is opened; programs that never open one never load
// libzip. Without the module no archive opens: `load_module` gives the
// reason to show.
namespace zip_entry {

struct ArchiveDiscard
{
    const zip_module::EntryTable *api = nullptr;
    void operator()(zip *archive) const;
};
using Archive = std::unique_ptr<zip, ArchiveDiscard>;

// The archive in a file; null when it cannot be opened as a zip archive or
// the module cannot be loaded.
Archive open_file(const QString &path);

enum class DataOpen { Ok, OutOfMemory, NotAnArchive, NoModule };

// An archive held in `data`, which must outlive it; null with the reason in
// `result` when it cannot be opened.
Archive open_data(const QByteArray &data, DataOpen *result = nullptr);

// One open entry as a sequential device; it owns the entry handle. Reading
// fails once more than `max_size` bytes have come out or inflating fails;
// the end of the entry is the device's end of data.
class EntryDevice final : public QIODevice
{
public:
    EntryDevice(const zip_module::EntryTable *api, zip_file *file, qint64 max_size);
    ~EntryDevice() override;

    bool isSequential() const override { return true; }
    // Inflating failed or the limit was passed.
    bool failed() const { return m_failed; }
    // The entry turned out larger than the limit.
    bool exceeded() const { return m_exceeded; }

protected:
    qint64 readData(char *data, qint64 max_size) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const zip_module::EntryTable *m_api;
    zip_file *m_file;
    qint64 m_max_size;
    qint64 m_total = 0;
    bool m_failed = false;
    bool m_exceeded = false;
    bool m_finished = false;
};

enum class OpenResult {
    Ok,
    Missing,    // no entry of that name (compared without case)
    TooLarge,   // the archive says it is larger than the limit
    Unreadable, // its directory record or its data cannot be opened
};

// Opens the entry `name` (UTF-8) to read at most `max_size` bytes of it;
// `device` is set only when the result is Ok.
OpenResult open(zip *archive, const QByteArray &name, qint64 max_size,
                std::unique_ptr<EntryDevice> *device);

// The module's file name; loading it (false and the reason, in the user's
// language, when it cannot be loaded); and, for the suites, looking for it
// in another folder (an empty string goes back to the program's folder).
QString module_file_name();
bool load_module(QString *error);
void set_module_folder_for_tests(const QString &folder);

// The module's table for the archive writer (zip_writer), which shares the
// module; null, with the reason as for load_module, when it cannot be loaded.
const zip_module::EntryTable *module_table(QString *error);

} // namespace zip_entry
