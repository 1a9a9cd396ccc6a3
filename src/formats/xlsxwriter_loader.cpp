/*
 * Keeps one shared module object that every function here goes through, so the folder set for
 * tests and the table handed to the writers concern the same loader state.
 */
#include "formats/xlsxwriter_loader.h"

#include "common/module_loader.h"
#include "formats/xlsxwriter_module_api.h"

namespace xlsxwriter_loader {

namespace {

module_loader::Module &module()
{
    // Built on the first call; the version and size passed are those this program was compiled
    // with.
    static module_loader::Module module(QStringLiteral(LEXMORA_XLSXWRITER_MODULE_FILE),
                                        QStringLiteral("xlsx"), xlsxwriter_module::entry_symbol,
                                        xlsxwriter_module::entry_table_version,
                                        int(sizeof(xlsxwriter_module::EntryTable)));
    return module;
}

} // namespace

const xlsxwriter_module::EntryTable *api(QString *error)
{
    return module().table<xlsxwriter_module::EntryTable>(error);
}

QString module_file_name()
{
    return module().file_name();
}

void set_module_folder_for_tests(const QString &folder)
{
    module().set_folder_for_tests(folder);
}

} // namespace xlsxwriter_loader
