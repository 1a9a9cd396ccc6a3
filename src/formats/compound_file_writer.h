#pragma once

#include <QByteArray>
#include <QString>

// Wraps one stream in an OLE2 compound file (the container of .xls files),
// built in memory so that the caller decides how the bytes reach the disk.
// Returns an empty array and sets `error` when the container cannot be built.
QByteArray compound_file_with_stream(const QString &stream_name, const QByteArray &data,
                                     const QByteArray &root_class_id, QString *error);
