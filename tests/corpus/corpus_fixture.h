#pragma once

// Helpers for the corpus tests: files in the working directory, and the
// example workbooks read back by xlsx_dump.py (zipfile + ElementTree).

#include "stats_workspace.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace corpus_fixture {

inline QString python()
{
    const QByteArray env = qgetenv("LEXMORA_PYTHON");
    return QString::fromLocal8Bit(env.isEmpty() ? QByteArray("/usr/bin/python3") : env);
}

inline bool write_text(const QString &path, const QString &text)
{
    return StatsWorkspace::write_file(path, text.toUtf8());
}

// The workbook as xlsx_dump.py sees it; an empty object when it cannot read it.
inline QJsonObject dump_xlsx(const QString &path)
{
    QProcess py;
    py.start(python(), {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/corpus/xlsx_dump.py"), path});
    if (!py.waitForFinished(120000) || py.exitCode() != 0) {
        qWarning("xlsx_dump.py failed: %s", py.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// Files in the working directory whose names start with `prefix`.
inline QStringList files_starting(const QString &prefix)
{
    return QDir::current().entryList({prefix + QLatin1Char('*')}, QDir::Files);
}

} // namespace corpus_fixture
