#pragma once

#include "common/http_client.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The result of one pronunciation request.
struct VoiceReply
{
    int index = 0;
    QString word;
    QByteArray url;
    // The final reply's status in decimal ("200", "404"), empty when no reply came.
    QString status;
    // True when the status was 200 and the body was stored.
    bool stored = false;
    // When not stored: what happened, for the user.
    QString failure;
};

// Asks the pronunciation service for words, one request at a time, and
// stores each 200 reply's body as a pronunciation file. Create it in the
// thread that calls get_mp3 (it owns a network session and waits in a local
// event loop). No cookie is ever kept; redirects are followed unless they go
// from https to http. When the network module cannot be loaded, every
// request fails with the loader's reason.
class VoiceClient final
{
public:
    // `service` is the service address (scheme and host); `folder` the
    // pronunciation folder; a request with no data for `timeout_ms` gives up.
    VoiceClient(const QString &service, const QString &folder, int timeout_ms = 30000);

    // Asked every 100 ms while a request waits: true abandons it.
    void set_cancel_check(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    VoiceReply get_mp3(int index, const QString &word);

private:
    QString m_service;
    QString m_folder;
    int m_timeout_ms;
    std::function<bool()> m_cancelled;
    http_client::Session m_session;
};
