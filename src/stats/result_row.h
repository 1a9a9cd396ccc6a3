#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One statistics result row: the word's place in the ordered word list, then
// seven texts as the table and the workbook show them.
struct ResultRow
{
    int line = 0;
    QString frequency;
    QString word;
    QString yinbiao;   // phonetic, without brackets
    QString mean;      // meaning, line feeds turned into spaces
    QString collins;   // Collins rating text
    QString dagang;    // exam-tag text
    QString my_dagang; // "是我的大纲词汇" or "否"
};

// Receives the rows of one count as the per-word loop produces them: the
// statistics workbook implements it, tests use a recording double.
class StatisticsSink
{
public:
    virtual ~StatisticsSink() = default;
    // Starts the workbook with the header row of its first sheet.
    virtual void begin() = 0;
    // How many rows add_row will be given; a hint, nothing more.
    virtual void expect_rows(int rows) { Q_UNUSED(rows) }
    // Writes one row to the first sheet.
    virtual void add_row(const ResultRow &row) = 0;
    // Builds the remaining sheets from all rows of the run and saves the
    // workbook. Returns false, with a short reason in `error`, when the
    // workbook cannot be written.
    virtual bool finish(const QVector<ResultRow> &rows, QString *error) = 0;
};

Q_DECLARE_METATYPE(ResultRow)
