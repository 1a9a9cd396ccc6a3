// Unusable stand-ins for a module loaded on first use (common/module_loader),
// built by tests/unusable_module.cmake:
// - UNUSABLE_WITHOUT_ENTRY: a library without any entry table, shared by
//   every module's rows;
// - UNUSABLE_OTHER_VERSION, UNUSABLE_OTHER_SIZE: a library whose entry
//   function UNUSABLE_ENTRY returns an empty table of the module's
//   (UNUSABLE_NAMESPACE, declared in UNUSABLE_API) that tells the next
//   version, or a size other than this build's, as a module from another
//   build would.

#include <QtGlobal>

#if defined(UNUSABLE_OTHER_VERSION) || defined(UNUSABLE_OTHER_SIZE)
#include UNUSABLE_API

using Table = UNUSABLE_NAMESPACE::EntryTable;

extern "C" Q_DECL_EXPORT const Table *UNUSABLE_ENTRY()
{
    static const Table table = [] {
        Table t{};
        t.size = int(sizeof t);
        t.version = UNUSABLE_NAMESPACE::entry_table_version;
#ifdef UNUSABLE_OTHER_VERSION
        t.version += 1;
#else
        t.size += int(sizeof(void *)); // a field more on the module's side
#endif
        return t;
    }();
    return &table;
}
#else
extern "C" Q_DECL_EXPORT int lexmora_unusable_module_marker()
{
    return 1;
}
#endif
