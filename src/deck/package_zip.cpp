#include "deck/package_zip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace package_zip {

bool write_archive(const QString &path, const QVector<Entry> &entries, const ProgressFn &progress,
                   const StopFn &stop, QString *error)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        *error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
    // An ASCII temporary name beside the target, renamed once complete.
    const QFileInfo target(path);
    QString temp_path;
    {
        QTemporaryFile temp(target.absolutePath() + QStringLiteral("/deck-XXXXXX.zip.part"));
        if (!temp.open()) {
            *error = QStringLiteral("cannot write in %1: %2")
                         .arg(target.absolutePath(), temp.errorString());
            return false;
        }
        temp_path = temp.fileName();
        temp.setAutoRemove(false);
    }
    const auto give_up = [&](const QString &why) {
        QFile::remove(temp_path);
        *error = why;
        return false;
    };

    const zip_writer::Outcome written = zip_writer::write_archive(
        temp_path, entries, progress, [&stop] { return stop_requested(stop); });
    switch (written.failure) {
    case zip_writer::Failure::None:
        break;
    case zip_writer::Failure::Stopped:
        return give_up(QStringLiteral("stopped"));
    case zip_writer::Failure::NoModule:
        return give_up(written.reason);
    case zip_writer::Failure::Read:
        return give_up(QStringLiteral("cannot read %1: %2").arg(written.file, written.detail));
    case zip_writer::Failure::Write:
    case zip_writer::Failure::Library:
        return give_up(QStringLiteral("cannot write %1: %2").arg(path, written.detail));
    }
    if (!QFile::rename(temp_path, path))
        return give_up(QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace package_zip
