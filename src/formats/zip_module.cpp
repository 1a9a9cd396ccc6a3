// The zip module (lexmora_zip): libzip, loaded the first time an archive is
// opened (.docx, .xlsx word lists) or written (the example workbooks, the
// study deck's package).

#include "formats/zip_module_api.h"

extern "C" Q_DECL_EXPORT const zip_module::EntryTable *lexmora_zip_entry_table()
{
    // Filled by name: functions of the same type cannot trade places.
    static const zip_module::EntryTable table = [] {
        zip_module::EntryTable t{};
        t.version = zip_module::entry_table_version;
        t.size = int(sizeof t);
        t.open = zip_open;
        t.discard = zip_discard;
        t.error_init = zip_error_init;
        t.error_fini = zip_error_fini;
        t.source_buffer_create = zip_source_buffer_create;
        t.source_free = zip_source_free;
        t.open_from_source = zip_open_from_source;
        t.name_locate = zip_name_locate;
        t.stat_init = zip_stat_init;
        t.stat_index = zip_stat_index;
        t.fopen_index = zip_fopen_index;
        t.fread = zip_fread;
        t.fclose = zip_fclose;
        t.close = zip_close;
        t.strerror = zip_strerror;
        t.file_add = zip_file_add;
        t.set_file_compression = zip_set_file_compression;
        t.source_function = zip_source_function;
        t.source_function_create = zip_source_function_create;
        t.source_buffer = zip_source_buffer;
        t.source_seek_compute_offset = zip_source_seek_compute_offset;
        t.error_set = zip_error_set;
        t.error_to_data = zip_error_to_data;
        t.error_strerror = zip_error_strerror;
        return t;
    }();
    return &table;
}
