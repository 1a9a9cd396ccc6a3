#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <string>
#include <vector>

// A small RFC 4180 reader: comma separator, double-quote quoting with ""
// for a quote, commas and line breaks inside quotes. Records end at CR LF,
// LF or CR. Blank lines give no record.
namespace csv {

QVector<QStringList> parse(const QString &text);

// The same rules over bytes of an ASCII-compatible encoding such as UTF-8
// (no separator or quote byte occurs inside a multi-byte character): calls
// `record` once per record with its fields, which are valid until it returns.
void for_each_record(const char *data, qint64 size,
                     const std::function<void(const std::vector<std::string> &fields)> &record);

} // namespace csv
