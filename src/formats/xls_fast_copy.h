#pragma once

#include "formats/xls_writer.h"

#include <QString>
#include <cstddef>

// Shorter ways to the workbook that XlsSheet::write_text gives, for this
// program's own workbook writers (the statistics and comparison workbooks)
// and their tests: a text taken over from a cell written before instead of
// being looked up again, the memory of lookups asked for rows ahead, the
// string table written on a second thread. Each saves the same bytes as
// the plain writes; the general interface is xls_writer.h.
class XlsFastCopy final
{
public:
    // Readies the writes of `count` texts to the first columns of a row, so
    // that their looks into the workbook's string table wait for memory
    // together rather than one after another.
    static void prefetch_texts(const XlsSheet &sheet, const QString *const *texts, int count);

    // write_text for a text that was written before at (seen_row,
    // seen_column) of `seen_on`, a sheet of the same workbook: when that cell
    // holds this very string (the same QString data) it is not looked up
    // again. Otherwise, or when the sheet's writes were not in cell order,
    // it is the same as write_text.
    static void write_text_seen(XlsSheet &sheet, int row, int column, const QString &text,
                                const XlsSheet &seen_on, int seen_row, int seen_column,
                                const XlsFormat &format = {});

    // write_text_seen for the first `count` columns of `row` at once, in the
    // default format: column c gets *texts[c], and where (seen_row, c) of
    // `seen_on` holds the same text it is not looked up again. The stored
    // cells are those of the writes one by one. Returns false, writing
    // nothing, when the row cannot go this way (a text longer than a cell,
    // a row past the limit, `seen_on` this sheet or another workbook's).
    static bool write_row_seen(XlsSheet &sheet, int row, const QString *const *texts, int count,
                               const XlsSheet &seen_on, int seen_row);

    // Readies a write_row_seen of the same row some rows ahead, so that the
    // memory waits of several rows overlap. Step 1 (farther ahead) fetches
    // the texts (those of `lookup_columns` to be written: the table takes a
    // reference to a new one) and the seen row's records; step 2 (nearer,
    // once those have arrived) the strings those records name and, for the
    // columns in the bit mask `lookup_columns` (texts expected to differ
    // from the seen ones), the string table slots.
    static void prefetch_row_seen(const XlsSheet &sheet, const QString *const *texts, int count,
                                  const XlsSheet &seen_on, int seen_row, int step,
                                  unsigned lookup_columns = 0);

    // Begins writing the string table on a second thread: the strings that
    // the writes so far have numbered are written while later writes go on,
    // and save() or workbook_stream() then only adds the rest. For the last
    // sheets of a large workbook; `more_strings` is how many strings the
    // writes still to come may add at most (beyond that they wait for the
    // thread). Does nothing when the writes so far are not in the order
    // they are saved. With no thread to be had, the strings are written
    // when the save or a growing table waits for them: the same bytes.
    static void write_strings_ahead(XlsWorkbook &workbook, std::size_t more_strings);
};
