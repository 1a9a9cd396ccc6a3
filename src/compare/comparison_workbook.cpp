#include "compare/comparison_workbook.h"

#include "common/timestamp.h"
#include "formats/xls_fast_copy.h"
#include "formats/xls_writer.h"

#include <algorithm>

namespace compare {

void fill_comparison_workbook(XlsWorkbook &workbook, const QVector<ComparisonColumn> &columns)
{
    int longest = 0;
    for (const ComparisonColumn &column : columns)
        longest = std::max(longest, int(column.entries.size()));
    const int sheets = std::max(1, (longest + entries_per_sheet - 1) / entries_per_sheet);

    const XlsFormat header = XlsFormat::header(xls_colour::bright_green);
    for (int s = 0; s < sheets; ++s) {
        XlsSheet &sheet = workbook.add_sheet(s == 0 ? QStringLiteral("word")
                                                    : QStringLiteral("word%1").arg(s + 1));
        const int first = s * entries_per_sheet;
        for (int c = 0; c < columns.size(); ++c) {
            sheet.set_column_width(c, 5120);
            sheet.write_text(0, c, columns.at(c).header, header);
        }
        // Row by row, so that an entry repeating the one above it (sorted
        // lists hold repeats together) takes that cell's string without a
        // new look-up.
        const int rows = std::min(longest - first, entries_per_sheet);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                const QStringList &entries = columns.at(c).entries;
                const int i = first + r - 1;
                if (i < entries.size() && !entries.at(i).isEmpty())
                    XlsFastCopy::write_text_seen(sheet, r, c, entries.at(i), sheet, r - 1, c);
            }
        }
    }
}

QString comparison_file_name()
{
    return QStringLiteral("单词文件对比结果") + timestamp_suffix() + QStringLiteral(".xls");
}

} // namespace compare
