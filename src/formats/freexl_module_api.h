#pragma once

// The entry table between the .xls word-column reader (linked into the
// programs) and the FreeXL module (lexmora_freexl, loaded on first use),
// which alone links FreeXL. The members are FreeXL's own functions, typed
// from FreeXL's header, so a signature cannot drift; the reader includes
// that header for its types only. Only the one C-linkage function below is
// exported from the module; the version and size fields catch a module left
// over from another build.

#include <QtGlobal>
#include <freexl.h>

namespace freexl_module {

// Raise whenever the table changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    decltype(&::freexl_open) open;
    decltype(&::freexl_close) close;
    decltype(&::freexl_get_info) get_info;
    decltype(&::freexl_select_active_worksheet) select_active_worksheet;
    decltype(&::freexl_worksheet_dimensions) worksheet_dimensions;
    decltype(&::freexl_get_cell_value) get_cell_value;
    decltype(&::freexl_get_worksheet_name) get_worksheet_name;
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_freexl_entry_table";

} // namespace freexl_module

extern "C" Q_DECL_EXPORT const freexl_module::EntryTable *lexmora_freexl_entry_table();
