#pragma once

// The entry table between the package writer (linked into the programs) and
// the deck's zip module (lexmora_deck_zip, loaded on first use), which alone
// links libzip. The members are libzip's own functions, typed from its
// header, so a signature cannot drift; the writer includes that header for
// its types only. The reading module of formats/ offers no writing, so the
// package has a module of its own; the library is loaded once either way.

#include <QtGlobal>
#include <zip.h>

namespace deck_zip_module {

// Raise whenever the table changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    decltype(&::zip_open) open;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_set_file_compression) set_file_compression;
    decltype(&::zip_source_function) source_function;
    decltype(&::zip_source_buffer) source_buffer;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_set) error_set;
    decltype(&::zip_error_to_data) error_to_data;
    decltype(&::zip_stat_init) stat_init;
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_deck_zip_entry_table";

} // namespace deck_zip_module

extern "C" Q_DECL_EXPORT const deck_zip_module::EntryTable *lexmora_deck_zip_entry_table();
