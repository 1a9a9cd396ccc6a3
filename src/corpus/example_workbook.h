#pragma once

#include "corpus/search_word.h"

#include <QString>
#include <QVector>

// The two example workbooks (Office Open XML content under ".xls" names) and
// the text cutting behind their cells.
namespace search_word {

// A cell holds at most this many characters (UTF-16 units, which is never
// fewer than the code points the writer counts).
inline constexpr int kCellLimit = 32767;

// The text field of a subtitle line: what follows the ninth comma (or the
// last, with fewer), its first two override blocks and every "\N" deleted.
QString get_ch_en(const QString &line);
// The Chinese characters (U+4E00..U+9FA5) of a field, everything else and
// every override block a blank; not trimmed.
QString get_ch(const QString &field);
// The English part of a field, not yet trimmed: override blocks and Chinese
// characters blanked, pairs of blanks deleted, then from the first Latin
// letter to the end of its line. With more than two characters left and no
// Latin letter the result is empty.
QString get_en(const QString &field);

// Removes white space at both ends, then collapses pairs of blanks.
QString trim_and_collapse(const QString &text);
// The article cell's sentence: trimmed, pairs collapsed, each override block
// two blanks.
QString clean_sentence(const QString &sentence);

// The first whole-word occurrence of `lemma` in `text` (case-sensitive,
// literal; letters and digits of any script and "_" are word characters).
// Returns its start, or -1.
int first_whole_word(const QString &text, const QString &lemma);

// The example cell's runs: before, marked, after. `marked` is empty when the
// lemma does not occur, and then the cell stays empty. A text longer than a
// cell holds is shortened around the marked word: the end of `after` first,
// then the start of `before`, each cut marked with "…".
struct ExampleRuns
{
    QString before;
    QString marked;
    QString after;
};
ExampleRuns example_runs(const QString &text, const QString &lemma, int limit = kCellLimit);

// A plain cell's text cut to what a cell holds, ending in "…" when cut.
QString fit_cell(const QString &text);

// Rows of a worksheet; records placed past the last are left out.
inline constexpr int kSheetRows = 1048576;

// Where an example workbook's cells go: the workbook file, or (in the tests
// and the benchmark) another writer given the same cells. Rows and columns
// are counted from 0; texts already fit a cell.
class ExampleSheet
{
public:
    virtual ~ExampleSheet() = default;
    // A width in characters for the columns first to last.
    virtual void set_width(int first_column, int last_column, double width) = 0;
    // A plain cell, or with `marked` one whose whole text is the marked word
    // (red bold).
    virtual void write_text(int row, int column, const QString &text, bool marked) = 0;
    // An example cell of two or three runs: `before` and `after` (either may
    // be empty) in the default font, `marked` in red bold.
    virtual void write_runs(int row, int column, const ExampleRuns &runs) = 0;
};

// The cells of the subtitle and of the article workbook, in the order the
// records come, and one message per record. Returns how many records were
// left out past the sheet's last row.
int lay_out_subtitles(const QVector<ExampleRecord> &records, const MessageFn &send,
                      ExampleSheet *sheet);
int lay_out_articles(const QVector<ExampleRecord> &records, const MessageFn &send,
                     ExampleSheet *sheet);

// The workbooks, written in the working directory under a temporary name and
// renamed into place; one message per record. On success *path is the file
// written; on failure *error says why and no file is left behind.
bool excel_color(const QVector<ExampleRecord> &records, const MessageFn &send, QString *path,
                 QString *error);
bool output_excel_article(const QVector<ExampleRecord> &records, const MessageFn &send,
                          QString *path, QString *error);

} // namespace search_word
