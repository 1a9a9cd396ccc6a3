#pragma once

#include "stats/stop_request.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

// A zip archive written through libzip, whose file entries are read one at a
// time while the archive is written: memory stays flat in their number and
// size. libzip lives in the module lexmora_deck_zip beside the programs,
// loaded the first time an archive is written.
namespace package_zip {

struct Entry
{
    QByteArray name;  // the name in the archive (ASCII)
    QString path;     // a file, read while the archive is written ...
    QByteArray bytes; // ... or these bytes, when path is empty
    bool compress = true;
};

// Called after each file entry has been read: entries done, file entries in all.
using ProgressFn = std::function<void(int done, int total)>;

// Writes `entries` into a new archive at `path`, under a temporary name
// beside it that is renamed into place once the archive is complete; an
// existing file at `path` is never replaced. Returns false, with a reason,
// when a file cannot be read, the archive cannot be written, or `stop` says
// stop (asked while the files are read); no file is left then.
bool write_archive(const QString &path, const QVector<Entry> &entries, const ProgressFn &progress,
                   const StopFn &stop, QString *error);

// The module's file name; loading it (false and the reason, in the user's
// language, when it cannot be loaded); and, for the suites, looking for it
// in another folder (an empty string goes back to the program's folder).
QString module_file_name();
bool load_module(QString *error);
void set_module_folder_for_tests(const QString &folder);

} // namespace package_zip
