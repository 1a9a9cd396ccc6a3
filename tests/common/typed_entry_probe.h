#pragma once

// The table of the probe module that tst_module_loader builds with clang's
// -fsanitize=function: a module as the loader sees one, nothing else.

#include <QtGlobal>

struct ProbeTable
{
    int version;
    int size;
    int answer;
};

constexpr int probe_version = 3;

extern "C" Q_DECL_EXPORT const ProbeTable *lexmora_probe_entry_table();
