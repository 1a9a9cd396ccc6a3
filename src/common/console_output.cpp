#include "common/console_output.h"

#include <QString>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace console_output {

#ifdef Q_OS_WIN
namespace {

HANDLE console_handle(FILE *stream)
{
    const int fd = _fileno(stream);
    if (fd < 0)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

} // namespace
#endif

bool is_console(FILE *stream)
{
#ifdef Q_OS_WIN
    return console_handle(stream) != nullptr;
#else
    (void)stream;
    return false;
#endif
}

void write(FILE *stream, const QByteArray &utf8)
{
#ifdef Q_OS_WIN
    if (const HANDLE console = console_handle(stream)) {
        std::fflush(stream);
        const QString text = QString::fromUtf8(utf8);
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
        // Older consoles refuse large single writes.
        constexpr int kChunk = 8192;
        for (int at = 0; at < text.size();) {
            int n = qMin(kChunk, text.size() - at);
            if (n < text.size() - at && text.at(at + n - 1).isHighSurrogate())
                --n; // keep a surrogate pair in one write
            DWORD written = 0;
            if (!WriteConsoleW(console, wide + at, DWORD(n), &written, nullptr) || written == 0)
                break;
            at += int(written);
        }
        return;
    }
#endif
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
}

} // namespace console_output
