#pragma once

#include "formats/zip_writer.h"
#include "stats/stop_request.h"

#include <QString>
#include <QVector>

// The deck's package: a zip archive written through the program's zip
// module (formats/zip_writer), whose file entries are read one at a time
// while the archive is written: memory stays flat in their number and size.
namespace package_zip {

using Entry = zip_writer::Entry;

// Called after each file entry has been read: entries done, file entries in all.
using ProgressFn = zip_writer::ProgressFn;

// Writes `entries` into a new archive at `path`, under a temporary name
// beside it (deck-XXXXXX.zip.part, held by its lock, common/locked_temp_file;
// a killed export's are removed here next time) that is put in place in one
// step once the archive is complete, with the permissions of a plain new
// file; an existing file at `path` is never replaced. Returns false, with a reason,
// when a file cannot be read, the archive cannot be written, the zip module
// cannot be loaded, or `stop` says stop (asked while the files are read);
// no file is left then.
bool write_archive(const QString &path, const QVector<Entry> &entries, const ProgressFn &progress,
                   const StopFn &stop, QString *error);

} // namespace package_zip
