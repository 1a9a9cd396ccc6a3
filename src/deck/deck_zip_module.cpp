// The deck's zip module (lexmora_deck_zip): libzip, loaded by the package
// writer the first time a package is written.

#include "deck/deck_zip_module_api.h"

extern "C" Q_DECL_EXPORT const deck_zip_module::EntryTable *lexmora_deck_zip_entry_table()
{
    // Filled by name: functions of the same type cannot trade places.
    static const deck_zip_module::EntryTable table = [] {
        deck_zip_module::EntryTable t{};
        t.version = deck_zip_module::entry_table_version;
        t.size = int(sizeof t);
        t.open = zip_open;
        t.close = zip_close;
        t.discard = zip_discard;
        t.strerror = zip_strerror;
        t.file_add = zip_file_add;
        t.set_file_compression = zip_set_file_compression;
        t.source_function = zip_source_function;
        t.source_buffer = zip_source_buffer;
        t.source_free = zip_source_free;
        t.error_init = zip_error_init;
        t.error_fini = zip_error_fini;
        t.error_set = zip_error_set;
        t.error_to_data = zip_error_to_data;
        t.stat_init = zip_stat_init;
        return t;
    }();
    return &table;
}
