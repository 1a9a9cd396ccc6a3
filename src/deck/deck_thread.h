#pragma once

#include "deck/deck_notes.h"

#include <QString>
#include <QThread>
#include <atomic>

// The study deck's worker: one export with every input given at
// construction; it touches no widget and reports only through its signals.
// Destroying it asks the export to stop and waits for its run.
class DeckThread : public QThread
{
    Q_OBJECT

public:
    DeckThread(QString text, deck::DeckOptions options, QObject *parent = nullptr);
    ~DeckThread() override;

    // Asks the export to stop: it ends without leaving a file.
    void stop() { m_stop = true; }

signals:
    void progress_signal(int value, int maximum, const QString &stage);
    void message_signal(const QString &text);
    // Once at the end: the package's file name, or the reason of a failure.
    void finished_signal(bool ok, const QString &package, int notes, int media_files,
                         const QString &reason);

protected:
    void run() override;

private:
    const QString m_text;
    const deck::DeckOptions m_options;
    std::atomic<bool> m_stop{false};
};
