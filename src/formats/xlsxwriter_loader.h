#pragma once

#include <QString>

namespace xlsxwriter_module {
struct EntryTable;
}

// libxlsxwriter lives in the module lexmora_xlsxwriter beside the programs,
// loaded the first time a profile workbook (the one with a chart) is
// written; programs that never write one never load it. The writer calls
// libxlsxwriter through the module's table (formats/xlsxwriter_module_api.h).
// The example workbooks are written by xlsx_writer instead: libxlsxwriter
// makes a temporary file for every rich-text cell.
namespace xlsxwriter_loader {

// The module's table, loading the module on the first call; null with the
// reason to show, in the user's language, when it cannot be loaded.
const xlsxwriter_module::EntryTable *api(QString *error);

// The module's file name; loading it (false and the reason, as api());
// and, for the suites, looking for it in another folder (an empty string
// goes back to the program's folder).
QString module_file_name();
bool load_module(QString *error);
void set_module_folder_for_tests(const QString &folder);

} // namespace xlsxwriter_loader
