#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A small RFC 4180 reader: comma separator, double-quote quoting with ""
// for a quote, commas and line breaks inside quotes. Records end at CR LF,
// LF or CR. Blank lines give no record.
namespace csv {

// A quoted field that is still open at the end of the text swallows
// everything after its quote; `unclosed_quote_line`, when given, is then set
// to the line (from 1) on which that quote stands, else to 0.
QVector<QStringList> parse(const QString &text, int *unclosed_quote_line = nullptr);

} // namespace csv
