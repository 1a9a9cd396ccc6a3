#pragma once

// The entry table between the archive code linked into the programs
// (zip_entry, which reads, and zip_writer, which writes) and the zip module
// (lexmora_zip, loaded on first use), which alone links libzip and what it
// pulls in (libcrypto, bzip2, zstd, lzma). The members are libzip's
// own functions, typed from libzip's header, so a signature cannot drift;
// the programs include that header for its types only. Only the one
// C-linkage function below is exported from the module; the version and
// size fields catch a module left over from another build.

#include <QtGlobal>
#include <zip.h>

namespace zip_module {

// Raise whenever the table changes.
constexpr int entry_table_version = 2;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    decltype(&::zip_open) open;
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_name_locate) name_locate;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;

    // Writing (zip_writer).
    decltype(&::zip_close) close;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_set_file_compression) set_file_compression;
    decltype(&::zip_source_function) source_function;
    decltype(&::zip_source_function_create) source_function_create;
    decltype(&::zip_source_buffer) source_buffer;
    decltype(&::zip_source_seek_compute_offset) source_seek_compute_offset;
    decltype(&::zip_error_set) error_set;
    decltype(&::zip_error_to_data) error_to_data;
    decltype(&::zip_error_strerror) error_strerror;
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_zip_entry_table";

} // namespace zip_module

extern "C" Q_DECL_EXPORT const zip_module::EntryTable *lexmora_zip_entry_table();
