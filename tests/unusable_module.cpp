// Unusable stand-ins for a module loaded on first use (common/module_loader),
// built by lexmora_add_unusable_modules (tests/unusable_module.cmake):
// - UNUSABLE_WITHOUT_ENTRY: a library without any entry table, shared by
//   every module's suite;
// - UNUSABLE_OTHER_BUILD: a library whose entry function UNUSABLE_ENTRY
//   (declared in UNUSABLE_API) returns an empty UNUSABLE_TABLE of the next
//   version, as a module from another build would.

#include <QtGlobal>

#ifdef UNUSABLE_OTHER_BUILD
#include UNUSABLE_API

extern "C" Q_DECL_EXPORT const UNUSABLE_TABLE *UNUSABLE_ENTRY()
{
    static const UNUSABLE_TABLE table = [] {
        UNUSABLE_TABLE t{};
        t.version = UNUSABLE_VERSION + 1;
        t.size = int(sizeof t);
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
