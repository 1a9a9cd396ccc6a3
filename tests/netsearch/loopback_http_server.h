#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the resource search tests. It runs
// on the test's own thread: the search waits in an event loop, which also
// serves this server's sockets and timers. Each request is recorded raw and
// answered with the canned reply (or not at all), then the connection closes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

class LoopbackHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray head; // request line and headers, CRLFs kept
        QByteArray body;

        QByteArray request_line() const { return head.left(head.indexOf("\r\n")); }
        QByteArray header(const QByteArray &name) const
        {
            for (const QByteArray &line : head.split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                    return line.mid(colon + 1).trimmed();
            }
            return QByteArray();
        }
    };

    // What every request gets. With `silent` the server reads the request
    // and never answers; `delay_ms` holds the answer back.
    QByteArray status_line = "HTTP/1.1 200 OK";
    QByteArray extra_headers;
    QByteArray body;
    bool silent = false;
    bool hang_up = false; // close the connection without a word
    int delay_ms = 0;
    // Announced instead of the body's own length (-1: the body's).
    qint64 declared_length = -1;
    // When set, the body is followed by this many spaces, sent chunked in
    // pieces as the client takes them.
    qint64 chunked_padding = 0;

    QList<Request> requests;
    // Called with each request before it is answered; may change the reply.
    std::function<void(const Request &)> on_request;

    explicit LoopbackHttpServer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    }

    ~LoopbackHttpServer() override
    {
        // Sockets still open would report their closing to the lambdas below.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            socket->disconnect();
            delete socket;
        }
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }

    void reply_json(const QByteArray &json)
    {
        body = json;
        extra_headers = "Content-Type: application/json\r\n";
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        request.head = buffer.left(end + 2);
        const int length = request.header("Content-Length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests << request;
        if (on_request)
            on_request(request);
        if (silent)
            return;
        if (hang_up) {
            socket->disconnectFromHost();
            return;
        }
        if (chunked_padding > 0)
            return stream_chunked(socket);
        const qint64 announced = declared_length >= 0 ? declared_length : body.size();
        const QByteArray answer = status_line +
                                  "\r\nContent-Length: " + QByteArray::number(announced) + "\r\n" +
                                  extra_headers + "Connection: close\r\n\r\n" + body;
        QTimer::singleShot(delay_ms, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    void stream_chunked(QTcpSocket *socket)
    {
        const auto chunk = [](const QByteArray &data) -> QByteArray {
            return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        };
        socket->write(status_line + "\r\nTransfer-Encoding: chunked\r\n" + extra_headers +
                      "Connection: close\r\n\r\n" + (body.isEmpty() ? QByteArray() : chunk(body)));
        auto left = std::make_shared<qint64>(chunked_padding);
        const QByteArray piece(1 << 16, ' ');
        // Keeps about a megabyte on its way; more when the client has taken it.
        const auto more = [socket, left, piece, chunk] {
            while (*left > 0 && socket->bytesToWrite() < (1 << 20)) {
                const QByteArray data = piece.left(int(qMin<qint64>(*left, piece.size())));
                *left -= data.size();
                socket->write(chunk(data));
                if (*left == 0) {
                    socket->write("0\r\n\r\n");
                    socket->disconnectFromHost();
                }
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
