#include "formats/xlsxwriter_loader.h"

#include "common/module_loader.h"
#include "formats/xlsxwriter_module_api.h"

namespace xlsxwriter_loader {

LEXMORA_LOADED_MODULE(xlsxwriter_module, LEXMORA_XLSXWRITER_MODULE_FILE, "xlsx");

const xlsxwriter_module::EntryTable *api(QString *error)
{
    return loaded_module().table(error);
}

} // namespace xlsxwriter_loader
