#pragma once

#include <QString>

// Text files in the system's default code page (QTextCodec::codecForLocale():
// the ANSI code page on Windows, such as GBK on a Chinese system).
namespace text_io {

enum class ReadStatus { Ok, Missing, Unreadable, Undecodable };

// Reads the whole file and decodes it with the locale codec. Bytes that the
// code page cannot decode make the result Undecodable; `text` then still holds
// the lenient decoding (with replacement characters) for callers that can use it.
ReadStatus read_locale_text(const QString &path, QString &text);

// Writes `text` with the locale codec, line feeds turned into the platform's
// line ends. The file is written aside and renamed into place, so a failed
// write leaves the old contents. Text the code page cannot represent is not
// written. On failure returns false and sets `error` to a short reason.
bool write_locale_text(const QString &path, const QString &text, QString *error = nullptr);

} // namespace text_io
