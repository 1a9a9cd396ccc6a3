// Stand-ins for a broken PDF module, built twice: a library that lacks the
// entry table, and one whose table comes from another build.

#include "formats/pdf_module_api.h"

#ifdef FAKE_MODULE_WRONG_VERSION
extern "C" Q_DECL_EXPORT const pdf_module::EntryTable *lexmora_pdf_entry_table()
{
    static const pdf_module::EntryTable table = {pdf_module::entry_table_version + 1,
                                                 int(sizeof(pdf_module::EntryTable)), nullptr};
    return &table;
}
#else
extern "C" Q_DECL_EXPORT int lexmora_fake_module_marker()
{
    return 1;
}
#endif
