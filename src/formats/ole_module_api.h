#pragma once

// The entry table between the .xls word-column reader (linked into the
// programs) and the compound-file module (lexmora_ole, loaded on first use),
// which alone links libgsf and the GLib libraries it pulls in. Only the one
// C-linkage function below is exported from the module. Both sides are
// built together from this header against the same Qt, so Qt types may
// cross; the version and size fields catch a module left over from another
// build.

#include <QByteArray>
#include <QString>

namespace ole_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    // The stream `name` at the top of the OLE2 compound file `file`, or an
    // empty array when the file is not one, has no such stream, or the
    // stream is empty or longer than `max_size`.
    QByteArray (*read_stream)(const QByteArray &file, const char *name, qint64 max_size);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_ole_entry_table";

} // namespace ole_module

extern "C" Q_DECL_EXPORT const ole_module::EntryTable *lexmora_ole_entry_table();
