// The resources tab against a server that the test runs on 127.0.0.1.

#include "../netsearch/loopback_http_server.h"
#include "app/mainwindow.h"
#include "common/logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both values are letters and digits only, so form encoding leaves them as they are. The tests can
// therefore join them into an expected request body and search the log for the same bytes.
const QByteArray app_key = "AppKey12Abcd";
const QByteArray open_id = "OpenId16AbcdEfgh";

const QStringList usage_lines = {
    QStringLiteral("功能："),
    QStringLiteral("搜索网盘资源的下载链接。"),
    QStringLiteral("使用方法："),
    QStringLiteral("在上面的输入框中输入关键词，比如“英语教程”，点击“搜索资源”按钮即可。"),
    QStringLiteral("注意："),
    QStringLiteral("1.此功能需要联网。"),
    QStringLiteral("2.不仅限于英语学习资源，电影、电子书等其他资源也可以搜索。"),
};

// Empty parts are kept, so a stray blank line or a trailing line break in the pane adds an entry
// and fails the comparison.
QStringList pane_lines(const MainWindow &w)
{
    return w.plainTextEdit_2->toPlainText().split(QLatin1Char('\n'));
}

// Titles and urls go in without JSON escaping, so they must not hold a double quote or a
// backslash. With no hits the result array is empty but still present.
QByteArray reply_of(const QList<QPair<QByteArray, QByteArray>> &hits)
{
    QByteArray items;
    // The separator goes in front of each hit after the first, so two hits get one comma and the
    // array has no trailing one.
    for (const auto &h : hits)
        items += (items.isEmpty() ? "" : ",") +
                 ("{\"title\":\"" + h.first + "\",\"url\":\"" + h.second + "\"}");
    return "{\"data\":{\"result\":[" + items + "]}}";
}

} // namespace

class TestResourcesTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void two_searches_append_below_the_usage_text();
    void empty_keyword_sends_nothing();
    void failure_adds_one_line_and_keeps_the_rest();
    void no_second_search_while_one_waits();
    void credentials_stay_out_of_the_log();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestResourcesTab::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Relative file names, such as the log's, now resolve inside this test's own folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("LEXMORA_SEARCH_APPKEY", app_key);
    qputenv("LEXMORA_SEARCH_OPENID", open_id);
}

void TestResourcesTab::cleanup()
{
    // Runs after tests that never set logging up and after the one that has already shut it down,
    // so the call has to cope with both. It stands here because a failed check returns from the
    // test function at once.
    logging::shutdown_logging();
    qunsetenv("LEXMORA_SEARCH_URL");
    // Leaves the temporary folder before the next init() resets m_dir and so deletes it; some
    // platforms refuse to remove a process's current folder.
    QDir::setCurrent(QStringLiteral(LEXMORA_BIN_DIR));
}

// The replies are swapped between clicks without any waiting, so the test relies on a click
// returning only when its search is over.
void TestResourcesTab::two_searches_append_below_the_usage_text()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    qputenv("LEXMORA_SEARCH_URL", server.address().toUtf8());
    MainWindow w;
    QCOMPARE(pane_lines(w), usage_lines);
    QCOMPARE(w.textEdit_keyword->toPlainText(), QString());

    // The service sends titles as HTML. The em tags and the comment must vanish and the entity
    // must become a plain ampersand, giving "A & B.mp4" for the second hit.
    server.reply_json(reply_of({{"<em>英语教程</em>.pdf", "https://pan.example/s/1"},
                                {"A &amp; B<!-- x -->.mp4", "https://pan.example/s/2"}}));
    w.textEdit_keyword->setPlainText(QStringLiteral(" 英语 教程\n"));
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    server.reply_json(reply_of({{"第二次", "https://pan.example/s/3"}}));
    // Three blanks do not count as an empty keyword: this search is sent and its hit is listed.
    w.textEdit_keyword->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    // A reply without hits adds no line to the pane, yet it counts as the third request below.
    server.reply_json(reply_of({}));
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);

    const QStringList expected =
        usage_lines +
        QStringList{
            QStringLiteral("文件：英语教程.pdf    下载链接:     https://pan.example/s/1"),
            QStringLiteral("文件：A & B.mp4    下载链接:     https://pan.example/s/2"),
            QStringLiteral("文件：第二次    下载链接:     https://pan.example/s/3"),
        };
    QCOMPARE(pane_lines(w), expected);
    QCOMPARE(server.requests.size(), 3);
    // The keyword as typed, untrimmed, line break included.
    QCOMPARE(server.requests.at(0).body,
             "appKey=" + app_key + "&openId=" + open_id +
                 "&q=+%E8%8B%B1%E8%AF%AD+%E6%95%99%E7%A8%8B%0A&currentPage=1&pageSize=20");
    // One plus for each blank, with the neighbouring ampersand showing that nothing was trimmed.
    QVERIFY(server.requests.at(1).body.contains("&q=+++&"));
    QVERIFY(w.pushButton_sousuo->isEnabled());
}

void TestResourcesTab::empty_keyword_sends_nothing()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    qputenv("LEXMORA_SEARCH_URL", server.address().toUtf8());
    MainWindow w;
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    // The second click shows that the notice is appended each time, not written once or replaced.
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    const QStringList expected =
        usage_lines + QStringList{QStringLiteral("搜索关键字不可以为空哦"),
                                  QStringLiteral("搜索关键字不可以为空哦")};
    QCOMPARE(pane_lines(w), expected);
    // Gives a request sent by mistake time to arrive before the requests are counted.
    QTest::qWait(50);
    QCOMPARE(server.requests.size(), 0);
}

void TestResourcesTab::failure_adds_one_line_and_keeps_the_rest()
{
    // Held by pointer so that the test can destroy the server halfway through while the window
    // lives on.
    auto server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(server->listen());
    qputenv("LEXMORA_SEARCH_URL", server->address().toUtf8());
    MainWindow w;
    w.textEdit_keyword->setPlainText(QStringLiteral("英语"));
    server->reply_json(reply_of({{"a", "u1"}}));
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    // The first result has no url. It must cost one skip line, numbered from 1, without losing the
    // second result.
    server->reply_json(
        "{\"data\":{\"result\":[{\"title\":\"b\"},{\"title\":\"c\",\"url\":\"u3\"}]}}");
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    server.reset(); // the next search meets a closed port
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);
    // The window already exists, so the last click passes only if the address is looked up for
    // each search and not once at start.
    qunsetenv("LEXMORA_SEARCH_URL");
    QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton);

    const QStringList lines = pane_lines(w);
    // One hit, then a skip line and a hit, then one line each for the refused connection and the
    // missing address: 1 + 2 + 1 + 1 = 5.
    QCOMPARE(lines.size(), usage_lines.size() + 5);
    const QStringList expected =
        usage_lines + QStringList{QStringLiteral("文件：a    下载链接:     u1"),
                                  QStringLiteral("跳过第 1 条结果：url 缺失或不是文本。"),
                                  QStringLiteral("文件：c    下载链接:     u3")};
    QCOMPARE(lines.mid(0, usage_lines.size() + 3), expected);
    QVERIFY2(lines.at(usage_lines.size() + 3).contains(QStringLiteral("拒绝连接")),
             qPrintable(lines.at(usage_lines.size() + 3)));
    QVERIFY2(lines.last().contains(QStringLiteral("没有设置资源搜索服务的地址")),
             qPrintable(lines.last()));
    QVERIFY(w.pushButton_sousuo->isEnabled());
}

void TestResourcesTab::no_second_search_while_one_waits()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(reply_of({{"slow", "u"}}));
    // The reply is held back for 400 ms, so the timer at 100 ms falls well inside the wait.
    server.delay_ms = 400;
    qputenv("LEXMORA_SEARCH_URL", server.address().toUtf8());
    MainWindow w;
    w.textEdit_keyword->setPlainText(QStringLiteral("英语"));

    // Fires while the first search waits for its reply.
    bool enabled_while_waiting = true;
    // Must be armed before the search starts, because the call below returns only after the reply.
    // The timer fires in the event loop that runs during that wait.
    QTimer::singleShot(100, &w, [&w, &enabled_while_waiting] {
        enabled_while_waiting = w.pushButton_sousuo->isEnabled();
        // A disabled button ignores click(), so this covers the button's state. The direct call
        // after it goes round the button and covers the handler's own refusal to start twice.
        w.pushButton_sousuo->click();
        w.pushButton_sousuo_clicked();
    });
    w.pushButton_sousuo_clicked();

    // The flag starts as true, so this also fails if the timer never fired during the search.
    QVERIFY(!enabled_while_waiting);
    QCOMPARE(server.requests.size(), 1);
    const QStringList expected =
        usage_lines + QStringList(QStringLiteral("文件：slow    下载链接:     u"));
    QCOMPARE(pane_lines(w), expected);
    QVERIFY(w.pushButton_sousuo->isEnabled());
}

void TestResourcesTab::credentials_stay_out_of_the_log()
{
    QVERIFY(logging::setup_logging());
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(reply_of({{"a", "u"}}));
    qputenv("LEXMORA_SEARCH_URL", server.address().toUtf8());
    {
        MainWindow w;
        // Keeps the unanswered third search down to 300 ms.
        w.search_timeout_ms = 300;
        w.textEdit_keyword->setPlainText(QStringLiteral("英语"));
        QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton); // answered
        server.body = "not json";
        QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton); // unreadable reply
        server.silent = true;
        QTest::mouseClick(w.pushButton_sousuo, Qt::LeftButton); // time-out
    }
    logging::shutdown_logging();
    QCOMPARE(server.requests.size(), 3);

    QFile log(QStringLiteral("example.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The searches were logged, failures included...
    QCOMPARE(text.count("resource search: POST"), 3);
    // The unreadable reply and the time-out; the answered search must not be logged as failed.
    QCOMPARE(text.count("resource search failed"), 2);
    // ...but neither credential, in any form.
    QVERIFY(!text.contains(app_key));
    QVERIFY(!text.contains(open_id));
    // The field name would give away a logged request body even if the values in it had been
    // masked or encoded.
    QVERIFY(!text.contains("appKey="));
}

QTEST_MAIN(TestResourcesTab)
#include "tst_resources_tab.moc"
