// The FreeXL module (lexmora_freexl), loaded by the .xls word-column reader
// the first time it reads a workbook.

#include "formats/freexl_module_api.h"

extern "C" Q_DECL_EXPORT const freexl_module::EntryTable *lexmora_freexl_entry_table()
{
    static const freexl_module::EntryTable table = {
        freexl_module::entry_table_version,
        int(sizeof(freexl_module::EntryTable)),
        freexl_open,
        freexl_close,
        freexl_get_info,
        freexl_select_active_worksheet,
        freexl_worksheet_dimensions,
        freexl_get_cell_value,
        freexl_get_worksheet_name,
    };
    return &table;
}
