// lexmora-cli search as a user runs it, against a server that the test runs
// on 127.0.0.1. The test's event loop keeps serving while the CLI waits.

#include "../netsearch/loopback_http_server.h"
#include "cli_runner.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using cli_runner::Result;

// Passes the service address and both credentials through the environment, never on the command
// line, and makes `dir` the working directory, which is where the test then looks for the CLI's
// log.
Result run_search(const QStringList &args, const QString &address, const QString &dir)
{
    cli_runner::Options options;
    options.environment.insert(QStringLiteral("LEXMORA_SEARCH_URL"), address);
    options.environment.insert(QStringLiteral("LEXMORA_SEARCH_APPKEY"),
                               QStringLiteral("AppKey12Abcd"));
    options.environment.insert(QStringLiteral("LEXMORA_SEARCH_OPENID"),
                               QStringLiteral("OpenId16AbcdEfgh"));
    options.working_dir = dir;
    options.timeout_ms = 60000;
    return cli_runner::run_cli(QStringList{"search"} + args, options);
}

} // namespace

class TestCliSearch : public QObject
{
    Q_OBJECT

private slots:
    void prints_the_pane_lines_data();
    void prints_the_pane_lines();
    void failed_searches_data();
    void failed_searches();
};

void TestCliSearch::prints_the_pane_lines_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("out");
    QTest::addRow("hits")
        << QByteArray("{\"data\":{\"result\":[{\"title\":\"<em>英语</em>教程 &amp; 练习.pdf\","
                      "\"url\":\"https://pan.example/s/1\"},{\"title\":\"b\"},"
                      "{\"title\":\"c\",\"url\":\"u3\"}]}}")
        << QByteArray("文件：英语教程 & 练习.pdf    下载链接:     https://pan.example/s/1\n"
                      "跳过第 2 条结果：url 缺失或不是文本。\n"
                      "文件：c    下载链接:     u3\n");
    QTest::addRow("empty result") << QByteArray("{\"data\":{\"result\":[]}}") << QByteArray();
    // A link that would forge a second result line stays on its own.
    QTest::addRow("line break in a link")
        << QByteArray("{\"data\":{\"result\":[{\"title\":\"a\",\"url\":\"u1\\r\\n"
                      "文件：假    下载链接:     evil\"}]}}")
        << QByteArray("文件：a    下载链接:     u1  文件：假    下载链接:     evil\n");
}

void TestCliSearch::prints_the_pane_lines()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, out);
    QTemporaryDir dir;
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(reply);
    // The keyword starts with a hyphen, so "--" has to come before it or it would be read as an
    // option.
    const Result r = run_search({QStringLiteral("--"), QStringLiteral("-英语 教程")},
                                server.address(), dir.path());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(server.requests.size(), 1);
    // Form encoding: the hyphen stays, the space becomes "+", and each Chinese character becomes
    // its three UTF-8 bytes, 英 being E8 8B B1. The "&" on both sides pins the end of the value as
    // well as its start.
    QVERIFY(server.requests.first().body.contains("&q=-%E8%8B%B1%E8%AF%AD+%E6%95%99%E7%A8%8B&"));

    QFile log(dir.filePath(QStringLiteral("example.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("resource search: POST"));
    // The credentials were given to this run, so their absence from the log and from standard
    // error shows that logging the request leaves them out.
    QVERIFY(!text.contains("AppKey12Abcd"));
    QVERIFY(!text.contains("OpenId16AbcdEfgh"));
    QVERIFY(!r.err.contains("AppKey12Abcd") && !r.err.contains("OpenId16AbcdEfgh"));
}

void TestCliSearch::failed_searches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("address"); // "server", "closed" (maybe after user info) or literal
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reason");
    const QByteArray ok = "{\"data\":{\"result\":[]}}";
    QTest::addRow("empty keyword")
        << QStringList{QString()} << "server" << ok << QStringLiteral("搜索关键字不可以为空哦");
    QTest::addRow("no keyword") << QStringList() << "server" << ok
                                << QStringLiteral("exactly one KEYWORD");
    QTest::addRow("two keywords") << QStringList{"a", "b"} << "server" << ok
                                  << QStringLiteral("exactly one KEYWORD");
    QTest::addRow("address unset")
        << QStringList{"a"} << QString() << ok << QStringLiteral("没有设置资源搜索服务的地址");
    QTest::addRow("refused") << QStringList{"a"} << "closed" << ok << QStringLiteral("拒绝连接");
    QTest::addRow("credentials in the address")
        << QStringList{"a"} << "user:s3cret@closed" << ok << QStringLiteral("拒绝连接");
    QTest::addRow("not JSON") << QStringList{"a"} << "server" << QByteArray("<html></html>")
                              << QStringLiteral("不是有效的 JSON");
}

void TestCliSearch::failed_searches()
{
    QFETCH(QStringList, args);
    QFETCH(QString, address);
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(reply);
    if (address == QLatin1String("server")) {
        address = server.address();
    } else if (address.endsWith(QLatin1String("closed"))) {
        LoopbackHttpServer closed;
        QVERIFY(closed.listen());
        address =
            closed.address().replace(QLatin1String("//"), QLatin1String("//") + address.chopped(6));
    }
    const Result r = run_search(args, address, dir.path());
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    // The reason is the last line on standard error (log lines may come first).
    const QString last = QString::fromUtf8(r.err).trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(last.startsWith(QStringLiteral("lexmora-cli: ")) && last.contains(reason),
             qPrintable(last));
    // Neither the output nor the log shows a user name or password.
    QFile log(dir.filePath(QStringLiteral("example.log")));
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    for (const QByteArray &text : {r.err, logged})
        QVERIFY2(!text.contains("s3cret") && !text.contains("user@"), text.constData());
}

QTEST_GUILESS_MAIN(TestCliSearch)
#include "tst_cli_search.moc"
