#include "common/system_reason.h"

#include <QHash>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace system_reason {

namespace {

struct Known
{
    int code;
    const char *reason;
};

// C runtime error numbers that a file, a folder or memory can give.
const Known errno_reasons[] = {
    {ENOSPC, "磁盘空间不足"},
#ifdef EDQUOT
    {EDQUOT, "磁盘配额已用完"},
#endif
    {EACCES, "没有访问权限"},
    {EPERM, "没有操作权限"},
    {EROFS, "磁盘是只读的"},
    {ENOENT, "文件或文件夹不存在"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EISDIR, "这是一个文件夹"},
    {EEXIST, "文件已存在"},
    {EBUSY, "文件正在使用"},
#ifdef ETXTBSY
    {ETXTBSY, "文件正在使用"},
#endif
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {ENAMETOOLONG, "文件名太长"},
    {EFBIG, "文件太大"},
    {EIO, "读写出错"},
    {ENOMEM, "内存不足"},
    {EINVAL, "参数无效"},
#ifdef ELOOP
    {ELOOP, "链接层次太多"},
#endif
    {EXDEV, "不能跨磁盘改名"},
    {ENXIO, "设备不可用"},
    {ENODEV, "设备不可用"},
    {EAGAIN, "资源暂时不可用"},
    {EPIPE, "管道已断开"},
};

#ifdef Q_OS_WIN
// Windows error codes behind the texts of Qt's file classes on Windows.
const Known windows_reasons[] = {
    {ERROR_DISK_FULL, "磁盘空间不足"},
    {ERROR_HANDLE_DISK_FULL, "磁盘空间不足"},
    {ERROR_ACCESS_DENIED, "没有访问权限"},
    {ERROR_SHARING_VIOLATION, "文件正被其他程序使用"},
    {ERROR_LOCK_VIOLATION, "文件正被其他程序锁定"},
    {ERROR_FILE_NOT_FOUND, "文件或文件夹不存在"},
    {ERROR_PATH_NOT_FOUND, "文件或文件夹不存在"},
    {ERROR_WRITE_PROTECT, "磁盘是只读的"},
    {ERROR_NOT_ENOUGH_MEMORY, "内存不足"},
    {ERROR_OUTOFMEMORY, "内存不足"},
    {ERROR_FILE_EXISTS, "文件已存在"},
    {ERROR_ALREADY_EXISTS, "文件已存在"},
    {ERROR_FILENAME_EXCED_RANGE, "文件名太长"},
    {ERROR_INVALID_NAME, "文件名无效"},
};
#endif

// Texts of Qt's own file classes, untranslated.
const struct
{
    const char *text;
    const char *reason;
} qt_texts[] = {
    {"Unknown error", "原因不明"},
    {"Filename refers to a directory", "同名的是一个文件夹"},
    {"Writing canceled by application", "写入已取消"},
    {"Destination file exists", "目标文件已存在"},
    {"Cannot remove source file", "无法删除原文件"},
    {"Cannot open destination file", "无法打开目标文件"},
};

QString normalised(const QString &text)
{
    QString t = text.trimmed();
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

const QHash<QString, const char *> &by_text()
{
    static const QHash<QString, const char *> table = [] {
        QHash<QString, const char *> t;
        for (const Known &k : errno_reasons) {
            // Qt words a few numbers itself; the rest are the C runtime's.
            t.insert(normalised(qt_error_string(k.code)), k.reason);
            t.insert(normalised(QString::fromLocal8Bit(std::strerror(k.code))), k.reason);
        }
#ifdef Q_OS_WIN
        for (const Known &k : windows_reasons)
            t.insert(normalised(qt_error_string(int(k.code))), k.reason);
#endif
        for (const auto &q : qt_texts)
            t.insert(QString::fromLatin1(q.text), q.reason);
        return t;
    }();
    return table;
}

bool holds_chinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

QString with_words(const char *reason, const QString &words)
{
    const QString r = QString::fromUtf8(reason);
    return words.isEmpty() ? r : r + QStringLiteral("（") + words + QStringLiteral("）");
}

} // namespace

QString chinese(const QString &system_text)
{
    const QString words = system_text.trimmed();
    if (words.isEmpty())
        return QStringLiteral("原因不明");
    if (holds_chinese(words))
        return words;
    const auto it = by_text().constFind(normalised(words));
    if (it != by_text().constEnd())
        return with_words(it.value(), words);
    // QSaveFile names the file in this one.
    if (words.startsWith(QLatin1String("Existing file ")) &&
        words.endsWith(QLatin1String(" is not writable")))
        return with_words("已有的同名文件不可写", words);
    return with_words("系统错误", words);
}

QString from_errno(int code)
{
    const QString words = QString::fromLocal8Bit(std::strerror(code)).trimmed();
    for (const Known &k : errno_reasons) {
        if (k.code == code)
            return holds_chinese(words) ? words : with_words(k.reason, words);
    }
    return chinese(words);
}

} // namespace system_reason
