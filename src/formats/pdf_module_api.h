#pragma once

// The entry table between pdf_text (linked into the programs) and the PDF
// module (lexmora_pdf, loaded on first use), which alone links poppler.
// Only the one C-linkage function below is exported from the module. Both
// sides are built together from this header against the same Qt, so Qt and
// standard types may cross; the version and size fields catch a module left
// over from another build.

#include <QByteArray>
#include <QString>
#include <optional>

namespace pdf_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    // What pdf_text::read_text_from_data gives.
    std::optional<QString> (*read_text_from_data)(const QByteArray &data);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_pdf_entry_table";

} // namespace pdf_module

extern "C" Q_DECL_EXPORT const pdf_module::EntryTable *lexmora_pdf_entry_table();
