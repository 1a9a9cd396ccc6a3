// The zip module (lexmora_zip): libzip, loaded by zip_entry the first time
// an archive (.docx, .xlsx) is opened.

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
        return t;
    }();
    return &table;
}
