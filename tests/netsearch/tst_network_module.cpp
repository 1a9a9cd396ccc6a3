// The network module: Qt Network kept out of the programs, loaded from the
// running program's own folder at the first request, and both network
// features failing with the loader's reason (nothing sent, nothing lost)
// when the module is missing or unusable.

#include "audio/pronunciation_download.h"
#include "audio/voice_client.h"
#include "common/http_client.h"
#include "loopback_http_server.h"
#include "netsearch/resource_search.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

namespace {

const QByteArray search_reply = "{\"data\":{\"result\":[{\"title\":\"<em>英语教程</"
                                "em>.pdf\",\"url\":\"https://pan.example/s/1\"}]}}";
const QString search_line =
    QStringLiteral("文件：英语教程.pdf    下载链接:     https://pan.example/s/1");

netsearch::SearchSettings settings_for(const QString &address)
{
    return {address, QStringLiteral("AppKey12Abcd"), QStringLiteral("OpenId16AbcdEfgh")};
}

} // namespace

class TestNetworkModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loaded_on_first_request();
    void programs_do_not_link_qt_network_data();
    void programs_do_not_link_qt_network();
    void unusable_module_sends_nothing_data();
    void unusable_module_sends_nothing();
    void cli_reports_a_missing_module();
};

void TestNetworkModule::cleanup()
{
    http_client::set_module_folder_for_tests(QString());
}

// This suite links Qt Network itself (for its server), so only the module
// shows whether the first request loaded it.
void TestNetworkModule::loaded_on_first_request()
{
    const QByteArray module_name = http_client::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_network"));
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
#endif
    // Refused before anything is sent: the module is not needed yet.
    const netsearch::SearchOutcome unset =
        netsearch::search_resources(settings_for(QString()), QStringLiteral("英语"));
    QVERIFY(!unset.failure.isEmpty());
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
#endif

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{search_line});
    QCOMPARE(server.requests.size(), 1);
#ifdef Q_OS_LINUX
    QVERIFY(own_mappings().contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
#endif
}

void TestNetworkModule::programs_do_not_link_qt_network_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

void TestNetworkModule::programs_do_not_link_qt_network()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    for (const char *library : {"libQt5Network", "libgssapi_krb5", "libkrb5"})
        QVERIFY2(!needed.contains(library), needed.constData());
}

void TestNetworkModule::unusable_module_sends_nothing_data()
{
    unusable_module::add_rows("lexmora_network_entry_table");
}

void TestNetworkModule::unusable_module_sends_nothing()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(http_client::module_file_name())));
    http_client::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in and
    // the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载网络模块“") +
                                http_client::module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!http_client::load_module(&error));
    check(error);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    const netsearch::SearchOutcome search =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QVERIFY(search.lines.isEmpty());
    QVERIFY2(search.failure.startsWith(QStringLiteral("搜索失败：")), qPrintable(search.failure));
    check(search.failure);

    // The pronunciation request fails with the same reason and stores nothing.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    VoiceClient client(server.address(), work.path(), VoiceLimits{2000});
    const VoiceReply voice = client.get_mp3(0, QStringLiteral("apple"));
    QVERIFY(!voice.stored);
    QCOMPARE(voice.status, QString());
    check(voice.failure);
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());

    // The download stops before the pronunciation folder is archived: the
    // files downloaded earlier stay where they are.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QFile earlier(QStringLiteral("mp3/0apple.mp3"));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("ID3") == 3);
    earlier.close();
    qputenv("LEXMORA_VOICE_URL", server.address().toUtf8());
    QStringList messages;
    DownloadCallbacks callbacks;
    callbacks.message = [&](const QString &text) { messages.append(text); };
    const bool downloaded = run_download(QStringLiteral("words.xls"), 0, callbacks, 2000);
    qunsetenv("LEXMORA_VOICE_URL");
    const QStringList left = QDir(QStringLiteral(".")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const bool kept = QFile::exists(QStringLiteral("mp3/0apple.mp3"));
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(!downloaded);
    QCOMPARE(messages.size(), 1);
    check(messages.first());
    QCOMPARE(left, QStringList{QStringLiteral("mp3")});
    QVERIFY(kept);
    QCOMPARE(server.requests.size(), 0);

    // Back to the program's folder: the failed attempts left nothing behind.
    http_client::set_module_folder_for_tests(QString());
    const netsearch::SearchOutcome again =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(again.failure, QString());
    QCOMPARE(again.lines, QStringList{search_line});
    QCOMPARE(server.requests.size(), 1);
}

// A copy of lexmora-cli whose folder has no module: `search` ends with the
// reason and sends nothing, while a count (which needs no module) still
// writes its workbook, the same bytes as the program in the build folder.
void TestNetworkModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QTemporaryDir reference;
    QVERIFY(copy.ready() && work.isValid() && reference.isValid());

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    qputenv("LEXMORA_SEARCH_URL", server.address().toUtf8());
    unusable_module::Run r = unusable_module::run_program(
        copy.path(), {QStringLiteral("search"), QStringLiteral("英语")}, work.path());
    qunsetenv("LEXMORA_SEARCH_URL");
    QTest::qWait(200); // a connection the program made would be read now
    QCOMPARE(server.requests.size(), 0);
    QVERIFY(r.status != 0 && r.status != -2);
    QVERIFY2(r.err.contains(http_client::module_file_name()) && r.err.contains(copy.folder()),
             qPrintable(r.err));

    for (QTemporaryDir *dir : {&work, &reference}) {
        QFile text(dir->filePath(QStringLiteral("one.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Apple\n") == 6);
    }
    const QStringList count{QStringLiteral("count"), QStringLiteral("one.txt")};
    r = unusable_module::run_program(copy.path(), count, work.path());
    QCOMPARE(r.status, 0);
    const unusable_module::Run built = unusable_module::run_program(
        QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), count, reference.path());
    QCOMPARE(built.status, 0);
    auto workbook = [](const QTemporaryDir &dir) {
        const QStringList found =
            QDir(dir.path()).entryList({QStringLiteral("*.xls")}, QDir::Files);
        if (found.size() != 1)
            return QByteArray();
        QFile file(dir.filePath(found.first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = workbook(work);
    QVERIFY(written.startsWith("\xD0\xCF\x11\xE0"));
    QVERIFY(written == workbook(reference));
}

QTEST_GUILESS_MAIN(TestNetworkModule)
#include "tst_network_module.moc"
