// The network module (lexmora_network): Qt Network and the libraries it
// pulls in (TLS, Kerberos), loaded by http_client the first time a request
// is sent.

#include "common/http_module_api.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace http_module {

// Defined only on the module's side: the program holds it as an opaque pointer and has to give it
// back through manager_destroy().
struct Manager
{
    QNetworkAccessManager manager;
    bool keep_cookies = true;
};

} // namespace http_module

namespace {

using http_client::NetworkError;

// Keeps no cookie, so no request carries one from an earlier reply.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

NetworkError error_of(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::NoError:
        return NetworkError::None;
    case QNetworkReply::ConnectionRefusedError:
        return NetworkError::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkError::RemoteHostClosed;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::HostNotFound;
    case QNetworkReply::TimeoutError:
        return NetworkError::Timeout;
    case QNetworkReply::OperationCanceledError:
        return NetworkError::OperationCanceled;
    case QNetworkReply::UnknownNetworkError:
        return NetworkError::UnknownNetwork;
    default:
        break;
    }
    // 1-99 are connection and redirect failures, 101-199 proxy failures.
    // Larger codes stand for an HTTP status or a protocol failure.
    return code < QNetworkReply::ContentAccessDenied ? NetworkError::OtherTransport
                                                     : NetworkError::Other;
}

http_module::Manager *manager_create(bool keep_cookies)
{
    auto *m = new http_module::Manager;
    m->keep_cookies = keep_cookies;
    // The manager takes ownership of the jar and deletes it along with itself.
    if (!keep_cookies)
        m->manager.setCookieJar(new NoCookieJar(&m->manager));
    return m;
}

void manager_destroy(http_module::Manager *manager)
{
    delete manager;
}

bool is_redirect_status(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkReply *start(http_module::Manager *m, const http_client::Request &request, const QUrl &url,
                     const QByteArray &method, const QByteArray &body)
{
    QNetworkRequest qrequest(url);
    for (const auto &header : request.headers)
        qrequest.setRawHeader(header.first, header.second);
    // Every hop is checked and sent by the caller.
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    if (!m->keep_cookies) {
        qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    if (request.transfer_timeout_ms > 0)
        qrequest.setTransferTimeout(request.transfer_timeout_ms);
    QNetworkReply *reply =
        method == "POST" ? m->manager.post(qrequest, body) : m->manager.get(qrequest);
    // Drained at every readyRead; the bound keeps Qt's own buffer small when
    // a piece is slow to be taken.
    reply->setReadBufferSize(1 << 20);
    return reply;
}

QString redirect_refusal_text(NetworkError error, const QUrl &to)
{
    switch (error) {
    case NetworkError::TooManyRedirects:
        return QStringLiteral("More than %1 redirects").arg(http_client::max_redirects);
    case NetworkError::UnsupportedRedirect:
        return QStringLiteral("Redirect to an unsupported address (%1:)").arg(to.scheme());
    case NetworkError::InsecureRedirect:
        return QStringLiteral("Redirect from https to http");
    default:
        return QStringLiteral("Redirect to another server (%1)").arg(to.host());
    }
}

void send(http_module::Manager *m, const http_client::Request &request,
          http_client::Response *response)
{
    std::unique_ptr<QNetworkReply> reply;
    QEventLoop loop;
    // Set once this side ends the request: the wait ends, and deleting the
    // reply stops it. QNetworkReply::abort would race with an error status
    // still on its way from Qt's HTTP thread ("Internal problem, this method
    // must only be called once").
    bool stopped = false;
    const auto stop = [&](bool *why) {
        *why = true;
        stopped = true;
        loop.quit();
    };

    QTimer total;
    total.setSingleShot(true);
    if (request.total_timeout_ms > 0) {
        QObject::connect(&total, &QTimer::timeout, &loop, [&] { stop(&response->timed_out); });
        total.start(request.total_timeout_ms);
    }
    QTimer cancel_poll;
    if (request.cancelled) {
        QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
            if (request.cancelled())
                stop(&response->abandoned);
        });
        cancel_poll.start(100);
    }

    QUrl url = request.url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    qint64 received = 0; // of the current reply's body
    for (int hops = 0;; ++hops) {
        reply.reset(start(m, request, url, method, body));
        received = 0;
        const auto status_now = [&] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            return status.isValid() ? status.toInt() : -1;
        };
        // A redirect's own body is read and dropped; the final reply's goes
        // to the sink or into the response.
        const auto drain = [&] {
            while (!stopped && reply->isOpen() && reply->bytesAvailable() > 0) {
                const QByteArray piece =
                    reply->read(qMin<qint64>(reply->bytesAvailable(), 1 << 20));
                received += piece.size();
                if (request.max_body_bytes > 0 && received > request.max_body_bytes)
                    return stop(&response->too_large);
                const int status = status_now();
                if (is_redirect_status(status) &&
                    reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
                    continue;
                if (!request.body_sink)
                    response->body += piece;
                else if (!request.body_sink(status, piece.constData(), piece.size()))
                    return stop(&response->sink_refused);
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (request.max_body_bytes > 0 && length.isValid() &&
                length.toLongLong() > request.max_body_bytes)
                stop(&response->too_large);
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(request.exclude_user_input ? QEventLoop::ExcludeUserInputEvents
                                                 : QEventLoop::AllEvents);
        drain();
        if (stopped)
            break;

        const int status = status_now();
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (reply->error() != QNetworkReply::NoError || !is_redirect_status(status) ||
            !target.isValid())
            break;
        const QUrl next = url.resolved(target.toUrl());
        const NetworkError refusal =
            hops >= http_client::max_redirects
                ? NetworkError::TooManyRedirects
                : http_client::check_redirect(request.redirects, url, next);
        if (refusal != NetworkError::None) {
            response->status = status;
            response->error = refusal;
            response->refused_redirect = next;
            response->transport_error = true;
            response->error_text = http_client::message_safe(redirect_refusal_text(refusal, next));
            total.stop();
            cancel_poll.stop();
            return;
        }
        // As browsers do: 303 asks for a GET, and so do 301 and 302 after a
        // POST; 307 and 308 repeat the request as it was.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = QByteArrayLiteral("GET");
            body.clear();
        }
        url = next;
    }
    total.stop();
    cancel_poll.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response->status = status.toInt();
    if (stopped) {
        response->error = NetworkError::OperationCanceled;
        response->transport_error = true;
        response->error_text = QStringLiteral("Operation canceled");
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    response->error = error_of(code);
    response->transport_error =
        code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
    // Qt's texts name the address, user information included.
    response->error_text = http_client::message_safe(reply->errorString());

    // Qt now and then reports a body that the server cut short as complete.
    // A declared length tells (Qt drops it from a reply that it unpacks).
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (code == QNetworkReply::NoError && length.isValid() && received != length.toLongLong()) {
        response->error = NetworkError::RemoteHostClosed;
        response->transport_error = true;
        response->error_text = QStringLiteral("Connection closed after %1 of %2 bytes")
                                   .arg(received)
                                   .arg(length.toLongLong());
    }
    // A connection that broke may still be in Qt's pool as one kept alive:
    // the next request would be sent on it and fail in its turn, as it did
    // on Windows. It starts afresh instead.
    if (response->transport_error)
        m->manager.clearConnectionCache();
}

} // namespace

extern "C" Q_DECL_EXPORT const http_module::EntryTable *lexmora_network_entry_table()
{
    // The values follow the field order of EntryTable. Being static, the table stays valid for as
    // long as the module is loaded.
    static const http_module::EntryTable table = {
        http_module::entry_table_version,
        int(sizeof(http_module::EntryTable)),
        manager_create,
        manager_destroy,
        send,
    };
    return &table;
}
