#include "formats/xlsxwriter_file.h"

#include "common/system_reason.h"
#include "formats/xlsxwriter_module_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace xlsxwriter_file {

namespace {

bool is_ascii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

#ifdef Q_OS_WIN
// The folder's short (8.3) name, when the volume keeps one: ASCII letters only.
QString short_folder_name(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetShortPathNameW(reinterpret_cast<const wchar_t *>(native.utf16()), &buffer[0],
                                      DWORD(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return QString();
    return QString::fromWCharArray(buffer.data(), int(n));
}
#endif

} // namespace

TempWorkbook::TempWorkbook(const QString &target, const QString &prefix, const QString &suffix)
    : m_file(target, prefix, suffix)
{
}

bool TempWorkbook::open(QString *error)
{
    if (!m_file.open(error))
        return false;
    const QString temp = m_file.path();
    const QDir dir = QFileInfo(temp).absoluteDir();

    // The working folder's own name never reaches the library: a temporary
    // file in it (where the workbooks are saved) is named by its ASCII name
    // alone.
    const QString relative = QDir::current().relativeFilePath(temp);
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
        m_library_path = (folder + QLatin1Char('\\') + QFileInfo(temp).fileName()).toLatin1();
#else
        // A name is its bytes here, whatever letters it holds.
        m_library_path = QFile::encodeName(temp);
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
    return m_file.commit(error);
}

QString error_text(const xlsxwriter_module::EntryTable *x, int error, int system_errno)
{
    const QString words =
        x ? QString::fromUtf8(x->strerror(static_cast<lxw_error>(error))) : QString();
    const char *reason = "xlsx 写入库出错";
    bool writing = false;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        reason = "内存不足";
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        reason = "无法建立工作簿文件";
        writing = true;
        break;
    case LXW_ERROR_CREATING_TMPFILE:
        reason = "无法建立临时文件";
        writing = true;
        break;
    case LXW_ERROR_READING_TMPFILE:
        reason = "无法读取临时文件";
        writing = true;
        break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        reason = "写入工作簿文件失败";
        writing = true;
        break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        reason = "文字超过一个单元格能容纳的 32767 个字符";
        break;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        reason = "超出工作表的行列范围";
        break;
    default:
        break;
    }
    QString text = QString::fromUtf8(reason);
    if (writing && system_errno != 0)
        return text + QStringLiteral("：") + system_reason::from_errno(system_errno);
    if (!words.isEmpty())
        text += QStringLiteral("（") + words + QStringLiteral("）");
    return text;
}

} // namespace xlsxwriter_file
