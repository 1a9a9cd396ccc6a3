/*
 * Formats the local clock without colons, which Windows file names forbid.
 */
#include "common/timestamp.h"

#include <QDateTime>

QString timestamp_suffix()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH_mm_ss"));
}
