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

// What one request may take. A pronunciation is some kilobytes that arrive
// in a second or two; a reply beyond these is not one.
struct VoiceLimits
{
    int transfer_timeout_ms = 30000;          // no data moving for this long
    int total_timeout_ms = 60000;             // the request as a whole, redirects included
    qint64 max_body_bytes = qint64(64) << 20; // 64 MiB
};

// Why the service address cannot be used, for the user; empty when it can.
// The address itself is never repeated: it may carry a user name and password.
QString voice_service_problem(const QString &service);

// Asks the pronunciation service for words, one request at a time, and
// streams each 200 reply's body into its pronunciation file. Create it in
// the thread that calls get_mp3 (it owns a network session and waits in a
// local event loop). No cookie is ever kept; redirects are followed unless
// they go from https to http or to another scheme. When the network module
// cannot be loaded, every request fails with the loader's reason.
class VoiceClient final
{
public:
    // `service` is the service address (scheme and host); `folder` the
    // pronunciation folder.
    VoiceClient(const QString &service, const QString &folder, const VoiceLimits &limits = {});

    // Asked every 100 ms while a request waits: true abandons it.
    void set_cancel_check(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    VoiceReply get_mp3(int index, const QString &word);

private:
    QString m_service;
    QString m_folder;
    VoiceLimits m_limits;
    std::function<bool()> m_cancelled;
    http_client::Session m_session;
};
