#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Reads the streams at the top of an OLE2 compound file (the container of
// .xls, .doc and .ppt files) held in memory: header, DIFAT and FAT,
// directory, mini FAT and mini stream. The file comes from outside, so every
// sector number is checked against the file, every chain against loops and
// against the size it must cover, and a stream is never larger than asked.
class CompoundFileReader
{
public:
    // Parses the container's tables; false with a reason in the user's
    // language when `file` is not a compound file or is damaged. `file` must
    // outlive the reader.
    bool open(const QByteArray &file, QString *error);

    // The names of the streams directly below the root storage, in
    // directory order.
    QStringList stream_names() const;

    // Whether such a stream exists (names compare without regard to case,
    // as the format says).
    bool has_stream(const QString &name) const;

    // The whole stream `name` below the root. False with the reason when it
    // is missing, longer than `max_size` bytes (`*too_large` is then set),
    // or its sectors are damaged.
    bool read_stream(const QString &name, qint64 max_size, QByteArray *data, QString *error,
                     bool *too_large = nullptr) const;

private:
    struct Entry
    {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 left = 0;
        quint32 right = 0;
        quint32 child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    qint64 sector_offset(quint32 sector) const;
    bool chain(const std::vector<quint32> &table, quint32 start, quint64 limit,
               std::vector<quint32> *sectors, QString *error) const;
    bool read_chain(quint32 start, quint64 size, QByteArray *out, QString *error) const;
    const Entry *find(const QString &name) const;

    const QByteArray *m_file = nullptr;
    int m_sector_shift = 9;
    quint32 m_sector_count = 0; // sectors the file holds, the last one possibly short
    std::vector<quint32> m_fat;
    std::vector<quint32> m_mini_fat;
    QByteArray m_mini_stream;
    std::vector<Entry> m_entries;
    std::vector<quint32> m_top; // ids of the root's children, in tree order
};
