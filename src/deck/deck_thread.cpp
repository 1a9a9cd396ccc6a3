#include "deck/deck_thread.h"

#include "deck/deck_export.h"

DeckThread::DeckThread(QString text, deck::DeckOptions options, QObject *parent)
    : QThread(parent), m_text(std::move(text)), m_options(std::move(options))
{
}

DeckThread::~DeckThread()
{
    stop();
    wait();
}

void DeckThread::run()
{
    deck::ExportCallbacks callbacks;
    callbacks.progress = [this](int value, int maximum, const QString &stage) {
        emit progress_signal(value, maximum, stage);
    };
    callbacks.message = [this](const QString &text) { emit message_signal(text); };
    callbacks.stop = [this] { return m_stop.load(); };
    deck::ExportResult result;
    QString error;
    if (deck::export_deck(m_text, m_options, callbacks, &result, &error))
        emit finished_signal(true, result.package, result.notes.size(), result.media_files,
                             QString());
    else
        emit finished_signal(false, QString(), 0, 0, error);
}
