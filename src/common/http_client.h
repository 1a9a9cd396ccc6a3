#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// Blocking HTTP requests for the two network features. Qt Network (and the
// TLS and Kerberos libraries it pulls in) is linked only into the network
// module `lexmora_network`, loaded from the program's own folder the first
// time a request is sent; this side forwards to it.
namespace http_client {

// Redirects are followed hop by hop by the module itself (Qt's own
// following loses a POST body after the first 307), each hop checked here.
enum class Redirects {
    NoLessSafe,  // to http or https, but never from https to http
    SameService, // to the same scheme, host and port; or from http to https on the same host
};

// Hops followed before a request gives up (a loop ends here).
constexpr int max_redirects = 10;

// What went wrong with a request, as far as the callers tell causes apart.
enum class NetworkError {
    None,
    ConnectionRefused,
    RemoteHostClosed,
    HostNotFound,
    Timeout,
    OperationCanceled,
    TooManyRedirects,    // more than max_redirects hops: mostly a loop
    UnsupportedRedirect, // to a scheme other than http and https (file:, ftp:, data: ...)
    InsecureRedirect,    // from https to http
    OffsiteRedirect,     // SameService: to another host or port
    UnknownNetwork,
    OtherTransport, // any other connection or proxy failure
    Other,          // an HTTP error status or a protocol failure
};

// Whether the hop from `from` to `to` may be followed under `policy`: None,
// or the refusal's reason.
NetworkError check_redirect(Redirects policy, const QUrl &from, const QUrl &to);

// `text` fit for a message or the log: every user name and password in a
// URL inside it removed, every control character (and line or paragraph
// separator) made a space, so it stays one line.
QString message_safe(const QString &text);

struct Request
{
    QByteArray method = QByteArrayLiteral("GET"); // "GET" or "POST"
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // POST only
    Redirects redirects = Redirects::NoLessSafe;
    // Gives up when no data moves for this long (0: never).
    int transfer_timeout_ms = 0;
    // Gives up when the whole request, redirects included, takes longer (0:
    // never); the response then says `timed_out`.
    int total_timeout_ms = 0;
    // Gives up once a reply's body is longer (0: no limit), or declares so
    // before it comes; the response then says `too_large`.
    qint64 max_body_bytes = 0;
    // When set, the final reply's body goes here piece by piece as it
    // arrives, with the reply's status, instead of into `body`; false stops
    // the request, and the response says `sink_refused`.
    std::function<bool(int status, const char *data, qint64 size)> body_sink;
    // Asked every 100 ms while the request waits: true abandons it, and the
    // response says `abandoned`.
    std::function<bool()> cancelled;
    // Waits in an event loop that holds back user input, so a calling
    // window stays blocked as a whole.
    bool exclude_user_input = false;
};

struct Response
{
    bool sent = false; // false: the module could not be loaded (see `module_error`)
    QString module_error;
    int status = -1; // the last reply's HTTP status (a refused redirect's own); -1 when none came
    QByteArray body; // empty when the request had a `body_sink`
    NetworkError error = NetworkError::None;
    bool transport_error = false; // a connection, redirect or proxy failure
    QString error_text;           // what `error` was, in English, message_safe
    bool timed_out = false;
    bool too_large = false;
    bool sink_refused = false;
    QUrl refused_redirect; // where a refused redirect pointed (its scheme is safe to show)
    bool abandoned = false;
};

struct SessionData;

// A network manager: keeps connections between requests. Create, use and
// destroy it in one thread. `keep_cookies` false: no cookie is ever stored
// or sent, not even along one request's redirects.
class Session final
{
public:
    explicit Session(bool keep_cookies);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Response send(const Request &request);

private:
    const bool m_keep_cookies;
    std::unique_ptr<SessionData> d;
};

// For the suites: the module's file name, loading it (false and the reason
// when it cannot be loaded), and looking in another folder.
QString module_file_name();
bool load_module(QString *error);
void set_module_folder_for_tests(const QString &folder);

} // namespace http_client
