#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The one way files are written: through a temporary file in the target's
// folder that replaces the target only once every byte has been written.
namespace file_write {

// Writes `bytes` to `path`. Every write is checked as it happens (nothing
// waits in a buffer to fail unseen at close), and on any failure the
// temporary file is removed and an existing file at `path` is left byte for
// byte as it was. Returns false with the reason in `error`, in Chinese with
// the system's words after it ("磁盘空间不足（No space left on device）").
bool write_file_atomically(const QString &path, const QByteArray &bytes, QString *error);

// The same for a file made of several pieces written one after another, so
// that a large file need not be joined in memory first.
bool write_file_atomically(const QString &path, const QVector<QByteArray> &pieces, QString *error);

} // namespace file_write
