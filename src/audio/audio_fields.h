#pragma once

#include <QString>

// The audio tab's three number fields.

// A whole number as the fields take it: decimal digits with an optional sign,
// white space before and after ignored. False for anything else (empty,
// "1.5", letters, a value outside int).
bool parse_whole_number(const QString &text, int *value);

// Checks the download interval, word pause and repeat count texts before a
// job starts. Empty when all three are whole numbers, the interval and the
// pause 0 or more and the repeat count more than 0; otherwise a message that
// names the field.
QString check_audio_fields(const QString &dl_interval, const QString &pl_interval,
                           const QString &repeat_time);
