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

// Maps the codes that callers tell apart one by one and sorts the rest by range. A failed TLS
// handshake (6) or a refused proxy connection (101) becomes OtherTransport, while a 404 (203) is
// not below ContentAccessDenied (201) and becomes Other.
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
    case QNetworkReply::TooManyRedirectsError:
        return NetworkError::TooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return NetworkError::InsecureRedirect;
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

// Turns Qt's asynchronous reply into a blocking call: the request starts, a local event loop runs
// until the reply finishes or a timer aborts it, and then the outcome is copied out. The response
// must come in with its default values, because the status and the two flags are written only when
// they apply.
void send(http_module::Manager *m, const http_client::Request &request,
          http_client::Response *response)
{
    QNetworkRequest qrequest(request.url);
    for (const auto &header : request.headers)
        qrequest.setRawHeader(header.first, header.second);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          request.redirects == http_client::Redirects::SameOrigin
                              ? QNetworkRequest::SameOriginRedirectPolicy
                              : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m->keep_cookies) {
        // Manual keeps Qt from adding jar cookies to the request or saving those of the reply. A
        // Cookie header that the caller put in `headers` is still sent.
        qrequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qrequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    if (request.transfer_timeout_ms > 0)
        qrequest.setTransferTimeout(request.transfer_timeout_ms);

    // The comparison is exact: any other method, "post" included, goes out as a GET and its body
    // is not sent.
    const bool post = request.method == "POST";
    // Declared before the loop and the timers, so it is destroyed after them and the lambdas below
    // never see a dead reply. Deleting it directly works because the loop has returned by then and
    // none of its signals is still being delivered.
    const std::unique_ptr<QNetworkReply> reply(post ? m->manager.post(qrequest, request.body)
                                                    : m->manager.get(qrequest));
    QEventLoop loop;
    // abort() also emits finished(), so a timeout and a cancellation leave the loop through this
    // same connection.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer total;
    total.setSingleShot(true);
    if (request.total_timeout_ms > 0) {
        QObject::connect(&total, &QTimer::timeout, &loop, [&] {
            // An aborted reply reports OperationCanceledError whichever timer aborted it. Only
            // this flag and `abandoned` tell the two apart.
            response->timed_out = true;
            reply->abort();
        });
        total.start(request.total_timeout_ms);
    }
    QTimer cancel_poll;
    if (request.cancelled) {
        // The callback runs in the calling thread between network events, so a slow one holds up
        // the transfer. A cancellation requested 250 ms into the wait is noticed at about 300 ms.
        QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
            if (request.cancelled()) {
                response->abandoned = true;
                reply->abort();
            }
        });
        cancel_poll.start(100);
    }
    // A reply that has already finished emits no second signal, and without a timeout or
    // cancellation exec() would then wait forever.
    if (!reply->isFinished())
        loop.exec(request.exclude_user_input ? QEventLoop::ExcludeUserInputEvents
                                             : QEventLoop::AllEvents);
    total.stop();
    cancel_poll.stop();

    // The attribute is invalid when no HTTP reply arrived, which leaves the status at -1.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response->status = status.toInt();
    response->body = reply->readAll();
    const QNetworkReply::NetworkError code = reply->error();
    response->error = error_of(code);
    // Covers the same range as OtherTransport plus the codes that error_of() names singly: a
    // timeout (4) counts, a 404 (203) does not.
    response->transport_error =
        code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
    response->error_text = reply->errorString();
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
