/*
 * Finds the program's folder afresh on each call and joins paths to it; cleanPath drops "." parts,
 * so "./data/c.ico" ends in "/data/c.ico".
 */
#include "common/resource_path.h"

#include <QCoreApplication>
#include <QDir>

QString resource_dir()
{
    if (qEnvironmentVariableIsSet("LEXMORA_RESOURCE_DIR"))
        return qEnvironmentVariable("LEXMORA_RESOURCE_DIR");
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString resource_path(const QString &relative_path)
{
    return QDir::cleanPath(resource_dir() + QLatin1Char('/') + relative_path);
}
