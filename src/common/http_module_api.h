#pragma once

// The entry table between http_client (linked into the programs) and the
// network module (lexmora_network, loaded on first use), which alone links
// Qt Network. Only the one C-linkage function below is exported from the
// module. Both sides are built together from this header against the same
// Qt, so Qt and standard types may cross; the version and size fields catch
// a module left over from another build.

#include "common/http_client.h"

namespace http_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 2;

struct Manager;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    Manager *(*manager_create)(bool keep_cookies);
    void (*manager_destroy)(Manager *manager);
    // Sends the request and waits for its end; fills everything of the
    // response but `sent` and `module_error`.
    void (*send)(Manager *manager, const http_client::Request &request,
                 http_client::Response *response);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_network_entry_table";

} // namespace http_module

extern "C" Q_DECL_EXPORT const http_module::EntryTable *lexmora_network_entry_table();
