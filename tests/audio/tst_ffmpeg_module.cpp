// The FFmpeg module: kept out of the programs, loaded from the running
// program's own folder on first use, and a clear failure (never a crash)
// when it is missing or unusable.

#include "audio/audio_compilation.h"
#include "audio/ffmpeg_audio.h"
#include "audio_fixtures.h"
#include "unusable_module.h"

#include <QBuffer>

using namespace fixtures;
using unusable_module::own_mappings;

namespace {

const char *const ffmpeg_libraries[] = {"libavformat", "libavcodec", "libswresample",
                                        "libavutil"};

} // namespace

class TestFfmpegModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_ffmpeg_data();
    void programs_do_not_link_ffmpeg();
    void unusable_module_fails_clearly_data();
    void unusable_module_fails_clearly();
    void cli_reports_a_missing_module();

private:
    QTemporaryDir m_fixtures;
    QString m_old_cwd;
};

void TestFfmpegModule::initTestCase()
{
    m_old_cwd = QDir::currentPath();
    QVERIFY(make_tone_mp3(440, 22050, 1, 0.5, m_fixtures.filePath(QStringLiteral("tone.mp3"))));
}

void TestFfmpegModule::cleanup()
{
    ffmpeg_audio::set_module_folder_for_tests(QString());
    QDir::setCurrent(m_old_cwd);
}

// This test program links the audio library as the programs do: FFmpeg
// arrives with the module at the first decode, not at start.
void TestFfmpegModule::loaded_on_first_use()
{
    const QByteArray module_name = ffmpeg_audio::module_file_name().toUtf8();
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    for (const char *library : ffmpeg_libraries)
        QVERIFY2(!before.contains(library), library);
#endif

    AudioDecoder decoder;
    QString error;
    QVERIFY2(decoder.open(m_fixtures.filePath(QStringLiteral("tone.mp3")), &error),
             qPrintable(error));
    QCOMPARE(decoder.format().sample_rate, 22050);
    QCOMPARE(decoder.format().channels, 1);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libavcodec"));
#endif
}

void TestFfmpegModule::programs_do_not_link_ffmpeg_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestFfmpegModule::programs_do_not_link_ffmpeg()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    for (const char *library : ffmpeg_libraries)
        QVERIFY2(!needed.contains(library), library);
}

void TestFfmpegModule::unusable_module_fails_clearly_data()
{
    unusable_module::add_rows("lexmora_ffmpeg_entry_table");
}

void TestFfmpegModule::unusable_module_fails_clearly()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(ffmpeg_audio::module_file_name())));
    ffmpeg_audio::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载音频模块“") +
                                ffmpeg_audio::module_file_name() + QStringLiteral("”")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!ffmpeg_audio::load_module(&error));
    check(error);

    AudioDecoder decoder;
    error.clear();
    QVERIFY(!decoder.open(m_fixtures.filePath(QStringLiteral("tone.mp3")), &error));
    check(error);
    QCOMPARE(decoder.format().sample_rate, 0);
    error.clear();
    QVERIFY(!decoder.decode({22050, 1, 2}, 1, {}, &error));
    QVERIFY(!error.isEmpty());

    Mp3Encoder encoder;
    QBuffer out;
    QVERIFY(out.open(QIODevice::ReadWrite));
    error.clear();
    QVERIFY(!encoder.open(&out, {22050, 1, 2}, &error));
    check(error);
    QCOMPARE(encoder.sample_format(), -1);
    error.clear();
    QVERIFY(!encoder.finish(&error));
    QVERIFY(!error.isEmpty());

    // The compilation reports the module, not the first file, and writes nothing.
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(QFile::copy(m_fixtures.filePath(QStringLiteral("tone.mp3")),
                        QStringLiteral("mp3/00001_tone.mp3")));
    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 0, 1);
    QVERIFY(!outcome.ok);
    check(outcome.message);
    QCOMPARE(QDir().entryList(QDir::Files), QStringList());

    // Back to the program's folder: the failed attempt left nothing behind.
    ffmpeg_audio::set_module_folder_for_tests(QString());
    const CompileOutcome again = output_mp3(QStringLiteral("mp3"), 0, 1);
    QVERIFY2(again.ok, qPrintable(again.message));
    QVERIFY(QFile::exists(again.file_name));
}

// A copy of lexmora-cli whose folder has no module: the reason reaches
// standard error. The copy looks only in its own folder, even with the
// build folder (which holds the module) on the library search path.
void TestFfmpegModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("mp3")));
    QVERIFY(QFile::copy(m_fixtures.filePath(QStringLiteral("tone.mp3")),
                        work.filePath(QStringLiteral("mp3/00001_tone.mp3"))));
    const QStringList compile{QStringLiteral("compile"), QStringLiteral("--pause"),
                              QStringLiteral("0")};

    unusable_module::Run r = unusable_module::run_program(copy.path(), compile, work.path());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(ffmpeg_audio::module_file_name()), qPrintable(r.err));
    QVERIFY2(r.err.contains(copy.folder()), qPrintable(r.err));
    const QStringList compiled{QStringLiteral("合成单词*")};
    QCOMPARE(QDir(work.path()).entryList(compiled, QDir::Files), QStringList());

    // The same job through the program in the build folder succeeds.
    r = unusable_module::run_program(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), compile,
                                     work.path());
    QCOMPARE(r.status, 0);
    QCOMPARE(QDir(work.path()).entryList(compiled, QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestFfmpegModule)
#include "tst_ffmpeg_module.moc"
