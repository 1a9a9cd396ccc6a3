#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A small RFC 4180 reader: comma separator, double-quote quoting with ""
// for a quote, commas and line breaks inside quotes. Records end at CR LF,
// LF or CR. Blank lines give no record.
namespace csv {

QVector<QStringList> parse(const QString &text);

} // namespace csv
