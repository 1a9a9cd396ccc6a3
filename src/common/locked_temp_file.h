#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <memory>

// A file written beside its target under a temporary name, then put in the
// target's place in one step (rename; on Windows MoveFileExW), so that a
// failed write leaves the old file or nothing, never a part of one. For the
// files that a library or a long job writes itself (the workbooks, the study
// deck's package) and those written beside them.
//
// A write killed half-way leaves its temporary file behind. Each one is held
// by a lock file (QLockFile) for the time of its write: a later write of the
// same kind in the same folder removes the temporary files whose lock is not
// held by a live process (or that have none), and leaves a write running in
// another process alone.
class LockedTempFile final
{
public:
    // The temporary name is `prefix`, six random letters or digits and
    // `suffix` (for example "deck-" and ".zip.part"), in `target`'s folder:
    // ASCII whenever the prefix and suffix are.
    LockedTempFile(const QString &target, const QString &prefix, const QString &suffix);
    // Removes the temporary file and its lock unless the file was put in place.
    ~LockedTempFile();
    LockedTempFile(const LockedTempFile &) = delete;
    LockedTempFile &operator=(const LockedTempFile &) = delete;

    // Removes stale temporary files of this kind, then creates and locks a
    // new, empty one with the permissions a plain new file gets. False,
    // with the reason in Chinese, when that cannot be done.
    bool open(QString *error);

    // The temporary file's path; empty before open() and after commit().
    QString path() const { return m_temp; }

    // Writes `bytes` as the temporary file's content, every write checked.
    // False with the reason in Chinese ("磁盘空间不足（No space left on device）").
    bool write(const QByteArray &bytes, QString *error);

    enum class Existing {
        Replace, // an existing target is replaced and keeps its permissions
        Keep,    // an existing target is never replaced: the commit fails
    };

    // Puts the written file in the target's place in one step. On failure,
    // with the system's reason in Chinese, the target is as it was and the
    // temporary file stays until this object goes.
    bool commit(QString *error, Existing existing = Existing::Replace);

private:
    QString m_target;
    QString m_prefix;
    QString m_suffix;
    QString m_temp;
    std::unique_ptr<QLockFile> m_lock;
};
