#include "formats/xlsxwriter_file.h"

#include "common/system_reason.h"
#include "formats/xlsxwriter_module_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace xlsxwriter_file {

namespace {

QString random_letters()
{
    static const char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return out;
}

bool is_ascii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString lock_name(const QString &temp)
{
    return temp + QStringLiteral(".lock");
}

// Taken at once or not at all; held only while its owner lives. No age
// makes a lock stale: a large save may take minutes.
std::unique_ptr<QLockFile> new_lock(const QString &temp)
{
    auto lock = std::make_unique<QLockFile>(lock_name(temp));
    lock->setStaleLockTime(0);
    return lock;
}

// Temporary files of this kind whose save has ended without them: their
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
    // A lock left without its file (the save ended between the two).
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
    const QString reason = written ? QStringLiteral("原因不明")
                                   : system_reason::chinese(probe.errorString());
    probe.close();
    probe.remove();
    return reason;
}

bool replace_file(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    const QString native_from = QDir::toNativeSeparators(QFileInfo(from).absoluteFilePath());
    const QString native_to = QDir::toNativeSeparators(QFileInfo(to).absoluteFilePath());
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(native_from.utf16()),
                    reinterpret_cast<const wchar_t *>(native_to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = system_reason::chinese(qt_error_string(int(GetLastError())));
#else
    // rename replaces the target in one step.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = system_reason::from_errno(errno);
#endif
    return false;
}

#ifdef Q_OS_WIN
// The folder's short (8.3) name, when the volume keeps one: ASCII letters only.
QString short_folder_name(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetShortPathNameW(reinterpret_cast<const wchar_t *>(native.utf16()),
                                      &buffer[0], DWORD(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return QString();
    return QString::fromWCharArray(buffer.data(), int(n));
}
#endif

} // namespace

TempWorkbook::TempWorkbook(const QString &target, const QString &prefix, const QString &suffix)
    : m_target(target), m_prefix(prefix), m_suffix(suffix)
{
}

TempWorkbook::~TempWorkbook()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
    m_lock.reset();
}

bool TempWorkbook::open(QString *error)
{
    const QDir dir = QFileInfo(m_target).absoluteDir();
    if (!dir.exists()) {
        *error = QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(dir.path()));
        return false;
    }
    remove_stale(dir, m_prefix, m_suffix);

    // The lock first, then the file: a file of this kind without a held
    // lock is never one whose save is still running.
    for (int attempt = 0; attempt < 100 && m_temp.isEmpty(); ++attempt) {
        const QString temp = dir.filePath(m_prefix + random_letters() + m_suffix);
        auto lock = new_lock(temp);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // the name is taken
            *error = QStringLiteral("无法在文件夹“%1”中建立文件：%2")
                         .arg(QDir::toNativeSeparators(dir.path()),
                              cannot_create(lock_name(temp)));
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

    // The working folder's own name never reaches the library: a temporary
    // file in it (where the workbooks are saved) is named by its ASCII name
    // alone.
    const QString relative = QDir::current().relativeFilePath(m_temp);
    if (is_ascii(relative)) {
        m_library_path = relative.toLatin1();
    } else {
#ifdef Q_OS_WIN
        const QString folder = short_folder_name(dir.absolutePath());
        if (folder.isEmpty() || !is_ascii(folder)) {
            *error = QStringLiteral("文件夹“%1”的路径含有非英文字符，无法在其中写入 xlsx 工作簿；"
                                    "请在软件所在的工作文件夹中保存")
                         .arg(QDir::toNativeSeparators(dir.path()));
            return false;
        }
        m_library_path = (folder + QLatin1Char('\\') + QFileInfo(m_temp).fileName()).toLatin1();
#else
        // A name is its bytes here, whatever letters it holds.
        m_library_path = QFile::encodeName(m_temp);
#endif
    }
#ifdef Q_OS_WIN
    // Its own temporary files go beside the workbook: the system's temporary
    // folder may be named in any letters (the user's name).
    const int cut = qMax(m_library_path.lastIndexOf('/'), m_library_path.lastIndexOf('\\'));
    m_library_tmpdir = cut < 0 ? QByteArray(".") : m_library_path.left(cut);
#else
    m_library_tmpdir = QFile::encodeName(QDir::tempPath());
#endif
    return true;
}

bool TempWorkbook::commit(QString *error)
{
    // An existing file keeps its permissions, as QSaveFile keeps them.
    const QFileInfo target(m_target);
    if (target.isFile())
        QFile::setPermissions(m_temp, target.permissions());
    if (!replace_file(m_temp, m_target, error))
        return false;
    m_temp.clear();
    m_lock.reset();
    return true;
}

QString error_text(const xlsxwriter_module::EntryTable *x, int error, int system_errno)
{
    const QString words = x ? QString::fromUtf8(x->strerror(static_cast<lxw_error>(error)))
                            : QString();
    const char *reason = "xlsx 写入库出错";
    bool writing = false;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: reason = "内存不足"; break;
    case LXW_ERROR_CREATING_XLSX_FILE: reason = "无法建立工作簿文件"; writing = true; break;
    case LXW_ERROR_CREATING_TMPFILE: reason = "无法建立临时文件"; writing = true; break;
    case LXW_ERROR_READING_TMPFILE: reason = "无法读取临时文件"; writing = true; break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: reason = "写入工作簿文件失败"; writing = true; break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        reason = "文字超过一个单元格能容纳的 32767 个字符";
        break;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: reason = "超出工作表的行列范围"; break;
    default: break;
    }
    QString text = QString::fromUtf8(reason);
    if (writing && system_errno != 0)
        return text + QStringLiteral("：") + system_reason::from_errno(system_errno);
    if (!words.isEmpty())
        text += QStringLiteral("（") + words + QStringLiteral("）");
    return text;
}

} // namespace xlsxwriter_file
