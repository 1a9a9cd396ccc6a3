#pragma once

// Makes one read of a ".txt" document go wrong, as a failing disk or a
// program that rewrites the file meanwhile would, for as long as it lives.

#include "stats/document_reader.h"

#include <QAtomicInt>
#include <QString>
#include <functional>

class TextReadFault
{
public:
    // Runs `action` before the read of `reading` that starts at `offset`
    // in a document whose path ends with `name`; what it returns is the
    // read's failure reason (empty: the read goes on).
    TextReadFault(const QString &name, TextReading reading, qint64 offset,
                  std::function<QString()> action)
    {
        set_text_read_hook(
            [this, name, reading, offset, action](const QString &path, TextReading r, qint64 at) {
                if (!path.endsWith(name) || r != reading || at != offset)
                    return QString();
                m_hits.fetchAndAddOrdered(1);
                return action();
            });
    }
    // The read fails with `reason`.
    TextReadFault(const QString &name, TextReading reading, qint64 offset, const QString &reason)
        : TextReadFault(name, reading, offset, [reason] { return reason; })
    {
    }
    ~TextReadFault() { set_text_read_hook(TextReadHook()); }
    TextReadFault(const TextReadFault &) = delete;
    TextReadFault &operator=(const TextReadFault &) = delete;

    // How often the chosen read came: a fault that never fired proves nothing.
    int hits() const { return m_hits.loadAcquire(); }

private:
    QAtomicInt m_hits;
};
