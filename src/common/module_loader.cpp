#include "common/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace module_loader {

QString program_folder()
{
    // applicationDirPath() needs an application object; before one exists the system is asked
    // directly.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    // A result equal to the buffer size means the path was cut off.
    if (n == 0 || n >= path.size())
        return {};
    return QFileInfo(QString::fromWCharArray(path.data(), int(n))).absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
#endif
}

Module::Module(QString file_name, QString label, const char *entry_symbol, int version, int size,
               Invoke invoke)
    : m_file_name(std::move(file_name)), m_label(std::move(label)), m_entry_symbol(entry_symbol),
      m_version(version), m_size(size), m_invoke(invoke)
{
}

QString Module::cannot_load(const QString &reason) const
{
    // A Latin label stands apart from the Chinese text around it.
    const bool latin = !m_label.isEmpty() && m_label.front().unicode() < 0x80;
    const QString label = latin ? QStringLiteral(" %1 ").arg(m_label) : m_label;
    // One arg() call fills all three places in a single pass, so a "%1" inside the file name or
    // reason is not replaced again.
    return QStringLiteral("无法加载%1模块“%2”：%3").arg(label, m_file_name, reason);
}

// Loads the module from `folder` (an absolute path, so the library search
// path is never consulted).
const void *Module::load_from(const QString &folder, QString *error) const
{
    if (folder.isEmpty()) {
        *error = cannot_load(QStringLiteral("找不到程序所在的文件夹"));
        return nullptr;
    }
    QLibrary library(QDir(folder).absoluteFilePath(m_file_name));
    if (!library.load()) {
        *error = cannot_load(
            QStringLiteral("模块文件不存在或无法载入（%1）").arg(library.errorString()));
        return nullptr;
    }
    const QFunctionPointer entry = library.resolve(m_entry_symbol);
    const void *table = entry ? m_invoke(entry) : nullptr;
    if (!table) {
        *error = cannot_load(QStringLiteral("%1 中没有入口表 %2")
                                 .arg(library.fileName(), QLatin1String(m_entry_symbol)));
        library.unload();
        return nullptr;
    }
    TableHeader header;
    std::memcpy(&header, table, sizeof header);
    if (header.version != m_version || header.size != m_size) {
        // The version first: a table of another version may well differ in
        // size too, and the version says more.
        const QString which =
            header.version != m_version
                ? QStringLiteral("version %1, expected %2").arg(header.version).arg(m_version)
                : QStringLiteral("its entry table has %1 bytes, expected %2")
                      .arg(header.size)
                      .arg(m_size);
        *error = cannot_load(QStringLiteral("模块与本程序不是同一次构建的，请重新安装"
                                            "（%1 is from another build: %2）")
                                 .arg(library.fileName(), which));
        library.unload();
        return nullptr;
    }
    return table;
}

const void *Module::entry_table(QString *error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Results from a test folder are not stored, so m_table keeps whatever the program's own
    // folder gave.
    if (!m_test_folder.isNull())
        return load_from(m_test_folder, error);
    if (!m_table)
        m_table = load_from(program_folder(), error);
    return m_table;
}

void Module::set_folder_for_tests(const QString &folder)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_test_folder = folder;
}

} // namespace module_loader
