#pragma once

#include <QString>

class RunThread;

// The two comparison jobs as plain functions: read both lists, compare them
// and save the comparison workbook in the working directory. They return
// false with a reason the user can read when a list cannot be read or the
// workbook cannot be saved; nothing is written then.
namespace compare {

// Lists from the first column of the first sheet of two workbooks (.xls or
// .xlsx); every cell of that column must hold text or nothing.
bool compare_excel(const QString &first, const QString &second, QString *saved_file,
                   QString *error);

// Lists from the distinct word tokens of two documents (any kind that the
// document reader knows).
// A document that is refused or cannot be read fails the job with its
// reason; a UTF-8 .txt may be as large as a count takes
// (kMaxStreamedTextBytes), since only its distinct words are held.
bool compare_txt(const QString &first, const QString &second, QString *saved_file, QString *error);

// Gives a statistics worker these two jobs for thread_id 2 and 4.
void attach_compare_jobs(RunThread &worker);

} // namespace compare
