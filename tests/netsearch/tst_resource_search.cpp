// The search as a whole against a server that the test runs on 127.0.0.1:
// the request on the wire, the reply's lines and every way a search fails.

#include "loopback_http_server.h"
#include "netsearch/resource_search.h"

#include <QtTest>

namespace {

// The key and the id hold only letters and digits, so encoding leaves them as they are and the
// expected forms below can spell them out.
const QString app_key = QStringLiteral("AppKey12Abcd");
const QString open_id = QStringLiteral("OpenId16AbcdEfgh");

// Only the address differs between tests. The fixed key and id let request_on_the_wire search the
// request for them.
netsearch::SearchSettings settings_for(const QString &address)
{
    return {address, app_key, open_id};
}

// One hit whose title carries markup. The line expected for it has none, so a match shows that the
// reply was parsed as well as received.
const QByteArray emphasis_reply = "{\"data\":{\"result\":[{\"title\":\"<em>英语教程</"
                                  "em>.pdf\",\"url\":\"https://pan.example/s/1\"}]}}";
const QString emphasis_line =
    QStringLiteral("文件：英语教程.pdf    下载链接:     https://pan.example/s/1");

} // namespace

class TestResourceSearch : public QObject
{
    Q_OBJECT

private slots:
    void form_encoding_data();
    void form_encoding();
    void endpoint_data();
    void endpoint();
    void request_on_the_wire();
    void status_is_not_consulted();
    void failures_data();
    void failures();
    void hang_up_without_reply();
    void refused_connection();
    void redirect_to_another_origin_is_not_followed();
    void redirect_within_the_service_is_followed();
    void redirects_refused_with_their_reason_data();
    void redirects_refused_with_their_reason();
    void upgrade_to_https_on_the_same_host_is_followed();
    void cut_reply_is_a_failed_transfer();
    void oversized_replies_are_refused_data();
    void oversized_replies_are_refused();
    void reply_just_within_the_limit();
    void time_out_leaves_no_warning();
};

// The expected bytes are written out by hand, so the encoder is not checked against itself. A
// space becomes a plus sign, and what is not unreserved becomes the upper-case hex of its UTF-8
// bytes.
void TestResourceSearch::form_encoding_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QByteArray>("q");
    QTest::addRow("three spaces") << QStringLiteral("   ") << QByteArray("+++");
    // Three bytes for each character: 英 is U+82F1, which is E8 8B B1 in UTF-8.
    QTest::addRow("Chinese") << QStringLiteral("英语 教程")
                             << QByteArray("%E8%8B%B1%E8%AF%AD+%E6%95%99%E7%A8%8B");
    // Left raw, the ampersand would start a new field, the plus would be read back as a space and
    // the percent sign would begin an escape.
    QTest::addRow("form delimiters")
        << QStringLiteral("a&b=c+d%e") << QByteArray("a%26b%3Dc%2Bd%25e");
    QTest::addRow("reserved characters")
        << QStringLiteral("/?#[]@!$'()*,;:")
        << QByteArray("%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A");
    // The tilde stays and the asterisk in the row above is escaped, the reverse of what an HTML
    // form does. A ready-made form encoder would fail one of these rows.
    QTest::addRow("unreserved kept") << QStringLiteral("Az09-._~") << QByteArray("Az09-._~");
    // The line feed alone stays %0A and is not widened to a CR LF pair. The leading space must
    // survive as a plus.
    QTest::addRow("line breaks, no trimming")
        << QStringLiteral(" a\nb\r\n") << QByteArray("+a%0Ab%0D%0A");
    // The character is two UTF-16 units in a QString but one four-byte UTF-8 sequence. Encoding
    // each unit by itself would give six bytes.
    QTest::addRow("outside the BMP") << QStringLiteral("😀") << QByteArray("%F0%9F%98%80");
}

// The whole form is compared, which fixes the order of the fields and the constant page values
// along with the keyword.
void TestResourceSearch::form_encoding()
{
    QFETCH(QString, keyword);
    QFETCH(QByteArray, q);
    QCOMPARE(netsearch::search_form(app_key, open_id, keyword),
             "appKey=AppKey12Abcd&openId=OpenId16AbcdEfgh&q=" + q + "&currentPage=1&pageSize=20");
}

// Each row has either a url or a problem, never both. Qt Test stores a plain literal as a QString,
// so literals fit these columns without a conversion.
void TestResourceSearch::endpoint_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url"); // empty when refused
    QTest::addColumn<QString>("problem");
    QTest::addRow("with slash") << "http://127.0.0.1:8080/"
                                << "http://127.0.0.1:8080/data/skydriverdata/get" << QString();
    QTest::addRow("slash supplied") << "https://search.test"
                                    << "https://search.test/data/skydriverdata/get" << QString();
    // The service may live below a path: /api/ is kept in front of the fixed path, not replaced by
    // it.
    QTest::addRow("with a path") << "http://search.test/api/"
                                 << "http://search.test/api/data/skydriverdata/get" << QString();
    QTest::addRow("unset") << QString() << QString() << QStringLiteral("没有设置");
    // Blanks count as no address at all, so the reason is the one for an unset address and not the
    // one for an invalid address.
    QTest::addRow("blank") << "  " << QString() << QStringLiteral("没有设置");
    QTest::addRow("no scheme") << "search.test/" << QString() << QStringLiteral("地址无效");
    QTest::addRow("other scheme") << "ftp://search.test/" << QString()
                                  << QStringLiteral("地址无效");
    // The scheme is accepted here and the host is empty, so a check of the scheme alone would let
    // this address through.
    QTest::addRow("no host") << "http:///x/" << QString() << QStringLiteral("地址无效");
}

void TestResourceSearch::endpoint()
{
    QFETCH(QString, address);
    QFETCH(QString, url);
    QFETCH(QString, problem);
    QString seen;
    const QUrl endpoint = netsearch::search_endpoint(address, &seen);
    // An empty QUrl turns into an empty string, so the same comparison covers the refused rows.
    QCOMPARE(endpoint.toString(), url);
    // An accepted address must leave the reason empty. For a refused one only a part of the text
    // is compared, which leaves the rest of the wording free.
    if (problem.isEmpty())
        QCOMPARE(seen, QString());
    else
        QVERIFY2(seen.contains(problem), qPrintable(seen));
}

void TestResourceSearch::request_on_the_wire()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(emphasis_reply);

    // Three spaces are a keyword, not an empty one: the search is sent, and they arrive as q=+++
    // in the body.
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("   "));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{emphasis_line});

    // QCOMPARE leaves the function when it fails, so first() below is never called on an empty
    // list.
    QCOMPARE(server.requests.size(), 1);
    const LoopbackHttpServer::Request &request = server.requests.first();
    QCOMPARE(request.request_line(), QByteArray("POST /data/skydriverdata/get HTTP/1.1"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.body, QByteArray("appKey=AppKey12Abcd&openId=OpenId16AbcdEfgh&q=+++"
                                      "&currentPage=1&pageSize=20"));
    // The credentials travel in the body only.
    QVERIFY(!request.head.contains(app_key.toUtf8()));
    QVERIFY(!request.head.contains(open_id.toUtf8()));
    QVERIFY(request.header("Cookie").isEmpty());
    QVERIFY(request.header("Authorization").isEmpty());
}

// The body alone decides. A 500 with a usable reply still gives its hit, while the 502 in
// failures_data fails because its body is not JSON.
void TestResourceSearch::status_is_not_consulted()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.status_line = "HTTP/1.1 500 Internal Server Error";
    server.reply_json(emphasis_reply);
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{emphasis_line});
}

// The first four rows keep a reply that would give a hit, so their failure can come only from the
// keyword, the address or the silence. The column names must match those fetched in failures().
void TestResourceSearch::failures_data()
{
    QTest::addColumn<QByteArray>("status_line");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("address"); // "server" for the test server
    QTest::addColumn<int>("requests");    // at least this many; none means none
    QTest::addColumn<QString>("failure");

    const QByteArray ok = "HTTP/1.1 200 OK";
    const QString server = QStringLiteral("server");
    QTest::addRow("empty keyword") << ok << emphasis_reply << false << QString() << server << 0
                                   << QStringLiteral("搜索关键字不可以为空哦");
    QTest::addRow("address unset") << ok << emphasis_reply << false << "x" << QString() << 0
                                   << QStringLiteral("没有设置资源搜索服务的地址");
    QTest::addRow("address unusable") << ok << emphasis_reply << false << "x"
                                      << "file:///etc/" << 0 << QStringLiteral("地址无效");
    QTest::addRow("time-out") << ok << emphasis_reply << true << "x" << server << 1
                              << QStringLiteral("秒内没有回复");
    // The first line is not an HTTP status line. The failure expected is that of a closed
    // connection, although a usable body follows.
    QTest::addRow("not HTTP") << QByteArray("SPAM SPAM SPAM") << emphasis_reply << false << "x"
                              << server << 1 << QStringLiteral("关闭了连接");
    QTest::addRow("not JSON") << QByteArray("HTTP/1.1 502 Bad Gateway")
                              << QByteArray("<html>Bad Gateway</html>") << false << "x" << server
                              << 1 << QStringLiteral("不是有效的 JSON");
    // Valid JSON of the wrong shape. This row and the next stop at different levels, and the
    // reason must name the member that is absent.
    QTest::addRow("no data") << ok << QByteArray("{\"code\":1}") << false << "x" << server << 1
                             << QStringLiteral("没有 data");
    QTest::addRow("no result") << ok << QByteArray("{\"data\":{}}") << false << "x" << server << 1
                               << QStringLiteral("没有 result");
}

void TestResourceSearch::failures()
{
    QFETCH(QByteArray, status_line);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(QString, keyword);
    QFETCH(QString, address);
    QFETCH(int, requests);
    QFETCH(QString, failure);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.status_line = status_line;
    server.body = body;
    server.silent = silent;
    // The address comes from a server made in this function, after the rows were built, so a row
    // holds a word in its place.
    if (address == QLatin1String("server"))
        address = server.address();
    // The limit is passed here, unlike in the other tests, so that the row with the silent server
    // ends soon.
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(address), keyword, 500);
    // A failed search gives no lines, and its reason must fit on one line.
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(failure), qPrintable(outcome.failure));
    QVERIFY(!outcome.failure.contains(QLatin1Char('\n')));
    // Qt may resend once when a connection ends without an answer.
    if (requests == 0)
        QCOMPARE(server.requests.size(), 0);
    else
        QVERIFY(server.requests.size() >= requests);
}

// Here a server listens and drops the connection; in refused_connection nothing listens. The two
// must give different reasons.
void TestResourceSearch::hang_up_without_reply()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.hang_up = true;
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    // Qt sends the request once more on a fresh connection before giving up.
    QVERIFY(!server.requests.isEmpty());
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(QStringLiteral("没有回复就关闭了连接")),
             qPrintable(outcome.failure));
}

void TestResourceSearch::refused_connection()
{
    QString address;
    {
        // The server lives only in this block. Its address is copied out first, and once the
        // destructor has run nothing listens on that port.
        LoopbackHttpServer closed;
        QVERIFY(closed.listen());
        address = closed.address();
    }
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(address), QStringLiteral("英语"));
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(QStringLiteral("拒绝连接")), qPrintable(outcome.failure));
}

// Both servers are on the same host and differ in the port, which is enough to make them different
// origins.
void TestResourceSearch::redirect_to_another_origin_is_not_followed()
{
    LoopbackHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    // The other server holds a usable reply, so following the redirect would show up as a line as
    // well as a request.
    elsewhere.reply_json(emphasis_reply);
    LoopbackHttpServer service;
    QVERIFY(service.listen());
    // A 307 asks for the same method and body again, so following it would hand the key and the id
    // to the other server.
    service.status_line = "HTTP/1.1 307 Temporary Redirect";
    // The address already ends in a slash, so the path is added without one. The header brings its
    // own line ending.
    service.extra_headers =
        "Location: " + elsewhere.address().toUtf8() + "data/skydriverdata/get\r\n";

    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(service.address()), QStringLiteral("英语"));
    QCOMPARE(service.requests.size(), 1);
    QCOMPARE(elsewhere.requests.size(), 0);
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(QStringLiteral("转到了别处")), qPrintable(outcome.failure));
}

void TestResourceSearch::redirect_within_the_service_is_followed()
{
    // One server: the first request is sent on with a 307, the second answered.
    LoopbackHttpServer service;
    QVERIFY(service.listen());
    service.status_line = "HTTP/1.1 307 Temporary Redirect";
    service.extra_headers = "Location: /v2/data/skydriverdata/get\r\n";
    // The first request does not start with /v2/ and gets the 307. The second does, and the
    // handler switches the server to a 200 with the hit. Without the switch, each request would be
    // sent on again. The Location header stays set, but a 200 is not a redirect.
    service.on_request = [&service](const LoopbackHttpServer::Request &request) {
        if (request.request_line().startsWith("POST /v2/")) {
            service.status_line = "HTTP/1.1 200 OK";
            service.reply_json(emphasis_reply);
        }
    };

    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(service.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{emphasis_line});
    // The count comes first because at(1) needs two requests.
    QCOMPARE(service.requests.size(), 2);
    QCOMPARE(service.requests.at(1).request_line(),
             QByteArray("POST /v2/data/skydriverdata/get HTTP/1.1"));
    // The redirected POST must repeat the form unchanged; a client that turned it into a GET would
    // lose the keyword and the credentials.
    QCOMPARE(service.requests.at(1).body, service.requests.at(0).body);
}

void TestResourceSearch::redirects_refused_with_their_reason_data()
{
    QTest::addColumn<QByteArray>("location"); // ELSEWHERE: the other server's port
    QTest::addColumn<int>("requests");        // seen by the service
    QTest::addColumn<QString>("failure");
    QTest::addRow("307 loop") << QByteArray("/data/skydriverdata/get") << 11
                              << QStringLiteral("重定向超过 10 次");
    QTest::addRow("to ftp:") << QByteArray("ftp://127.0.0.1/x") << 1
                             << QStringLiteral("不支持的地址（ftp:）");
    QTest::addRow("to data:") << QByteArray("data:application/json,{}") << 1
                              << QStringLiteral("不支持的地址（data:）");
    QTest::addRow("another host name")
        << QByteArray("http://localhost:ELSEWHERE/data/skydriverdata/get") << 1
        << QStringLiteral("转到了别处");
}

// Each refusal says what happened; nothing reaches another server.
void TestResourceSearch::redirects_refused_with_their_reason()
{
    QFETCH(QByteArray, location);
    QFETCH(int, requests);
    QFETCH(QString, failure);
    LoopbackHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.reply_json(emphasis_reply);
    LoopbackHttpServer service;
    QVERIFY(service.listen());
    service.status_line = "HTTP/1.1 307 Temporary Redirect";
    location.replace("ELSEWHERE", QByteArray::number(elsewhere.port()));
    service.extra_headers = "Location: " + location + "\r\n";

    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(service.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(failure), qPrintable(outcome.failure));
    QCOMPARE(service.requests.size(), requests);
    QCOMPARE(elsewhere.requests.size(), 0);
    // Every hop of the loop carried the form.
    for (const LoopbackHttpServer::Request &request : service.requests)
        QCOMPARE(request.body, service.requests.first().body);
}

// The service moves its search to https on its own host: the request goes
// there (a TLS handshake reaches that port), though this test server then
// speaks no TLS.
void TestResourceSearch::upgrade_to_https_on_the_same_host_is_followed()
{
    QTcpServer tls;
    QVERIFY(tls.listen(QHostAddress::LocalHost));
    QByteArray hello;
    connect(&tls, &QTcpServer::newConnection, &tls, [&tls, &hello] {
        QTcpSocket *socket = tls.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, &hello] {
            hello += socket->readAll();
            socket->disconnectFromHost();
        });
    });
    LoopbackHttpServer service;
    QVERIFY(service.listen());
    service.status_line = "HTTP/1.1 307 Temporary Redirect";
    service.extra_headers = "Location: https://127.0.0.1:" + QByteArray::number(tls.serverPort()) +
                            "/data/skydriverdata/get\r\n";

    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(service.address()), QStringLiteral("英语"), 3000);
    QCOMPARE(service.requests.size(), 1);
    // A TLS record of type handshake, version 3.x.
    QVERIFY2(hello.startsWith("\x16\x03"), hello.toHex().constData());
    QVERIFY2(!outcome.failure.contains(QStringLiteral("转到了别处")), qPrintable(outcome.failure));
}

// The server announces more than it sends, then closes: said as such, not
// read as a truncated document.
void TestResourceSearch::cut_reply_is_a_failed_transfer()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(emphasis_reply);
    server.declared_length = emphasis_reply.size() + 100;
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(QStringLiteral("没有传完就断开了连接")),
             qPrintable(outcome.failure));
}

void TestResourceSearch::oversized_replies_are_refused_data()
{
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<qint64>("padding");
    // 20 MiB of padding after a valid reply, streamed.
    QTest::addRow("chunked past the limit") << qint64(-1) << qint64(20) * 1024 * 1024;
    // 3 GB announced; the short body then ends.
    QTest::addRow("declared 3 GB") << qint64(3000000000) << qint64(0);
}

void TestResourceSearch::oversized_replies_are_refused()
{
    QFETCH(qint64, declared);
    QFETCH(qint64, padding);
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(emphasis_reply);
    server.declared_length = declared;
    server.chunked_padding = padding;
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.lines, QStringList());
    QVERIFY2(outcome.failure.contains(QStringLiteral("超过 16 MiB")), qPrintable(outcome.failure));
}

// A reply of some 15 MiB (one hit and a long member that is ignored) is read
// whole.
void TestResourceSearch::reply_just_within_the_limit()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    const QByteArray hit = emphasis_reply.mid(1); // "\"data\":...}"
    const QByteArray padded = "{\"pad\":\"" + QByteArray(15 * 1024 * 1024, 'x') + "\"," + hit;
    QVERIFY(padded.size() < netsearch::default_max_reply_bytes);
    server.reply_json(padded);
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{emphasis_line});
}

namespace {
QStringList g_messages;
void keep_message(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}
} // namespace

// A search given up at its time limit reads nothing from the closed reply.
void TestResourceSearch::time_out_leaves_no_warning()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.silent = true;
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep_message);
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"), 300);
    qInstallMessageHandler(previous);
    QVERIFY2(outcome.failure.contains(QStringLiteral("秒内没有回复")), qPrintable(outcome.failure));
    for (const QString &message : g_messages)
        QVERIFY2(!message.startsWith(QStringLiteral("QIODevice")) &&
                     !message.contains(QStringLiteral("Internal problem")),
                 qPrintable(message));
    // The search's own lines still reach the log.
    QVERIFY2(g_messages.join(QLatin1Char('\n')).contains(QStringLiteral("resource search failed")),
             qPrintable(g_messages.join(QLatin1Char('\n'))));
}

// The tests need an event loop for the sockets but no display, so the main function creates a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestResourceSearch)
#include "tst_resource_search.moc"
