// The libxlsxwriter module (lexmora_xlsxwriter), loaded the first time an
// .xlsx workbook is written.

#include "formats/xlsxwriter_module_api.h"

// Hands the program a pointer to one static table of libxlsxwriter's functions, filled on the
// first call and the same on every later one. The pointer stays usable only while the module
// remains loaded, since both the table and the functions it points to live there.
extern "C" Q_DECL_EXPORT const xlsxwriter_module::EntryTable *lexmora_xlsxwriter_entry_table()
{
    // Filled by name: functions of the same type cannot trade places.
    static const xlsxwriter_module::EntryTable table = [] {
        // The braces zero every member first, so a function added to the struct but not assigned
        // below would reach callers as a null pointer, with version and size still agreeing.
        xlsxwriter_module::EntryTable t{};
        t.version = xlsxwriter_module::entry_table_version;
        t.size = int(sizeof t);
        t.workbook_new_opt = workbook_new_opt;
        t.workbook_add_worksheet = workbook_add_worksheet;
        t.workbook_add_format = workbook_add_format;
        t.workbook_add_chart = workbook_add_chart;
        t.workbook_close = workbook_close;
        t.format_set_bold = format_set_bold;
        t.format_set_font_color = format_set_font_color;
        t.format_set_num_format = format_set_num_format;
        t.format_set_text_wrap = format_set_text_wrap;
        t.worksheet_set_column = worksheet_set_column;
        t.worksheet_write_string = worksheet_write_string;
        t.worksheet_write_number = worksheet_write_number;
        t.worksheet_write_rich_string = worksheet_write_rich_string;
        t.worksheet_insert_chart_opt = worksheet_insert_chart_opt;
        t.chart_title_set_name = chart_title_set_name;
        t.chart_add_series = chart_add_series;
        t.chart_series_set_categories = chart_series_set_categories;
        t.chart_series_set_values = chart_series_set_values;
        t.chart_series_set_name = chart_series_set_name;
        t.chart_series_set_line = chart_series_set_line;
        t.chart_axis_set_name = chart_axis_set_name;
        t.chart_axis_set_min = chart_axis_set_min;
        t.chart_axis_set_max = chart_axis_set_max;
        // The one member whose name differs from the library function behind it.
        t.strerror = lxw_strerror;
        return t;
    }();
    return &table;
}
