#pragma once

#include <QByteArray>
#include <QString>

// Wraps one stream in an OLE2 compound file (the container of .xls files),
// built in memory so that the caller decides how the bytes reach the disk:
// the layout libgsf's MS-OLE writer gives (a stream shorter than
// kMinFramedStream in the mini stream), byte for byte. Returns an empty
// array and sets `error` when the container cannot be built.
QByteArray compound_file_with_stream(const QString &stream_name, const QByteArray &data,
                                     const QByteArray &root_class_id, QString *error);

// The bytes that go before and after a stream of `stream_size` bytes so that
// head + stream + tail is the same compound file as compound_file_with_stream
// writes, without the stream itself being copied. For streams of at least
// kMinFramedStream bytes (shorter ones live in the container's mini stream;
// use compound_file_with_stream for them) and at most 0x7FFFFFFF.
struct CompoundFileFrame
{
    static constexpr qint64 kMinFramedStream = 4096;

    QByteArray head;
    QByteArray tail;
};
CompoundFileFrame compound_file_frame(const QString &stream_name, qint64 stream_size,
                                      const QByteArray &root_class_id);
