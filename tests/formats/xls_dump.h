#pragma once

// Reads a written .xls back through xlrd (xls_dump.py beside this file), so
// that tests check our workbooks with a reader we did not write.

#include "../process_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

struct XlsDump
{
    QString error; // empty when the workbook was read
    QJsonObject root;

    QJsonObject sheet(int index) const
    {
        return root.value(QStringLiteral("sheets")).toArray().at(index).toObject();
    }

    QStringList sheet_names() const
    {
        QStringList names;
        for (const QJsonValue &sheet : root.value(QStringLiteral("sheets")).toArray())
            names << sheet.toObject().value(QStringLiteral("name")).toString();
        return names;
    }

    // Every cell of a sheet as "row,col=text", in row then column order; a
    // blank cell shows as "row,col=" with nothing after the sign.
    QStringList cell_lines(int index) const
    {
        QStringList lines;
        for (const QJsonValue &value : sheet(index).value(QStringLiteral("cells")).toArray()) {
            const QJsonArray cell = value.toArray();
            lines << QStringLiteral("%1,%2=%3")
                         .arg(cell.at(0).toInt())
                         .arg(cell.at(1).toInt())
                         .arg(cell.at(3).toString());
        }
        return lines;
    }

    // The raw cell entry [row, col, type, value, bold, fill_pattern,
    // fill_colour_index, fill_rgb], or an empty array.
    QJsonArray cell(int index, int row, int col) const
    {
        for (const QJsonValue &value : sheet(index).value(QStringLiteral("cells")).toArray()) {
            const QJsonArray c = value.toArray();
            if (c.at(0).toInt() == row && c.at(1).toInt() == col)
                return c;
        }
        return {};
    }

    QMap<int, int> widths(int index) const
    {
        QMap<int, int> result;
        const QJsonObject w = sheet(index).value(QStringLiteral("widths")).toObject();
        for (auto it = w.begin(); it != w.end(); ++it)
            result.insert(it.key().toInt(), it.value().toInt());
        return result;
    }
};

inline XlsDump dump_xls(const QString &path, int edge_rows = -1)
{
    XlsDump dump;
    QStringList args{QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/xls_dump.py"), path};
    if (edge_rows >= 0)
        args << QString::number(edge_rows);
    QProcess python;
    python.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")), args);
    if (!wait_for_end(python, 300000)) {
        dump.error = QStringLiteral("xlrd did not finish: ") + python.errorString();
        return dump;
    }
    const QByteArray out = python.readAllStandardOutput();
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        dump.error =
            QStringLiteral("xlrd failed: ") + QString::fromUtf8(python.readAllStandardError());
        return dump;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &parse);
    if (!doc.isObject())
        dump.error = QStringLiteral("xlrd output is not JSON: ") + parse.errorString();
    dump.root = doc.object();
    return dump;
}
