#pragma once

#include "formats/xls_writer.h"
#include "stats/result_row.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

// The class codes of a meaning text: the part-of-speech abbreviations before
// each ".", after deleting the Chinese characters and the punctuation that
// dictionaries put around them. "vt. 放弃 vi. 投降" gives vt, vi.
QStringList get_word_type(const QString &mean);

// The part-of-speech class of a meaning: the first of n, v, vi, vt, a, adj,
// adv, prep, pron, conj that is one of its class codes, else "other".
QString word_class(const QString &mean);

// Writes a class group's rows on the part-of-speech sheet at rows r + 1,
// r + 2, ... (phonetic without brackets) and returns the index of the empty
// row after them, r + k + 1 for k rows. Also sets that sheet's widths.
int write_excel(int r, const QVector<ResultRow> &rows, XlsSheet &sheet);

// The workbook every statistics count leaves in the working directory,
// "单词统计结果<timestamp>.xls": the sheet "词频统计" with one row per result
// row, and the sheet "词汇分类" grouping the rows by part of speech. A count
// of more words than an .xls sheet holds goes on on "词频统计2" (its own
// header row first), "词频统计3"..., then "词汇分类", "词汇分类2"..., the
// part-of-speech rows simply going on at row 0 of the next sheet; the log
// says so.
class StatisticsWorkbook final : public StatisticsSink
{
public:
    // How finish builds the part-of-speech sheet. Fast (what counts use):
    // its rows copied from the word sheet's records, and the shared strings
    // of the word sheet written on a second thread meanwhile. General: every
    // cell the general way on one thread. The saved bytes are the same.
    enum class Finish { Fast, General };
    explicit StatisticsWorkbook(Finish finish = Finish::Fast)
        : m_fast_finish(finish == Finish::Fast)
    {
    }

    void begin() override;
    void expect_rows(int rows) override;
    void add_row(const ResultRow &row) override;
    // Adds the part-of-speech sheet and saves. On failure (a file that
    // cannot be written, a cell no sheet can hold) no workbook is written
    // and the reason is returned.
    bool finish(const QVector<ResultRow> &rows, QString *error) override;

    // The path of the last saved workbook, relative to the working directory.
    const QString &saved_path() const { return m_saved_path; }

private:
    std::unique_ptr<XlsWorkbook> m_workbook;
    // Per row given to add_row (by its line): the part-of-speech class of
    // its meaning, found while the meaning is at hand, and that meaning,
    // shared (so its characters stay as they are), for finish to know the
    // row it is given has that very text.
    struct RowClass
    {
        QString mean;
        int position = -1;
    };
    std::vector<RowClass> m_row_classes;
    // The sheets as they are added: one word sheet holds 65,535 rows below
    // its header, one part-of-speech sheet 65,536 rows; more go on on
    // "词频统计2", "词汇分类2" and so on.
    std::vector<XlsSheet *> m_word_sheets;
    std::vector<XlsSheet *> m_class_sheets;
    int m_expected_rows = 0;
    struct WordPlace
    {
        XlsSheet *sheet;
        int row;
    };
    // The word sheet (added as needed) and its row for a result row's line.
    WordPlace word_place(int line);
    // The same without adding a sheet, for finish: no sheet for a line that
    // add_row was not given (the row is then written the general way).
    WordPlace seen_word_place(int line) const;
    XlsSheet &word_sheet(int index);
    XlsSheet &class_sheet(int index);
    QString m_saved_path;
    bool m_fast_finish;
};
