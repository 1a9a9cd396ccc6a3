#pragma once

#include <QByteArray>
#include <QString>

// Names and addresses built from a word of the word column.

// The download's file test: a plain, case-sensitive search for "xls"
// anywhere in the path (so .xls and .xlsx pass, and so does a folder named
// xls). The empty path of a cancelled dialog fails.
bool workbook_path_accepted(const QString &path);

// The pronunciation file's name: the row index padded to five digits (longer
// indices written in full), the word, ".mp3". Characters that cannot stand in
// a file name on Windows or Linux (/ \ : * ? " < > | and control characters)
// each become "_", so the name never leaves its folder and the fixed-width
// index still gives row order.
QString pronunciation_file_name(int index, const QString &word);

// The request address: the service address (a trailing "/" dropped), then
// "/dictvoice?type=2&audio=" and the word as UTF-8, every byte other than
// A-Z a-z 0-9 - . _ ~ written as %XX.
QByteArray voice_request_url(const QString &service, const QString &word);
