// The FreeXL module (lexmora_freexl), loaded by the .xls word-column reader
// the first time it reads a workbook.

#include "formats/freexl_module_api.h"

extern "C" Q_DECL_EXPORT const freexl_module::EntryTable *lexmora_freexl_entry_table()
{
    // Filled by name: functions of the same type cannot trade places.
    static const freexl_module::EntryTable table = [] {
        freexl_module::EntryTable t{};
        t.version = freexl_module::entry_table_version;
        t.size = int(sizeof t);
        t.open = freexl_open;
        t.close = freexl_close;
        t.get_info = freexl_get_info;
        t.select_active_worksheet = freexl_select_active_worksheet;
        t.worksheet_dimensions = freexl_worksheet_dimensions;
        t.get_cell_value = freexl_get_cell_value;
        t.get_worksheet_name = freexl_get_worksheet_name;
        return t;
    }();
    return &table;
}
