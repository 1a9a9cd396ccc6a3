// lexmora-cli download and compile as a user runs them: separate processes
// in a fresh working directory, against a stand-in service on 127.0.0.1.

#include "audio_fixtures.h"
#include "cli_runner.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixtures;

namespace {

using cli_runner::Result;

// The service address is always set, empty when none is given, so that no
// address from the environment reaches the CLI.
Result run_cli(const QStringList &args, const QString &voice_url = QString())
{
    cli_runner::Options options;
    // An address passed in is placed in the child's environment; refused_arguments passes none, so
    // the CLI sees an empty value there and its "no service" row can be reached.
    options.environment.insert(QStringLiteral("LEXMORA_VOICE_URL"), voice_url);
    return cli_runner::run_cli(args, options);
}

} // namespace

class TestCliAudio : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void download_then_compile();
    void download_stops_at_a_bad_status();
    void refused_arguments_data();
    void refused_arguments();
    void pipes_and_devices_are_not_opened_data();
    void pipes_and_devices_are_not_opened();
    void download_into_a_read_only_folder_data();
    void download_into_a_read_only_folder();

private:
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestCliAudio::init()
{
    // Saved before the switch, because cleanup() has no other record of where the test process
    // started.
    m_old_cwd = QDir::currentPath();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestCliAudio::cleanup()
{
    // Leave the directory before reset() deletes it. Otherwise the process would stand in a
    // removed directory, and on Windows the removal itself would fail.
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
}

// One line per stored word on standard output, the completion on standard
// error; then compile turns ./mp3 into the file whose name it prints.
void TestCliAudio::download_then_compile()
{
    VoiceServer server;
    QVERIFY(make_word_mp3(QStringLiteral("apple"), server.voice_path(QStringLiteral("apple"))));
    QVERIFY(
        make_word_mp3(QStringLiteral("ice cream"), server.voice_path(QStringLiteral("ice cream"))));
    QVERIFY(write_sheet(QStringLiteral("words.xls"), QStringLiteral("[['apple'], ['ice cream']]")));

    const Result got = run_cli({QStringLiteral("download"), QStringLiteral("--interval"),
                                QStringLiteral("0"), QStringLiteral("words.xls")},
                               server.url());
    QCOMPARE(got.err, QByteArray("下载完成，请点击合并.\n"));
    QCOMPARE(got.out, QByteArray("0\tapple\t200\n1\tice cream\t200\n"));
    QCOMPARE(got.status, 0);
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("00000apple.mp3"), QStringLiteral("00001ice cream.mp3")}));

    const Result made =
        run_cli({QStringLiteral("compile"), QStringLiteral("--pause"), QStringLiteral("1"),
                 QStringLiteral("--repeat"), QStringLiteral("2")});
    QCOMPARE(made.err, QByteArray("保存完成，请到软件目录查看合成的音频文件.\n"));
    QCOMPARE(made.status, 0);
    const QString name = QString::fromUtf8(made.out).trimmed();
    QVERIFY2(name.startsWith(QStringLiteral("合成单词")) && QFileInfo::exists(name),
             made.out.constData());
    const auto length = [](const QString &file) { return decode(file, 22050, 1).size() / 22050.0; };
    const double expected = 2 * (length(QStringLiteral("mp3/00000apple.mp3")) +
                                 length(QStringLiteral("mp3/00001ice cream.mp3"))) +
                            4;
    QVERIFY2(std::abs(length(name) - expected) < 0.05,
             qPrintable(QStringLiteral("%1 s, expected %2 s").arg(length(name)).arg(expected)));
}

void TestCliAudio::download_stops_at_a_bad_status()
{
    VoiceServer server(QStringLiteral("{\"status\": {\"2\": 503}}"));
    QVERIFY(make_word_mp3(QStringLiteral("word"), server.default_voice()));
    QVERIFY(write_sheet(QStringLiteral("w.xlsx"), QStringLiteral("[['a'], ['b'], ['c']]")));
    const Result got = run_cli(
        {QStringLiteral("download"), QStringLiteral("--interval=0"), QStringLiteral("w.xlsx")},
        server.url());
    QCOMPARE(got.out, QByteArray("0\ta\t200\n"));
    const QList<QByteArray> lines = got.err.trimmed().split('\n');
    QVERIFY2(lines.size() == 2, got.err.constData());
    QCOMPARE(lines[0], QByteArray("网络请求过于频繁，请将网络请求时间调大再重试。"));
    QVERIFY2(lines[1].startsWith("下载未完成"), lines[1].constData());
    QVERIFY(got.status != 0);
}

void TestCliAudio::refused_arguments_data()
{
    // The column names must equal the variable names given to QFETCH in refused_arguments(). Each
    // reason is only a fragment, searched for in the whole error text.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    // The ending is matched by case, so .XLS is refused although .xls is accepted.
    QTest::addRow("upper-case name") << QStringList{"download", "WORDS.XLS"} << "文件类型错误";
    QTest::addRow("no workbook") << QStringList{"download"} << "exactly one WORKBOOK";
    QTest::addRow("interval 1.5") << QStringList{"download", "--interval", "1.5", "w.xls"}
                                  << "下载间隔时间";
    // w.xls exists and is readable for this row, which leaves the empty service address as the
    // cause of the refusal.
    QTest::addRow("no service") << QStringList{"download", "w.xls"} << "未设置发音服务地址";
    QTest::addRow("no mp3 folder") << QStringList{"compile"} << "没有找到mp3文件夹";
    QTest::addRow("repeat 0") << QStringList{"compile", "--repeat", "0"} << "单词重复次数须大于0";
    QTest::addRow("pause -1") << QStringList{"compile", "--pause", "-1"} << "单词播放间隔";
    QTest::addRow("stray file") << QStringList{"compile", "x.mp3"} << "compile takes no FILE";
}

void TestCliAudio::refused_arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['apple']]")));
    const Result got = run_cli(args);
    QVERIFY(got.status > 0);
    QVERIFY2(QString::fromUtf8(got.err).contains(reason), got.err.constData());
    QCOMPARE(got.out, QByteArray());
    // A refused command may leave only its log beside the sheet: no mp3 folder and no audio file.
    // A new file written by the CLI at startup would have to be added here.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("example.log"), QStringLiteral("w.xls")}));
}

void TestCliAudio::pipes_and_devices_are_not_opened_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addRow("a pipe") << true;
    QTest::addRow("a link to /dev/zero") << false;
}

// A pipe would block the compilation for ever, /dev/zero feed it for ever:
// neither is opened, and the job says which entry is in the way.
void TestCliAudio::pipes_and_devices_are_not_opened()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes and /dev/zero are Unix things");
#else
    QFETCH(bool, pipe);
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QVERIFY(make_word_mp3(QStringLiteral("apple"), QStringLiteral("mp3/00000apple.mp3")));
    const QString odd = QStringLiteral("mp3/00001odd.mp3");
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), odd));
    cli_runner::Options options;
    options.timeout_ms = 30000;
    const Result got = cli_runner::run_cli({QStringLiteral("compile")}, options);
    QCOMPARE(got.status, 1);
    QVERIFY2(QString::fromUtf8(got.err).contains(QStringLiteral("“00001odd.mp3”不是普通文件")),
             got.err.constData());
    QCOMPARE(got.out, QByteArray());
    QCOMPARE(QDir().entryList({QStringLiteral("合成单词*")}, QDir::AllEntries), QStringList());
#endif
}

void TestCliAudio::download_into_a_read_only_folder_data()
{
    QTest::addColumn<bool>("old_mp3");
    QTest::addRow("mp3 to archive") << true;
    QTest::addRow("mp3 to create") << false;
}

// The folder step fails because the working folder takes no new entry: the
// message says so (not that a folder may be in use), and nothing is asked.
void TestCliAudio::download_into_a_read_only_folder()
{
#ifndef Q_OS_UNIX
    QSKIP("permissions of a folder are set the POSIX way here");
#else
    QFETCH(bool, old_mp3);
    VoiceServer server;
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['apple']]")));
    if (old_mp3)
        QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    const QString work = m_work->path();
    const QFileDevice::Permissions writable = QFile::permissions(work);
    QVERIFY(QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther));
    cli_runner::Options options;
    options.environment.insert(QStringLiteral("LEXMORA_VOICE_URL"), server.url());
    QStringList args = {QStringLiteral("download"), QStringLiteral("--interval=0"),
                        QStringLiteral("w.xls")};
    // The superuser writes anywhere, whatever the folder's mode: the CLI
    // then runs in a mount namespace of its own where the folder is a
    // read-only bind mount (running it as another user would need every
    // folder above the build to be open to that user).
    if (geteuid() == 0) {
        options.program = QStringLiteral("unshare");
        args = QStringList{QStringLiteral("--mount"),
                           QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           QStringLiteral(
                               "mount --bind \"$0\" \"$0\" && "
                               "mount -o remount,bind,ro \"$0\" && cd \"$0\" && exec \"$@\""),
                           work,
                           QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli")} +
               args;
    }
    const Result got = cli_runner::run_cli(args, options);
    QVERIFY(QFile::setPermissions(work, writable));

    QVERIFY(got.status > 0);
    const QString err = QString::fromUtf8(got.err);
    QVERIFY2(err.contains(QStringLiteral("不能写入")) && !err.contains(QStringLiteral("正在使用")),
             got.err.constData());
    QVERIFY2(err.contains(old_mp3 ? QStringLiteral("无法把mp3文件夹改名")
                                  : QStringLiteral("无法创建mp3文件夹")),
             got.err.constData());
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             old_mp3 ? (QStringList{QStringLiteral("mp3"), QStringLiteral("w.xls")})
                     : QStringList{QStringLiteral("w.xls")});
    QCOMPARE(server.requests().size(), 0);
#endif
}

// The moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_GUILESS_MAIN(TestCliAudio)
#include "tst_cli_audio.moc"
