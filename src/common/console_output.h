#pragma once

#include <QByteArray>
#include <cstdio>

// Text for standard output and standard error, given as UTF-8. On a Windows
// console it is written as wide characters, which show in any console code
// page (936 on Chinese Windows); into a pipe or a file, and everywhere else,
// the UTF-8 bytes go out as they are.
namespace console_output {

// Writes `utf8` to `stream`. On a console the stream's buffer is flushed
// first, so that the text keeps its place among earlier writes.
void write(FILE *stream, const QByteArray &utf8);

// True when `stream` is a Windows console (never elsewhere).
bool is_console(FILE *stream);

} // namespace console_output
