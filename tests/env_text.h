#pragma once

// Sets an environment variable to a text, for this process and the programs
// it starts. Windows keeps the environment in UTF-16 and reads the bytes
// that qputenv gives in the system code page, where UTF-8 would come out
// garbled; elsewhere the bytes are the UTF-8 that the programs decode.

#include <QString>
#include <cstdlib>

inline bool put_env_text(const char *name, const QString &text)
{
#ifdef Q_OS_WIN
    return _wputenv_s(reinterpret_cast<const wchar_t *>(QString::fromLatin1(name).utf16()),
                      reinterpret_cast<const wchar_t *>(text.utf16())) == 0;
#else
    return qputenv(name, text.toUtf8());
#endif
}
