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

enum class Redirects {
    NoLessSafe, // followed, but never from https to http
    SameOrigin, // followed only to the same scheme, host and port
};

// What went wrong with a request, as far as the callers tell causes apart.
enum class NetworkError {
    None,
    ConnectionRefused,
    RemoteHostClosed,
    HostNotFound,
    Timeout,
    OperationCanceled,
    TooManyRedirects,
    InsecureRedirect,
    UnknownNetwork,
    OtherTransport, // any other connection or proxy failure
    Other,          // an HTTP error status or a protocol failure
};

struct Request
{
    QByteArray method = QByteArrayLiteral("GET"); // "GET" or "POST"
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // POST only
    Redirects redirects = Redirects::NoLessSafe;
    // Gives up when no data moves for this long (0: never).
    int transfer_timeout_ms = 0;
    // Gives up when the whole request takes longer (0: never); the
    // response then says `timed_out`.
    int total_timeout_ms = 0;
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
    int status = -1; // the final reply's HTTP status; -1 when none came
    QByteArray body;
    NetworkError error = NetworkError::None;
    bool transport_error = false; // a connection, redirect or proxy failure
    QString error_text;           // Qt's description of `error`
    bool timed_out = false;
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
