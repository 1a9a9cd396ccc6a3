// The libxlsxwriter module (lexmora_xlsxwriter), loaded the first time an
// .xlsx workbook is written.

#include "formats/xlsxwriter_module_api.h"

extern "C" Q_DECL_EXPORT const xlsxwriter_module::EntryTable *lexmora_xlsxwriter_entry_table()
{
    static const xlsxwriter_module::EntryTable table = {
        xlsxwriter_module::entry_table_version,
        int(sizeof(xlsxwriter_module::EntryTable)),
        workbook_new_opt,
        workbook_add_worksheet,
        workbook_add_format,
        workbook_add_chart,
        workbook_close,
        format_set_bold,
        format_set_font_color,
        format_set_num_format,
        format_set_text_wrap,
        worksheet_set_column,
        worksheet_write_string,
        worksheet_write_number,
        worksheet_write_rich_string,
        worksheet_insert_chart_opt,
        chart_title_set_name,
        chart_add_series,
        chart_series_set_categories,
        chart_series_set_values,
        chart_series_set_name,
        chart_series_set_line,
        chart_axis_set_name,
        chart_axis_set_min,
        chart_axis_set_max,
        lxw_strerror,
    };
    return &table;
}
