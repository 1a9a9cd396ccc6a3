#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>
#include <utility>

// Libraries that only some work needs (FFmpeg, poppler, Qt Network, libzip,
// libxlsxwriter, gumbo) live in modules of their own beside the programs and
// are loaded the first time that work is done, so that the programs start
// without them.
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

// One module: its file, its entry and what this build expects of its table.
// Made through `TypedModule`, which binds it to its table type.
class Module
{
public:
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    QString file_name() const { return m_file_name; }

    // Loads the module on the first call. False, with a reason naming the
    // module, the folder and the cause, when it cannot be loaded; a later
    // call tries again. A loaded module stays loaded for the life of the
    // process.
    bool load(QString *error) { return entry_table(error) != nullptr; }

    // Tests only: look in `folder` instead, loading again on every call,
    // until called with an empty string.
    void set_folder_for_tests(const QString &folder);

protected:
    // Calls a resolved entry function through its real type: a call through
    // any other function type is undefined behaviour.
    using Invoke = const void *(*)(QFunctionPointer entry);
    template <class Table> static const void *call_entry(QFunctionPointer entry)
    {
        return reinterpret_cast<const Table *(*)()>(entry)();
    }

    // `label` names the module in the user's language in a failure ("音频",
    // "PDF"); `version` and `size` are what this build expects of the table.
    Module(QString file_name, QString label, const char *entry_symbol, int version, int size,
           Invoke invoke);
    ~Module() = default;

    const void *entry_table(QString *error);

private:
    const void *load_from(const QString &folder, QString *error) const;
    QString cannot_load(const QString &reason) const;

    const QString m_file_name;
    const QString m_label;
    const char *const m_entry_symbol;
    const int m_version;
    const int m_size;
    const Invoke m_invoke;

    std::mutex m_mutex;
    const void *m_table = nullptr;
    QString m_test_folder;
};

// A module whose entry function, named by `entry_symbol`, returns a
// `const Table *`: the function is called through that type, and the table
// must be of `version` and of the size of `Table`.
template <class Table> class TypedModule final : public Module
{
public:
    TypedModule(QString file_name, QString label, const char *entry_symbol, int version)
        : Module(std::move(file_name), std::move(label), entry_symbol, version, int(sizeof(Table)),
                 &call_entry<Table>)
    {
    }

    // The entry table, loading the module on the first call; null, with the
    // reason, as for load().
    const Table *table(QString *error) { return static_cast<const Table *>(entry_table(error)); }
};

} // namespace module_loader

// What each library that loads a module gives in its own namespace, where
// this stands: `loaded_module()`, the module for the library's own code
// (file-local), and the three functions that its header declares:
//   QString module_file_name();                   // e.g. "lexmora_pdf.so"
//   bool load_module(QString *error);             // Module::load
//   void set_module_folder_for_tests(const QString &folder);
// `API` is the namespace of the module's api header, which names its
// `EntryTable`, `entry_symbol` and `entry_table_version`; `FILE_NAME` is the
// file name that lexmora_add_loaded_module defines (LEXMORA_<NAME>_MODULE_FILE);
// `LABEL` names the module in a failure.
#define LEXMORA_LOADED_MODULE(API, FILE_NAME, LABEL)                                               \
    namespace {                                                                                    \
    module_loader::TypedModule<API::EntryTable> &loaded_module()                                   \
    {                                                                                              \
        static module_loader::TypedModule<API::EntryTable> module(                                 \
            QStringLiteral(FILE_NAME), QStringLiteral(LABEL), API::entry_symbol,                   \
            API::entry_table_version);                                                             \
        return module;                                                                             \
    }                                                                                              \
    }                                                                                              \
    QString module_file_name()                                                                     \
    {                                                                                              \
        return loaded_module().file_name();                                                        \
    }                                                                                              \
    bool load_module(QString *error)                                                               \
    {                                                                                              \
        return loaded_module().load(error);                                                        \
    }                                                                                              \
    void set_module_folder_for_tests(const QString &folder)                                        \
    {                                                                                              \
        loaded_module().set_folder_for_tests(folder);                                              \
    }                                                                                              \
    static_assert(true, "a semicolon follows")
