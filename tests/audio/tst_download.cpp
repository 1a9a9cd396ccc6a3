// The download job against a stand-in pronunciation service that the test
// starts on 127.0.0.1, with word sheets written by xlwt and openpyxl.

#include "audio/pronunciation_download.h"
#include "audio/user_agent_list.h"
#include "audio/voice_client.h"
#include "audio_fixtures.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>

using namespace fixtures;

namespace {

const QString done_text = QStringLiteral("下载完成，请点击合并.");
// The first message expected when the service answers with a bad status. The closing message, sent
// after it, names the status.
const QString busy_text = QStringLiteral("网络请求过于频繁，请将网络请求时间调大再重试。");

// What one run of the job reported. Rows and messages go into separate lists, so the order within
// each is kept but not the order between the two.
struct Run
{
    bool all_stored = false;
    QStringList rows; // "row|index|word|status"
    QStringList messages;
};

Run download(const QString &workbook, int interval, const VoiceLimits &limits = {})
{
    Run run;
    DownloadCallbacks callbacks;
    callbacks.stored = [&run](int row, const QString &index, const QString &word,
                              const QString &status) {
        run.rows << QStringLiteral("%1|%2|%3|%4").arg(row).arg(index, word, status);
    };
    callbacks.message = [&run](const QString &text) { run.messages << text; };
    run.all_stored = run_download(workbook, interval, callbacks, limits);
    return run;
}

QByteArray read_all(const QString &path)
{
    QFile f(path);
    // The marker text keeps a missing file apart from an empty one and makes a comparison with a
    // real body fail visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList folder(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QSet<QString> agents()
{
    QSet<QString> set;
    for (const char *text : user_agent_list)
        set.insert(QString::fromLatin1(text));
    return set;
}

// Every request carried one of the list's User-Agent texts and no cookie.
void check_headers(const QVector<QJsonObject> &requests)
{
    const QSet<QString> allowed = agents();
    for (const QJsonObject &r : requests) {
        const QJsonObject headers = r.value(QStringLiteral("headers")).toObject();
        // A request without this header gives an empty text here, which is then looked up in the
        // list like any other.
        QVERIFY2(allowed.contains(headers.value(QStringLiteral("User-Agent")).toString()),
                 qPrintable(headers.value(QStringLiteral("User-Agent")).toString()));
        // Header names are case-insensitive in HTTP, so "cookie" has to be caught too. The loop
        // looks at the names because a lookup by key would find one spelling.
        for (auto it = headers.begin(); it != headers.end(); ++it)
            QVERIFY2(it.key().compare(QLatin1String("Cookie"), Qt::CaseInsensitive) != 0,
                     qPrintable(it.value().toString()));
    }
}

// The requests as the job made them. Qt sends a request again on its own
// when the service had closed a kept-alive connection first, and the
// service's threads may log that repeat after later requests; the words of
// these tests are all different, so each address counts once (the first
// keeps its time).
QVector<QJsonObject> once(const QVector<QJsonObject> &requests)
{
    QVector<QJsonObject> list;
    QSet<QString> seen;
    for (const QJsonObject &r : requests) {
        const QString path = r.value(QStringLiteral("path")).toString();
        // The path includes the query and so the word. Keeping the first entry preserves both the
        // order and the time that the interval test reads.
        if (!seen.contains(path)) {
            seen.insert(path);
            list << r;
        }
    }
    return list;
}

QStringList paths_of(const QVector<QJsonObject> &requests)
{
    QStringList paths;
    for (const QJsonObject &r : requests)
        paths << r.value(QStringLiteral("path")).toString();
    return paths;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void words_in_row_order_data();
    void words_in_row_order();
    void interval_between_requests_data();
    void interval_between_requests();
    void second_download_archives_the_first();
    void status_404_on_the_third_word();
    void empty_sheet_still_prepares_the_folder();
    void requests_without_a_reply_data();
    void requests_without_a_reply();
    void hostile_words_stay_in_the_folder();
    void redirects_followed_without_cookies();
    void stops_before_any_change_data();
    void stops_before_any_change();
    void failing_folder_step_makes_no_request();
    void hundreds_of_words_and_a_large_body();
    void oversized_bodies_are_not_stored_data();
    void oversized_bodies_are_not_stored();
    void slow_reply_meets_the_total_limit();
    void redirects_that_are_not_followed_data();
    void redirects_that_are_not_followed();
    void credentials_never_shown_data();
    void credentials_never_shown();
    void cut_bodies_are_never_stored();

private:
    QString voice(const QString &name) const { return m_voices.filePath(name); }
    void serve(VoiceServer &server, const QString &word, const QString &file);

    // Source sounds, made once for the whole run. They lie outside the working directory, so they
    // never appear in the listings the tests compare.
    QTemporaryDir m_voices;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestDownload::initTestCase()
{
    m_old_cwd = QDir::currentPath();
    // The file is named after the word, spaces included. "default" gives the body for words that
    // have no file of their own, so it must sound different from the others.
    for (const char *word : {"apple", "banana", "ice cream", "default"})
        QVERIFY(make_word_mp3(QString::fromLatin1(word),
                              voice(QString::fromLatin1(word) + QStringLiteral(".mp3"))));
    // Two minutes of stereo tone: a body of about 2 MB.
    QVERIFY(make_tone_mp3(300, 44100, 2, 120, voice(QStringLiteral("large.mp3"))));
}

void TestDownload::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestDownload::cleanup()
{
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
    // The variable belongs to the whole process and would otherwise still name this test's service
    // when the next test begins.
    qunsetenv("LEXMORA_VOICE_URL");
}

void TestDownload::serve(VoiceServer &server, const QString &word, const QString &file)
{
    QFile::remove(word == QLatin1String("*") ? server.default_voice() : server.voice_path(word));
    QVERIFY(QFile::copy(voice(file), word == QLatin1String("*") ? server.default_voice()
                                                                : server.voice_path(word)));
}

void TestDownload::words_in_row_order_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addRow("xls") << "words.xls";
    QTest::addRow("xlsx") << "words.xlsx";
}

// A heading is a word like any other; an empty cell is the empty word; each
// body is stored byte for byte under its row's name.
void TestDownload::words_in_row_order()
{
    QFETCH(QString, workbook);
    VoiceServer server;
    QVERIFY(server.port() > 0);
    serve(server, QStringLiteral("*"), QStringLiteral("default.mp3"));
    serve(server, QStringLiteral("apple"), QStringLiteral("apple.mp3"));
    serve(server, QStringLiteral("ice cream"), QStringLiteral("ice cream.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(
        workbook,
        QStringLiteral("[['单词', 'heading'], ['apple'], [None, 'note'], ['ice cream']]")));

    const Run run = download(workbook, 0);
    QVERIFY(run.all_stored);
    QCOMPARE(run.messages, QStringList{done_text});
    QCOMPARE(run.rows,
             (QStringList{QStringLiteral("0|0|单词|200"), QStringLiteral("1|1|apple|200"),
                          QStringLiteral("2|2||200"), QStringLiteral("3|3|ice cream|200")}));
    const QStringList files = {QStringLiteral("00000单词.mp3"), QStringLiteral("00001apple.mp3"),
                               QStringLiteral("00002.mp3"), QStringLiteral("00003ice cream.mp3")};
    QCOMPARE(folder(QStringLiteral("mp3")), files);
    QCOMPARE(read_all(QStringLiteral("mp3/00000单词.mp3")),
             read_all(voice(QStringLiteral("default.mp3"))));
    QCOMPARE(read_all(QStringLiteral("mp3/00001apple.mp3")),
             read_all(voice(QStringLiteral("apple.mp3"))));
    QCOMPARE(read_all(QStringLiteral("mp3/00003ice cream.mp3")),
             read_all(voice(QStringLiteral("ice cream.mp3"))));

    const QVector<QJsonObject> requests = once(server.requests());
    QCOMPARE(paths_of(requests),
             (QStringList{QStringLiteral("/dictvoice?type=2&audio=%E5%8D%95%E8%AF%8D"),
                          QStringLiteral("/dictvoice?type=2&audio=apple"),
                          QStringLiteral("/dictvoice?type=2&audio="),
                          QStringLiteral("/dictvoice?type=2&audio=ice%20cream")}));
    check_headers(requests);
}

void TestDownload::interval_between_requests_data()
{
    QTest::addColumn<int>("interval");
    QTest::addRow("2 s") << 2;
    QTest::addRow("0 s") << 0;
}

// Seen from the service: two waits of the interval, before the second and
// the third request; none with 0.
void TestDownload::interval_between_requests()
{
    QFETCH(int, interval);
    VoiceServer server;
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Run run = download(QStringLiteral("w.xls"), interval);
    QVERIFY(run.all_stored);
    const QVector<QJsonObject> requests = once(server.requests());
    QCOMPARE(requests.size(), 3);
    for (int i = 1; i < 3; ++i) {
        // The difference between two arrival times in seconds, as logged by the service. It
        // therefore includes the time of the reply before it as well as the wait.
        const double gap = requests[i].value(QStringLiteral("time")).toDouble() -
                           requests[i - 1].value(QStringLiteral("time")).toDouble();
        // The lower limit gives 50 ms for uneven timing. Without an interval the limit is an upper
        // one, loose enough for a slow machine but below the shortest wait a whole second would
        // bring.
        if (interval > 0)
            QVERIFY2(gap >= interval - 0.05, qPrintable(QString::number(gap)));
        else
            QVERIFY2(gap < 1.0, qPrintable(QString::number(gap)));
    }
}

void TestDownload::second_download_archives_the_first()
{
    VoiceServer server;
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("one.xls"), QStringLiteral("[['apple'], ['pear']]")));
    QVERIFY(write_sheet(QStringLiteral("two.xls"), QStringLiteral("[['banana']]")));
    QVERIFY(download(QStringLiteral("one.xls"), 0).all_stored);
    QVERIFY(download(QStringLiteral("two.xls"), 0).all_stored);

    QCOMPARE(folder(QStringLiteral("mp3")), QStringList{QStringLiteral("00000banana.mp3")});
    const QStringList archives =
        QDir().entryList({QStringLiteral("*mp3")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(archives.size(), 2);
    const QString archive =
        archives.at(0) == QLatin1String("mp3") ? archives.at(1) : archives.at(0);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\dmp3$"))
                 .match(archive)
                 .hasMatch(),
             qPrintable(archive));
    QCOMPARE(folder(archive),
             (QStringList{QStringLiteral("00000apple.mp3"), QStringLiteral("00001pear.mp3")}));
}

void TestDownload::status_404_on_the_third_word()
{
    VoiceServer server(QStringLiteral("{\"status\": {\"3\": 404}}"));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c'], ['d']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.rows, (QStringList{QStringLiteral("0|0|a|200"), QStringLiteral("1|1|b|200")}));
    QCOMPARE(folder(QStringLiteral("mp3")),
             (QStringList{QStringLiteral("00000a.mp3"), QStringLiteral("00001b.mp3")}));
    QCOMPARE(run.messages.size(), 2);
    QCOMPARE(run.messages[0], busy_text);
    // The closing message says the download stopped, not that it completed.
    QVERIFY2(run.messages[1].startsWith(QStringLiteral("下载未完成")) &&
                 run.messages[1].contains(QStringLiteral("404")) &&
                 run.messages[1].contains(QStringLiteral("已下载2个单词")),
             qPrintable(run.messages[1]));
    QCOMPARE(once(server.requests()).size(), 3);
}

void TestDownload::empty_sheet_still_prepares_the_folder()
{
    VoiceServer server;
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    // An existing folder, though empty, has to be archived too, which is why two names ending in
    // "mp3" are expected at the end.
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(write_sheet(QStringLiteral("empty.xls"), QStringLiteral("[]")));
    const Run run = download(QStringLiteral("empty.xls"), 2);
    QVERIFY(run.all_stored);
    QCOMPARE(run.messages, QStringList{done_text});
    QVERIFY(run.rows.isEmpty());
    // No words means no requests, yet the run counts as complete and gives the same closing
    // message as a full one.
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(folder(QStringLiteral("mp3")), QStringList());
    QCOMPARE(QDir().entryList({QStringLiteral("*mp3")}, QDir::Dirs).size(), 2);
}

void TestDownload::requests_without_a_reply_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("what");
    QTest::addRow("refused") << "refused"
                             << "发音服务拒绝连接";
    // By word: a request that Qt sends again gets the same broken reply.
    QTest::addRow("broken transfer") << "{\"words\": {\"b\": {\"mode\": \"broken\"}}}"
                                     << "传输中断";
    QTest::addRow("time-out") << "{\"hang\": [2]}"
                              << "秒内没有应答";
}

// No reply ends the job like a bad status, with a message that says what
// happened; a broken body leaves no partial file.
void TestDownload::requests_without_a_reply()
{
    QFETCH(QString, plan);
    QFETCH(QString, what);
    const bool refused = plan == QLatin1String("refused");
    VoiceServer server(refused ? QString() : plan);
    serve(server, QStringLiteral("*"), QStringLiteral("large.mp3"));
    QString url = server.url();
    if (refused) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    }
    qputenv("LEXMORA_VOICE_URL", url.toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Run run = download(QStringLiteral("w.xls"), 0, VoiceLimits{700});
    QVERIFY(!run.all_stored);
    QCOMPARE(run.messages.size(), 2);
    QVERIFY2(run.messages[0].contains(what), qPrintable(run.messages[0]));
    QVERIFY2(run.messages[0].contains(refused ? QStringLiteral("“a”") : QStringLiteral("“b”")),
             qPrintable(run.messages[0]));
    QVERIFY2(run.messages[1].startsWith(QStringLiteral("下载未完成")), qPrintable(run.messages[1]));
    const QStringList stored = refused ? QStringList() : QStringList{QStringLiteral("00000a.mp3")};
    QCOMPARE(folder(QStringLiteral("mp3")), stored);
    if (!refused)
        QCOMPARE(once(server.requests()).size(), 2);
}

void TestDownload::hostile_words_stay_in_the_folder()
{
    VoiceServer server;
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"),
                        QStringLiteral("[['../evil'], ['a/b'], ['..'], ['c:\\\\d?']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(run.all_stored);
    QCOMPARE(run.rows.at(0), QStringLiteral("0|0|../evil|200"));
    QCOMPARE(folder(QStringLiteral("mp3")),
             (QStringList{QStringLiteral("00000.._evil.mp3"), QStringLiteral("00001a_b.mp3"),
                          QStringLiteral("00002...mp3"), QStringLiteral("00003c__d_.mp3")}));
    QCOMPARE(folder(QStringLiteral(".")),
             (QStringList{QStringLiteral("mp3"), QStringLiteral("w.xls")}));
    QCOMPARE(paths_of(server.requests()).at(0),
             QStringLiteral("/dictvoice?type=2&audio=..%2Fevil"));
}

void TestDownload::redirects_followed_without_cookies()
{
    VoiceServer server(QStringLiteral("{\"redirect\": true}"));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(run.all_stored);
    QCOMPARE(run.rows.size(), 3);
    const QVector<QJsonObject> requests = server.requests();
    // Every reply set a cookie; none came back.
    check_headers(requests);
    // Each word: the redirect, then the final address.
    const QStringList paths = paths_of(once(requests));
    QStringList expected;
    for (const char *word : {"a", "b", "c"})
        expected << QStringLiteral("/dictvoice?type=2&audio=") + QLatin1String(word)
                 << QStringLiteral("/final/dictvoice?type=2&audio=") + QLatin1String(word);
    QCOMPARE(paths.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    QCOMPARE(read_all(QStringLiteral("mp3/00002c.mp3")),
             read_all(voice(QStringLiteral("apple.mp3"))));
}

void TestDownload::stops_before_any_change_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("service"); // "server": the stand-in's address
    QTest::addColumn<QString>("message");
    const QString server = QStringLiteral("server");
    QTest::addRow("number cell") << "[['apple'], [3.5], ['pear']]" << server
                                 << "第一列第2行不是文本单词（数字：3.5）";
    QTest::addRow("boolean cell") << "[['apple'], ['pear'], [True]]" << server
                                  << "第一列第3行不是文本单词（逻辑值";
    QTest::addRow("not a workbook") << "" << server << "无法读取Excel文件";
    QTest::addRow("no service address") << "[['apple']]" << QString() << "未设置发音服务地址";
    QTest::addRow("unusable service address") << "[['apple']]"
                                              << "ftp://user:s3cret@127.0.0.1/"
                                              << "发音服务地址无效";
}

// A workbook that cannot be used, or no usable service address: a message, no
// request, and the old mp3 folder left as it was.
void TestDownload::stops_before_any_change()
{
    QFETCH(QString, rows);
    QFETCH(QString, service);
    QFETCH(QString, message);
    VoiceServer server;
    qputenv("LEXMORA_VOICE_URL",
            (service == QLatin1String("server") ? server.url() : service).toUtf8());
    if (rows.isEmpty()) {
        QFile f(QStringLiteral("w.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("apple\npear\n");
    } else {
        QVERIFY(write_sheet(QStringLiteral("w.xls"), rows));
    }
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QFile old(QStringLiteral("mp3/00000old.mp3"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();

    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.messages.size(), 1);
    QVERIFY2(run.messages[0].contains(message), qPrintable(run.messages[0]));
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(folder(QStringLiteral(".")),
             (QStringList{QStringLiteral("mp3"), QStringLiteral("w.xls")}));
    QCOMPARE(folder(QStringLiteral("mp3")), QStringList{QStringLiteral("00000old.mp3")});
}

// The archive name is taken (folders of every name the next seconds can
// give): the job says so and requests nothing.
void TestDownload::failing_folder_step_makes_no_request()
{
    VoiceServer server;
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['apple']]")));
    // Without an existing mp3 folder there would be nothing to archive, and the taken names would
    // not matter.
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    const QDateTime now = QDateTime::currentDateTime();
    // Ten names, from one second back to eight ahead, as the archive name carries the time to the
    // second. The job has to reach this step within that span.
    for (int s = -1; s <= 8; ++s)
        QVERIFY(QDir().mkpath(now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd-HH_mm_ss")) +
                              QStringLiteral("mp3")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.messages.size(), 1);
    QVERIFY2(run.messages[0].startsWith(QStringLiteral("无法存档mp3文件夹")),
             qPrintable(run.messages[0]));
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(QFileInfo(QStringLiteral("mp3")).isDir());
}

// Two hundred words, one of them answered with a body of about 2 MB.
void TestDownload::hundreds_of_words_and_a_large_body()
{
    VoiceServer server;
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    serve(server, QStringLiteral("w150"), QStringLiteral("large.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(
        write_sheet(QStringLiteral("w.xlsx"), QStringLiteral("[['w%d' % i] for i in range(200)]")));
    const Run run = download(QStringLiteral("w.xlsx"), 0);
    QVERIFY(run.all_stored);
    QCOMPARE(run.rows.size(), 200);
    QCOMPARE(run.rows.last(), QStringLiteral("199|199|w199|200"));
    const QStringList files = folder(QStringLiteral("mp3"));
    QCOMPARE(files.size(), 200);
    QCOMPARE(files.at(150), QStringLiteral("00150w150.mp3"));
    const QByteArray large = read_all(voice(QStringLiteral("large.mp3")));
    QVERIFY(large.size() > 1500000);
    QCOMPARE(read_all(QStringLiteral("mp3/00150w150.mp3")), large);
    QCOMPARE(read_all(QStringLiteral("mp3/00199w199.mp3")),
             read_all(voice(QStringLiteral("apple.mp3"))));
    check_headers(server.requests());
}

void TestDownload::oversized_bodies_are_not_stored_data()
{
    QTest::addColumn<QString>("how");
    // 80 MiB streamed in pieces: more than a pronunciation can be.
    QTest::addRow("chunked past the limit") << "{\"mode\": \"oversized\", \"bytes\": 83886080}";
    // 3 GiB announced, 1 MiB sent: refused before the body is read.
    QTest::addRow("declared 3 GiB")
        << "{\"mode\": \"declared\", \"length\": 3221225472, \"bytes\": 1048576}";
}

// The body is streamed into its file and stopped at the limit, which the
// message names; nothing is stored, no half-written file stays behind.
void TestDownload::oversized_bodies_are_not_stored()
{
    QFETCH(QString, how);
    VoiceServer server(QStringLiteral("{\"words\": {\"b\": %1}}").arg(how));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.rows, QStringList{QStringLiteral("0|0|a|200")});
    QCOMPARE(run.messages.size(), 2);
    QVERIFY2(run.messages[0].contains(QStringLiteral("“b”")) &&
                 run.messages[0].contains(QStringLiteral("超过64 MiB")),
             qPrintable(run.messages[0]));
    QVERIFY2(run.messages[1].startsWith(QStringLiteral("下载未完成")), qPrintable(run.messages[1]));
    QCOMPARE(folder(QStringLiteral("mp3")), QStringList{QStringLiteral("00000a.mp3")});
}

// One byte every 0.2 s never lets the transfer time-out (1 s) run out; the
// limit on the whole request (1.5 s) ends it.
void TestDownload::slow_reply_meets_the_total_limit()
{
    VoiceServer server(QStringLiteral(
        "{\"words\": {\"b\": {\"mode\": \"trickle\", \"length\": 40, \"interval\": 0.2}}}"));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    VoiceLimits limits;
    limits.transfer_timeout_ms = 1000;
    limits.total_timeout_ms = 1500;
    const Run run = download(QStringLiteral("w.xls"), 0, limits);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.messages.size(), 2);
    QVERIFY2(run.messages[0].contains(QStringLiteral("“b”")) &&
                 run.messages[0].contains(QStringLiteral("1.5秒内没有传完")),
             qPrintable(run.messages[0]));
    QCOMPARE(folder(QStringLiteral("mp3")), QStringList{QStringLiteral("00000a.mp3")});
    QCOMPARE(once(server.requests()).size(), 2);
}

void TestDownload::redirects_that_are_not_followed_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason");
    QTest::addRow("loop") << "self"
                          << "重定向超过10次";
    QTest::addRow("to file:") << "file:///etc/passwd"
                              << "不支持的地址（file:）";
    QTest::addRow("to ftp:") << "ftp://127.0.0.1/b.mp3"
                             << "不支持的地址（ftp:）";
    QTest::addRow("to data:") << "data:audio/mpeg;base64,AAAA"
                              << "不支持的地址（data:）";
}

// A redirect that cannot be followed is said to be one, not taken for a
// service that asks for a longer interval.
void TestDownload::redirects_that_are_not_followed()
{
    QFETCH(QString, location);
    QFETCH(QString, reason);
    VoiceServer server(
        QStringLiteral("{\"words\": {\"b\": {\"mode\": \"redirect\", \"location\": \"%1\"}}}")
            .arg(location));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    QCOMPARE(run.messages.size(), 2);
    QVERIFY2(run.messages[0].contains(QStringLiteral("“b”")) && run.messages[0].contains(reason),
             qPrintable(run.messages[0]));
    QVERIFY2(!run.messages.join(QLatin1Char('\n')).contains(busy_text),
             qPrintable(run.messages.join(QLatin1Char('\n'))));
    QCOMPARE(folder(QStringLiteral("mp3")), QStringList{QStringLiteral("00000a.mp3")});
    // The loop: the first request and ten hops for "b".
    if (location == QLatin1String("self"))
        QCOMPARE(server.requests().size(), 1 + 11);
}

void TestDownload::credentials_never_shown_data()
{
    QTest::addColumn<QString>("address"); // PORT: the service's, CLOSED: a closed one
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no host") << "http://user:s3cret@" << QString() << "缺少主机名";
    QTest::addRow("other scheme") << "ftp://user:s3cret@127.0.0.1:PORT" << QString()
                                  << "应以 http:// 或 https:// 开头";
    QTest::addRow("no scheme") << "user:s3cret@127.0.0.1:PORT" << QString()
                               << "应以 http:// 或 https:// 开头";
    QTest::addRow("malformed") << "http://user:s3cret@127.0.0.1:PORT:x" << QString()
                               << "格式不正确";
    QTest::addRow("refused") << "http://user:s3cret@127.0.0.1:CLOSED" << QString() << "拒绝连接";
    QTest::addRow("404") << "http://user:s3cret@127.0.0.1:PORT"
                         << "{\"status\": {\"1\": 404}}" << busy_text;
    QTest::addRow("broken transfer") << "http://user:s3cret@127.0.0.1:PORT"
                                     << "{\"words\": {\"a\": {\"mode\": \"broken\"}}}"
                                     << "传输中断";
}

// A service address may carry a user name and password: no message shows
// them, whatever goes wrong.
void TestDownload::credentials_never_shown()
{
    QFETCH(QString, address);
    QFETCH(QString, plan);
    QFETCH(QString, reason);
    VoiceServer server(plan);
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    address.replace(QLatin1String("CLOSED"), QString::number(closed));
    address.replace(QLatin1String("PORT"), QString::number(server.port()));
    qputenv("LEXMORA_VOICE_URL", address.toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b']]")));
    const Run run = download(QStringLiteral("w.xls"), 0);
    QVERIFY(!run.all_stored);
    const QString all = run.messages.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(reason), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("s3cret")) && !all.contains(QStringLiteral("user")),
             qPrintable(all));
}

// A body that ends before its announced length is a failed transfer. Qt
// itself now and then reports such a reply as complete (a race between the
// closed connection, kept alive from the request before, and the data before
// it), so one request would show the fault only at times: a hundred of them,
// each after a good one, show it almost surely.
void TestDownload::cut_bodies_are_never_stored()
{
    VoiceServer server(QStringLiteral(
        "{\"words\": {\"b\": {\"mode\": \"declared\", \"length\": 200000, \"bytes\": 20000}}}"));
    serve(server, QStringLiteral("*"), QStringLiteral("apple.mp3"));
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    VoiceClient client(server.url(), QStringLiteral("mp3"));
    QStringList good;
    for (int i = 0; i < 100; ++i) {
        const VoiceReply whole = client.get_mp3(2 * i, QStringLiteral("a"));
        QVERIFY2(whole.stored,
                 qPrintable(QStringLiteral("request %1: %2").arg(i).arg(whole.failure)));
        good << QStringLiteral("%1a.mp3").arg(2 * i, 5, 10, QLatin1Char('0'));
        const VoiceReply reply = client.get_mp3(2 * i + 1, QStringLiteral("b"));
        QVERIFY2(!reply.stored && reply.failure.contains(QStringLiteral("传输中断")),
                 qPrintable(QStringLiteral("request %1: %2").arg(i).arg(reply.failure)));
    }
    QCOMPARE(folder(QStringLiteral("mp3")), good);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
