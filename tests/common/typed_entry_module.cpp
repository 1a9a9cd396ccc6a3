// The probe module: one C-linkage entry returning its table, as every
// module of the programs has.

#include "typed_entry_probe.h"

extern "C" Q_DECL_EXPORT const ProbeTable *lexmora_probe_entry_table()
{
    static const ProbeTable table = {probe_version, int(sizeof(ProbeTable)), 42};
    return &table;
}
