#include "common/file_write.h"

#include "common/system_reason.h"

#include <QSaveFile>

namespace file_write {

bool write_file_atomically(const QString &path, const QByteArray &bytes, QString *error)
{
    return write_file_atomically(path, QVector<QByteArray>{bytes}, error);
}

bool write_file_atomically(const QString &path, const QVector<QByteArray> &pieces, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = system_reason::chinese(why);
        return false;
    };

    QSaveFile file(path);
    // Unbuffered: QFileDevice would otherwise hold small writes (under 16 KiB)
    // in memory, and a failure when they are flushed at commit() goes
    // unnoticed there. Each write now reaches the system and reports its
    // errno text at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    for (const QByteArray &bytes : pieces) {
        const char *data = bytes.constData();
        const qint64 size = bytes.size();
        qint64 written = 0;
        while (written < size) {
            const qint64 n = file.write(data + written, size - written);
            if (n <= 0) {
                const QString why = file.errorString();
                file.cancelWriting();
                return fail(why);
            }
            written += n;
        }
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace file_write
