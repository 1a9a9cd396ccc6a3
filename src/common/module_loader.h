#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>

// Libraries that only some work needs (FFmpeg, poppler, Qt Network,
// libzip, libxlsxwriter, gumbo) live in modules of their own beside the programs and are loaded the first
// time that work is done, so that the programs start without them.
//
// A module exports one C-linkage function, named by its entry symbol, that
// returns its entry table. Every table begins with the two fields of
// `TableHeader`; a table from another build (another version or size) is
// refused. Modules are looked for by absolute path in the running program's
// own folder only, never along the library search path.
namespace module_loader {

struct TableHeader
{
    int version;
    int size; // sizeof the whole table on the module's side
};

// The folder of the running program, where its modules are installed.
// Empty when it cannot be told.
QString program_folder();

class Module
{
public:
    // `file_name`, e.g. "lexmora_pdf.so"; `label` names the module in the
    // user's language in a failure ("音频", "PDF"); `version` and `size` are
    // what this build expects of the table.
    Module(QString file_name, QString label, const char *entry_symbol, int version, int size);
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    QString file_name() const { return m_file_name; }

    // The module's entry table, loading the module on the first call. Null,
    // with a reason naming the module, the folder and the cause, when it
    // cannot be loaded; a later call tries again. A loaded module stays
    // loaded for the life of the process. `Table` is the table type the
    // module's entry function returns: the function is called through its
    // own type, `const Table *(*)()`.
    template <class Table>
    const Table *table(QString *error)
    {
        return static_cast<const Table *>(entry_table(error, &call_entry<Table>));
    }

    // Tests only: look in `folder` instead, loading again on every call,
    // until called with an empty string.
    void set_folder_for_tests(const QString &folder);

private:
    // Calls a resolved entry function through its real type: a call through
    // any other function type is undefined behaviour.
    using Invoke = const void *(*)(QFunctionPointer entry);
    template <class Table>
    static const void *call_entry(QFunctionPointer entry)
    {
        return reinterpret_cast<const Table *(*)()>(entry)();
    }

    const void *entry_table(QString *error, Invoke invoke);
    const void *load_from(const QString &folder, Invoke invoke, QString *error) const;
    QString cannot_load(const QString &reason) const;

    const QString m_file_name;
    const QString m_label;
    const char *const m_entry_symbol;
    const int m_version;
    const int m_size;

    std::mutex m_mutex;
    const void *m_table = nullptr;
    QString m_test_folder;
};

} // namespace module_loader
