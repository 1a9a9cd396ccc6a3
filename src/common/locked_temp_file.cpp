#include "common/locked_temp_file.h"

#include "common/system_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString random_letters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return out;
}

QString lock_name(const QString &temp)
{
    return temp + QStringLiteral(".lock");
}

// Taken at once or not at all; held only while its owner lives. No age
// makes a lock stale: a large write may take minutes.
std::unique_ptr<QLockFile> new_lock(const QString &temp)
{
    auto lock = std::make_unique<QLockFile>(lock_name(temp));
    lock->setStaleLockTime(0);
    return lock;
}

// Temporary files of this kind whose write has ended without them: their
// lock is not held by a live process, or they have none.
void remove_stale(const QDir &dir, const QString &prefix, const QString &suffix)
{
    const QString pattern = prefix + QStringLiteral("??????") + suffix;
    const QDir::Filters all = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString &name : dir.entryList({pattern}, all)) {
        const QString temp = dir.filePath(name);
        const auto lock = new_lock(temp);
        if (lock->tryLock(0)) {
            QFile::remove(temp);
            lock->unlock();
        }
    }
    // A lock left without its file (the write ended between the two).
    for (const QString &name : dir.entryList({pattern + QStringLiteral(".lock")}, all)) {
        const QString temp = dir.filePath(name.chopped(5));
        if (QFileInfo::exists(temp))
            continue;
        const auto lock = new_lock(temp);
        if (lock->tryLock(0))
            lock->unlock();
    }
}

// Why a file cannot be made in `folder`: the system's reason, found by
// trying, since a failed lock does not carry it.
QString cannot_create(const QString &path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return system_reason::chinese(probe.errorString());
    const bool written = probe.write("x", 1) == 1;
    const QString reason =
        written ? QStringLiteral("原因不明") : system_reason::chinese(probe.errorString());
    probe.close();
    probe.remove();
    return reason;
}

// One step either way; with `replace` false an existing `to` is never touched.
bool move_file(const QString &from, const QString &to, bool replace, QString *error)
{
#ifdef Q_OS_WIN
    const QString native_from = QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath());
    const QString native_to = QDir::toNativeSeparators(QFileInfo(to).absoluteFilePath());
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(native_from.utf16()),
                    reinterpret_cast<const wchar_t *>(native_to.utf16()), flags))
        return true;
    *error = system_reason::chinese(qt_error_string(int(GetLastError())));
    return false;
#else
    const QByteArray from_name = QFile::encodeName(from);
    const QByteArray to_name = QFile::encodeName(to);
    // rename replaces the target in one step.
    if (replace) {
        if (std::rename(from_name.constData(), to_name.constData()) == 0)
            return true;
        *error = system_reason::from_errno(errno);
        return false;
    }
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from_name.constData(), AT_FDCWD, to_name.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL) {
        *error = system_reason::from_errno(errno);
        return false;
    }
    // A file system without it (some network ones): a hard link, which
    // never replaces either.
#endif
    if (::link(from_name.constData(), to_name.constData()) == 0) {
        ::unlink(from_name.constData());
        return true;
    }
    const int link_error = errno;
    if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != ENOSYS) {
        *error = system_reason::from_errno(link_error);
        return false;
    }
    // No hard links there either (FAT): the name checked just before.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        *error = system_reason::from_errno(EEXIST);
        return false;
    }
    if (std::rename(from_name.constData(), to_name.constData()) == 0)
        return true;
    *error = system_reason::from_errno(errno);
    return false;
#endif
}

} // namespace

LockedTempFile::LockedTempFile(const QString &target, const QString &prefix, const QString &suffix)
    : m_target(target), m_prefix(prefix), m_suffix(suffix)
{
}

LockedTempFile::~LockedTempFile()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
    m_lock.reset();
}

bool LockedTempFile::open(QString *error)
{
    const QDir dir = QFileInfo(m_target).absoluteDir();
    if (!dir.exists()) {
        *error = QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(dir.path()));
        return false;
    }
    remove_stale(dir, m_prefix, m_suffix);

    // The lock first, then the file: a file of this kind without a held
    // lock is never one whose write is still running.
    for (int attempt = 0; attempt < 100 && m_temp.isEmpty(); ++attempt) {
        const QString temp = dir.filePath(m_prefix + random_letters() + m_suffix);
        auto lock = new_lock(temp);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // the name is taken
            *error = QStringLiteral("无法在文件夹“%1”中建立文件：%2")
                         .arg(QDir::toNativeSeparators(dir.path()), cannot_create(lock_name(temp)));
            return false;
        }
        // A plain create: the file gets the permissions any new file gets.
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(temp))
                continue;
            *error = QStringLiteral("无法在文件夹“%1”中建立文件：%2")
                         .arg(QDir::toNativeSeparators(dir.path()),
                              system_reason::chinese(file.errorString()));
            return false;
        }
        m_temp = temp;
        m_lock = std::move(lock);
    }
    if (m_temp.isEmpty()) {
        *error = QStringLiteral("无法在文件夹“%1”中建立文件：临时文件名都已占用")
                     .arg(QDir::toNativeSeparators(dir.path()));
        return false;
    }
    return true;
}

bool LockedTempFile::write(const QByteArray &bytes, QString *error)
{
    // Unbuffered: every write reaches the system and fails with its reason
    // at once, none at a close that nobody checks.
    QFile file(m_temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = system_reason::chinese(file.errorString());
        return false;
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            *error = system_reason::chinese(file.errorString());
            return false;
        }
        done += n;
    }
    return true;
}

bool LockedTempFile::commit(QString *error, Existing existing)
{
    const bool replace = existing == Existing::Replace;
    // An existing file keeps its permissions, as QSaveFile keeps them.
    const QFileInfo target(m_target);
    if (replace && target.isFile())
        QFile::setPermissions(m_temp, target.permissions());
    if (!move_file(m_temp, m_target, replace, error))
        return false;
    m_temp.clear();
    m_lock.reset();
    return true;
}
