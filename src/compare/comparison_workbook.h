#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class XlsWorkbook;

// The comparison workbook: one column per list, its header in row 0 and its
// entries from row 1, each column independent of the others' lengths.
namespace compare {

struct ComparisonColumn
{
    QString header;
    QStringList entries;
};

// Entries one sheet holds below its header row.
constexpr int entries_per_sheet = 65535;

// Fills `workbook` with the sheet "word". A column longer than a sheet goes
// on, below the same header row, on "word2", "word3" and so on. Every column
// is 5120 units wide; headers are bold on a solid bright-green fill; an empty
// entry leaves its cell empty.
void fill_comparison_workbook(XlsWorkbook &workbook, const QVector<ComparisonColumn> &columns);

// "单词文件对比结果<timestamp>.xls" in the working directory, named now.
QString comparison_file_name();

} // namespace compare
