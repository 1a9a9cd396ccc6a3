#include "deck/package_zip.h"

#include "common/locked_temp_file.h"

#include <QFileInfo>

namespace package_zip {

bool write_archive(const QString &path, const QVector<Entry> &entries, const ProgressFn &progress,
                   const StopFn &stop, QString *error)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        *error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
    // An ASCII temporary name beside the target, put in its place once complete.
    LockedTempFile temp(path, QStringLiteral("deck-"), QStringLiteral(".zip.part"));
    if (!temp.open(error))
        return false;

    const zip_writer::Outcome written = zip_writer::write_archive(
        temp.path(), entries, progress, [&stop] { return stop_requested(stop); });
    switch (written.failure) {
    case zip_writer::Failure::None:
        break;
    case zip_writer::Failure::Stopped:
        *error = QStringLiteral("stopped");
        return false;
    case zip_writer::Failure::NoModule:
        *error = written.reason;
        return false;
    case zip_writer::Failure::Read:
        *error = QStringLiteral("cannot read %1: %2").arg(written.file, written.detail);
        return false;
    case zip_writer::Failure::Write:
    case zip_writer::Failure::Library:
        *error = QStringLiteral("cannot write %1: %2").arg(path, written.detail);
        return false;
    }
    QString reason;
    if (!temp.commit(&reason, LockedTempFile::Existing::Keep)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace package_zip
