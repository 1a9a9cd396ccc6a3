#pragma once

#include <QString>

// The reasons that the system, the C runtime and Qt's file classes give come
// in English ("No space left on device", "Permission denied"); the user reads
// Chinese. These turn them into a Chinese reason with the system's own words
// after it, "磁盘空间不足（No space left on device）", so that nothing is lost
// for whoever looks further.
namespace system_reason {

// The reason for a system text as QFileDevice::errorString(), strerror or
// Windows give it. A text that already holds Chinese (a Chinese system) is
// returned as it is; an English one that is not known follows "系统错误".
QString chinese(const QString &system_text);

// The reason for a C runtime error number (errno), the system's words after it.
QString from_errno(int code);

} // namespace system_reason
