#pragma once

// The entry table between the .xlsx writer of the profile workbook (linked
// into the programs) and the libxlsxwriter module
// (lexmora_xlsxwriter, loaded on first use), which alone links
// libxlsxwriter. The members are libxlsxwriter's own functions, typed from
// its header, so a signature cannot drift; the writers include that header
// for its types and constants only. Only the one C-linkage function below
// is exported from the module; the version and size fields catch a module
// left over from another build.

#include <QtGlobal>
#include <xlsxwriter.h>

namespace xlsxwriter_module {

// Raise whenever the table changes.
constexpr int entry_table_version = 1;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_chart) workbook_add_chart;
    decltype(&::workbook_close) workbook_close;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_font_color) format_set_font_color;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::format_set_text_wrap) format_set_text_wrap;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_rich_string) worksheet_write_rich_string;
    decltype(&::worksheet_insert_chart_opt) worksheet_insert_chart_opt;
    decltype(&::chart_title_set_name) chart_title_set_name;
    decltype(&::chart_add_series) chart_add_series;
    decltype(&::chart_series_set_categories) chart_series_set_categories;
    decltype(&::chart_series_set_values) chart_series_set_values;
    decltype(&::chart_series_set_name) chart_series_set_name;
    decltype(&::chart_series_set_line) chart_series_set_line;
    decltype(&::chart_axis_set_name) chart_axis_set_name;
    decltype(&::chart_axis_set_min) chart_axis_set_min;
    decltype(&::chart_axis_set_max) chart_axis_set_max;
    decltype(&::lxw_strerror) strerror;
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_xlsxwriter_entry_table";

} // namespace xlsxwriter_module

extern "C" Q_DECL_EXPORT const xlsxwriter_module::EntryTable *lexmora_xlsxwriter_entry_table();
