#pragma once

#include "common/locked_temp_file.h"

#include <QByteArray>
#include <QString>

namespace xlsxwriter_module {
struct EntryTable;
}

// Where an .xlsx workbook is written (the profile's by libxlsxwriter, the
// example workbooks' by xlsx_writer), and how the workbook takes its
// target's place. libxlsxwriter opens the file itself by a name in the C
// runtime's encoding (the ANSI code page for a MinGW build, UTF-8 for an MSVC
// one), so it writes a temporary file with an ASCII name beside the target;
// the finished file then replaces the target in one step. The temporary
// file, its lock and the removal of a killed save's leftovers are
// common/locked_temp_file's: they go with the TempWorkbook unless the
// workbook was put in place.
namespace xlsxwriter_file {

class TempWorkbook final
{
public:
    // The temporary name is `prefix`, six random letters or digits and
    // `suffix` (for example ".lexmora-" and ".part"), in `target`'s folder.
    TempWorkbook(const QString &target, const QString &prefix, const QString &suffix);
    TempWorkbook(const TempWorkbook &) = delete;
    TempWorkbook &operator=(const TempWorkbook &) = delete;

    // Removes stale temporary files of this kind, then creates and locks a
    // new one (with the permissions a plain new file gets). False, with the
    // reason in Chinese, when that cannot be done or the folder cannot be
    // named to libxlsxwriter.
    bool open(QString *error);

    // The names to give libxlsxwriter for the file and for its own
    // temporary files (its `tmpdir`).
    QByteArray library_path() const { return m_library_path; }
    QByteArray library_tmpdir() const { return m_library_tmpdir; }
    // The temporary file's path as Qt names it.
    QString temp_path() const { return m_file.path(); }

    // Puts the written file in the target's place in one step; an existing
    // target keeps its permissions. On failure the old target is untouched.
    bool commit(QString *error);

private:
    LockedTempFile m_file;
    QByteArray m_library_path;
    QByteArray m_library_tmpdir;
};

// libxlsxwriter's error in Chinese, its own words after it; the system's
// reason is added for the errors of writing the file itself.
QString error_text(const xlsxwriter_module::EntryTable *x, int error, int system_errno);

} // namespace xlsxwriter_file
