// The zip module (lexmora_zip): libzip, loaded by zip_entry the first time
// an archive (.docx, .xlsx) is opened.

#include "formats/zip_module_api.h"

extern "C" Q_DECL_EXPORT const zip_module::EntryTable *lexmora_zip_entry_table()
{
    static const zip_module::EntryTable table = {
        zip_module::entry_table_version,
        int(sizeof(zip_module::EntryTable)),
        zip_open,
        zip_discard,
        zip_error_init,
        zip_error_fini,
        zip_source_buffer_create,
        zip_source_free,
        zip_open_from_source,
        zip_name_locate,
        zip_stat_init,
        zip_stat_index,
        zip_fopen_index,
        zip_fread,
        zip_fclose,
    };
    return &table;
}
