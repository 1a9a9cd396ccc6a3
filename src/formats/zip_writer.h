#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

// Zip archives written through libzip (the zip module, lexmora_zip, shared
// with zip_entry's reading and loaded on first use). File entries are read
// one at a time while the archive is written, and the archive goes straight
// into the file given: memory stays flat in the number and size of the
// files, and no other file is made. Where the file is and how it takes its
// target's place is the caller's affair.
namespace zip_writer {

struct Entry
{
    QByteArray name;  // the name in the archive (UTF-8)
    QString path;     // a file, read while the archive is written ...
    QByteArray bytes; // ... or these bytes, when path is empty
    bool compress = true;
};

// Called after each file entry has been read: entries done, file entries in all.
using ProgressFn = std::function<void(int done, int total)>;
// Asked before each entry and before each file is opened; true stops the writing.
using StopFn = std::function<bool()>;

enum class Failure {
    None,
    NoModule, // the zip module cannot be loaded
    Stopped,  // the stop function said stop
    Read,     // a file entry cannot be read
    Write,    // the archive's file cannot be written (a full disk ...)
    Library,  // libzip refused otherwise
};

struct Outcome
{
    Failure failure = Failure::None;
    // In the user's language: the loader's reason, "无法读取“<file>”：<why>",
    // the system's reason for a failed write ("磁盘空间不足（No space left
    // on device）"), or libzip's own words. Empty on success.
    QString reason;
    // The system's or libzip's own words alone ("No space left on device"),
    // and for Read the file entry that failed.
    QString detail;
    QString file;
    bool ok() const { return failure == Failure::None; }
};

// Writes `entries` as a zip archive into the file at `path`, made or emptied
// first. On failure the file holds no usable archive and is left for the
// caller to remove.
Outcome write_archive(const QString &path, const QVector<Entry> &entries,
                      const ProgressFn &progress = ProgressFn(), const StopFn &stop = StopFn());

} // namespace zip_writer
