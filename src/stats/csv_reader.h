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

// A quoted field that is still open at the end of the text swallows
// everything after its quote; `unclosed_quote_line`, when given, is then set
// to the line (from 1) on which that quote stands, else to 0.
QVector<QStringList> parse(const QString &text, int *unclosed_quote_line = nullptr);

// The same rules over bytes of an ASCII-compatible encoding such as UTF-8
// (no separator or quote byte occurs inside a multi-byte character): calls
// `record` once per record with its fields, which are valid until it returns.
// Returns the line (from 1) of a quote still open at the end of the bytes,
// else 0.
int for_each_record(const char *data, qint64 size,
                    const std::function<void(const std::vector<std::string> &fields)> &record);

} // namespace csv
