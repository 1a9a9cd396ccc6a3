#pragma once

// The entry table between search_reply (linked into the programs) and the
// HTML module (lexmora_html, loaded on first use), which alone links gumbo.
// Only the one C-linkage function below is exported from the module. Both
// sides are built together from this header against the same Qt, so Qt
// types may cross; the version and size fields catch a module left over
// from another build.

#include <QString>

namespace html_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    // What netsearch::html_fragment_text gives.
    QString (*fragment_text)(const QString &html);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_html_entry_table";

} // namespace html_module

extern "C" Q_DECL_EXPORT const html_module::EntryTable *lexmora_html_entry_table();
