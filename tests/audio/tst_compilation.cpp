// The compilation job, checked with ffprobe and by decoding the result with
// ffmpeg: word order, pauses, repeats, mixed input formats, and the cases
// that must give a message and leave no file.

#include "../small_filesystem.h"
#include "audio/audio_compilation.h"
#include "audio_fixtures.h"
#include "common/logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

using namespace fixtures;

namespace {

// Compared as a whole, so the ASCII full stop at its end counts. The failure texts in the later
// tests are matched by a part or by their start.
const QString done_text = QStringLiteral("保存完成，请到软件目录查看合成的音频文件.");

// Lists the current directory, so it depends on init() having moved there. With AllEntries a
// folder of this name, or a file with another ending, would be listed too and upset the comparison
// with the single expected name.
QStringList compiled_files()
{
    return QDir().entryList({QStringLiteral("合成单词*")}, QDir::AllEntries, QDir::Name);
}

// Best normalised correlation of `piece` against `pcm` placed at `start`,
// searching a few milliseconds either side; gives the lag found too.
double match(const QVector<float> &pcm, const QVector<float> &piece, qint64 start, int *lag)
{
    // A correlation lies between -1 and 1, so the first shift with a value above -1 replaces this
    // start. *lag is written at the same moment and not before, which is why the caller gives it a
    // value of its own.
    double best = -1;
    // At 22050 Hz, 200 samples are about 9 ms. The loop runs 401 times over the whole piece, so a
    // wider search costs time in proportion.
    for (int shift = -200; shift <= 200; ++shift) {
        double dot = 0, a2 = 0, b2 = 0;
        for (int i = 0; i < piece.size(); ++i) {
            const qint64 j = start + shift + i;
            // Positions outside the recording count as silence. At start 0 and shift -200, the
            // first 200 samples of the piece fall before the beginning and are multiplied by zero
            // instead of being read.
            const double a = (j >= 0 && j < pcm.size()) ? pcm[int(j)] : 0.0;
            const double b = piece[i];
            dot += a * b;
            a2 += a * a;
            b2 += b * b;
        }
        // Dividing by both energies makes the result independent of loudness: a copy at half
        // volume still gives 1. Silence on either side would give 0/0, so it is reported as no
        // match.
        const double c = (a2 > 0 && b2 > 0) ? dot / std::sqrt(a2 * b2) : 0;
        // The strict comparison keeps the earliest shift when two give the same value.
        if (c > best) {
            best = c;
            *lag = shift;
        }
    }
    return best;
}

QByteArray sha1(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, where a real digest has 20 bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

} // namespace

class TestCompilation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void words_pauses_and_repeats_data();
    void words_pauses_and_repeats();
    void mixed_formats_join_at_the_highest();
    void open_cases_leave_nothing_data();
    void open_cases_leave_nothing();
    void unwritable_output_leaves_nothing();
    void full_disk_gives_the_reason_data();
    void full_disk_gives_the_reason();
    void ffmpeg_notes_logged_once_per_word_data();
    void ffmpeg_notes_logged_once_per_word();
    void hundreds_of_words();
    void second_compilation_keeps_the_first();

private:
    void copy_into_mp3(const QString &fixture, const QString &name);
    QTemporaryDir m_fixtures;
    // Held by pointer so that init() can make a new directory for each row and cleanup() can
    // delete it, with its content, by releasing it.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestCompilation::initTestCase()
{
    // Must be read before the first init() changes the current directory, since cleanup() goes
    // back to it.
    m_old_cwd = QDir::currentPath();
    const QString f = m_fixtures.path() + QLatin1Char('/');
    QVERIFY(make_word_mp3(QStringLiteral("apple"), f + QStringLiteral("apple.mp3")));
    QVERIFY(make_word_mp3(QStringLiteral("banana"), f + QStringLiteral("banana.mp3")));
    // The extra encoder arguments make this the 16 kHz input of the mixed-format test.
    QVERIFY(make_word_mp3(QStringLiteral("orange"), f + QStringLiteral("orange16k.mp3"),
                          {QStringLiteral("--resample"), QStringLiteral("16")}));
    // The two tones differ in pitch, sample rate and channel count, so the mixed-format test can
    // tell by frequency which one it hears at a given place.
    QVERIFY(make_tone_mp3(440, 22050, 1, 0.5, f + QStringLiteral("tone440mono.mp3")));
    QVERIFY(make_tone_mp3(880, 44100, 2, 0.5, f + QStringLiteral("tone880stereo.mp3")));
}

void TestCompilation::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestCompilation::cleanup()
{
    // Leave the directory first: some systems refuse to delete a directory that is a process's
    // current one, and on others the process would be left in a place that no longer exists.
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
}

void TestCompilation::copy_into_mp3(const QString &fixture, const QString &name)
{
    // mkpath also succeeds when the folder exists, so a test can call this helper many times.
    QDir().mkpath(QStringLiteral("mp3"));
    // QFile::copy does not overwrite, so each name may be used once in a test. A failure here
    // marks the test as failed but returns from this helper alone, not from the test that called
    // it.
    QVERIFY(QFile::copy(m_fixtures.filePath(fixture), QStringLiteral("mp3/") + name));
}

// The row with pause 0 makes the words join directly and skips the silence check below. The other
// rows change both numbers, so a mix-up of pause and repeat would show in the length.
void TestCompilation::words_pauses_and_repeats_data()
{
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("repeat");
    QTest::addRow("pause 1, repeat 2") << 1 << 2;
    QTest::addRow("pause 0, repeat 1") << 0 << 1;
    QTest::addRow("pause 2, repeat 3") << 2 << 3;
}

// apple, pause, apple, pause, banana, pause, banana, pause: each hearing
// matches its source, each pause is silent, and the length adds up.
void TestCompilation::words_pauses_and_repeats()
{
    QFETCH(int, pause);
    QFETCH(int, repeat);
    // Copied in reverse order: the listing order must not matter.
    copy_into_mp3(QStringLiteral("banana.mp3"), QStringLiteral("00001banana.mp3"));
    copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));

    const CompileOutcome outcome = output_mp3(QStringLiteral("./mp3"), pause, repeat);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    QCOMPARE(outcome.message, done_text);
    QCOMPARE(compiled_files(), QStringList{outcome.file_name});
    QVERIFY(QRegularExpression(
                QStringLiteral("^合成单词\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d\\.mp3$"))
                .match(outcome.file_name)
                .hasMatch());

    const QJsonObject stream = audio_stream(probe(outcome.file_name));
    QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mp3"));
    QCOMPARE(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("22050"));
    QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 1);

    const int rate = 22050;
    const QVector<float> apple = decode(m_fixtures.filePath(QStringLiteral("apple.mp3")), rate, 1);
    const QVector<float> banana =
        decode(m_fixtures.filePath(QStringLiteral("banana.mp3")), rate, 1);
    const QVector<float> out = decode(outcome.file_name, rate, 1);
    QVERIFY(!apple.isEmpty() && !banana.isEmpty());
    const qint64 gap = qint64(pause) * rate;
    const qint64 expected = repeat * (apple.size() + banana.size()) + 2 * repeat * gap;
    QVERIFY2(std::abs(out.size() - expected) < rate / 50,
             qPrintable(QStringLiteral("%1 samples, expected %2").arg(out.size()).arg(expected)));

    qint64 at = 0;
    for (const QVector<float> *word : {&apple, &banana}) {
        for (int hearing = 0; hearing < repeat; ++hearing) {
            int lag = 0;
            const double c = match(out, *word, at, &lag);
            QVERIFY2(c > 0.9 && std::abs(lag) < 60,
                     qPrintable(QStringLiteral("hearing at %1: correlation %2, lag %3")
                                    .arg(at)
                                    .arg(c)
                                    .arg(lag)));
            at += word->size();
            if (gap > 0) {
                // The pause is digital silence; allow the codec's ringing at its edges.
                const Level l = level(out, 1, 0, at + rate / 20, at + gap - rate / 20);
                QVERIFY2(l.peak < 0.01, qPrintable(QStringLiteral("pause peak %1").arg(l.peak)));
            }
            at += gap;
        }
    }
}

// A 22.05 kHz mono tone, a 44.1 kHz stereo tone and a 16 kHz word: the
// result is 44.1 kHz stereo, every piece keeps its pitch and length, and
// the mono tone is heard at full level on both sides.
void TestCompilation::mixed_formats_join_at_the_highest()
{
    copy_into_mp3(QStringLiteral("tone440mono.mp3"), QStringLiteral("00000low.mp3"));
    copy_into_mp3(QStringLiteral("tone880stereo.mp3"), QStringLiteral("00001high.mp3"));
    // A file the user copied in takes its place in name order.
    copy_into_mp3(QStringLiteral("orange16k.mp3"), QStringLiteral("00001zz-added.mp3"));

    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 1, 1);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    const QJsonObject stream = audio_stream(probe(outcome.file_name));
    QCOMPARE(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 2);

    const int rate = 44100;
    const QVector<float> out = decode(outcome.file_name, rate, 2);
    const QVector<float> low =
        decode(m_fixtures.filePath(QStringLiteral("tone440mono.mp3")), rate, 1);
    const QVector<float> orange =
        decode(m_fixtures.filePath(QStringLiteral("orange16k.mp3")), rate, 1);
    const qint64 half = rate / 2;
    const qint64 expected = 2 * half + orange.size() + 3 * qint64(rate);
    QVERIFY2(
        std::abs(out.size() / 2 - expected) < rate / 50,
        qPrintable(QStringLiteral("%1 frames, expected %2").arg(out.size() / 2).arg(expected)));

    const qint64 margin = rate / 20;
    const double low_rms = level(low, 1, 0, margin, half - margin).rms;
    for (int channel = 0; channel < 2; ++channel) {
        const double f1 = tone_frequency(out.mid(channel), 2, rate, margin, half - margin);
        QVERIFY2(std::abs(f1 - 440) < 10, qPrintable(QString::number(f1)));
        const double rms = level(out, 2, channel, margin, half - margin).rms;
        QVERIFY2(std::abs(rms - low_rms) < 0.1 * low_rms,
                 qPrintable(QStringLiteral("mono tone at %1, source %2").arg(rms).arg(low_rms)));
        const qint64 second = half + rate;
        const double f2 =
            tone_frequency(out.mid(channel), 2, rate, second + margin, second + half - margin);
        QVERIFY2(std::abs(f2 - 880) < 10, qPrintable(QString::number(f2)));
    }
    // The pause between the tones is silent.
    QVERIFY(level(out, 2, 0, half + margin, half + rate - margin).peak < 0.01);
}

void TestCompilation::open_cases_leave_nothing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QString>("message");
    QTest::addRow("no folder") << "" << 1 << 1 << "没有找到mp3文件夹，请先下载单词mp3。";
    QTest::addRow("mp3 is a file") << "file" << 1 << 1 << "没有找到mp3文件夹，请先下载单词mp3。";
    QTest::addRow("empty folder") << "empty" << 1 << 1
                                  << "mp3文件夹中没有音频文件，请先下载单词mp3。";
    QTest::addRow("sub-folder") << "sub" << 1 << 1 << "“00001sub”是文件夹";
    QTest::addRow("text file") << "text" << 1 << 1 << "“00001notes.mp3”不是可以解码的mp3文件";
    QTest::addRow("empty file") << "zero" << 1 << 1 << "“00001empty.mp3”不是可以解码的mp3文件";
    // Sparse: refused by its size, never read.
    QTest::addRow("file over the limit") << "huge" << 1 << 1 << "“00001huge.mp3”超过 256 MB";
    QTest::addRow("repeat 0") << "words" << 1 << 0 << "单词重复次数须大于0";
    QTest::addRow("repeat -2") << "words" << 1 << -2 << "单词重复次数须大于0";
    QTest::addRow("pause -1") << "words" << -1 << 1 << "单词播放间隔不能为负数";
}

void TestCompilation::open_cases_leave_nothing()
{
    QFETCH(QString, setup);
    QFETCH(int, pause);
    QFETCH(int, repeat);
    QFETCH(QString, message);
    if (setup == QLatin1String("file")) {
        QFile f(QStringLiteral("mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (!setup.isEmpty()) {
        QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    }
    if (setup != QLatin1String("empty") && setup != QLatin1String("file") && !setup.isEmpty())
        copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));
    if (setup == QLatin1String("sub"))
        QVERIFY(QDir().mkpath(QStringLiteral("mp3/00001sub")));
    if (setup == QLatin1String("huge")) {
        QFile f(QStringLiteral("mp3/00001huge.mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(kMaxAudioFileBytes + 1));
    }
    if (setup == QLatin1String("text") || setup == QLatin1String("zero")) {
        QFile f(setup == QLatin1String("text") ? QStringLiteral("mp3/00001notes.mp3")
                                               : QStringLiteral("mp3/00001empty.mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (setup == QLatin1String("text"))
            f.write(QByteArray("apple: a round fruit\n").repeated(200));
    }
    const QStringList before = QDir(QStringLiteral("mp3")).entryList(QDir::AllEntries);

    const CompileOutcome outcome = output_mp3(QStringLiteral("./mp3"), pause, repeat);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QVERIFY(outcome.file_name.isEmpty());
    // Nothing written beside the folder, not even a temporary file.
    QStringList left = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeAll(QStringLiteral("mp3"));
    QCOMPARE(left, QStringList());
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::AllEntries), before);
}

// The output name is taken (here by folders of every name the next seconds
// can give): a clear message, and no temporary file left behind.
void TestCompilation::unwritable_output_leaves_nothing()
{
    copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList blockers;
    // The name carries the time to the second, so ten folders cover one second back to eight
    // ahead. The job has to choose its name within that span for the test to hold.
    for (int s = -1; s <= 8; ++s) {
        const QString name = QStringLiteral("合成单词") +
                             now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd-HH_mm_ss")) +
                             QStringLiteral(".mp3");
        // The inner folder keeps the blocking one from being empty, so a plain removal of an empty
        // directory cannot clear the way.
        QVERIFY(QDir().mkpath(name + QStringLiteral("/x")));
        blockers << name;
    }
    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 1, 1);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("无法保存“合成单词")),
             qPrintable(outcome.message));
    QStringList left = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeAll(QStringLiteral("mp3"));
    blockers.sort();
    QCOMPARE(left, blockers);
}

void TestCompilation::full_disk_gives_the_reason_data()
{
    QTest::addColumn<int>("room"); // bytes left free when the job starts
    QTest::addRow("no room") << 0;
    QTest::addRow("room for part of the file") << 20 * 1024;
}

// A disk that fills up: the system's reason in Chinese, and nothing left.
void TestCompilation::full_disk_gives_the_reason()
{
    QFETCH(int, room);
    const QString dir = small_fs::mounted_dir();
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(QStringLiteral("full_disk_gives_the_reason:") +
                                                         QString::fromUtf8(QTest::currentDataTag()),
                                                     &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    QVERIFY(QDir::setCurrent(dir));
    copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));
    copy_into_mp3(QStringLiteral("banana.mp3"), QStringLiteral("00001banana.mp3"));
    QVERIFY(small_fs::fill_up(dir));
    QFile filler(dir + QStringLiteral("/filler"));
    QVERIFY(filler.resize(filler.size() - room));
    const QStringList before =
        QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 3, 20);
    QVERIFY(!outcome.ok);
    QVERIFY2(
        outcome.message.contains(QStringLiteral("：磁盘空间不足（") + small_fs::no_space_text()),
        qPrintable(outcome.message));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void TestCompilation::ffmpeg_notes_logged_once_per_word_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addRow("clean words") << false;
    QTest::addRow("a damaged word") << true;
}

// A word heard three times is decoded three times; what FFmpeg says about
// it reaches example.log once, and a clean file says nothing at all.
void TestCompilation::ffmpeg_notes_logged_once_per_word()
{
    QFETCH(bool, damaged);
    copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));
    copy_into_mp3(QStringLiteral("banana.mp3"), QStringLiteral("00002banana.mp3"));
    if (damaged) {
        // Frames in the middle overwritten: FFmpeg skips them, saying so.
        QFile source(m_fixtures.filePath(QStringLiteral("apple.mp3")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        QVERIFY(bytes.size() > 1400);
        bytes.replace(1200, 100, QByteArray(100, '\x55'));
        QFile out(QStringLiteral("mp3/00001damaged.mp3"));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    const auto ffmpeg_lines = [](int repeat) {
        QFile::remove(QStringLiteral("example.log"));
        logging::setup_logging(QStringLiteral("example.log"));
        const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 0, repeat);
        logging::shutdown_logging();
        QFile::remove(outcome.file_name);
        QFile log(QStringLiteral("example.log"));
        if (!outcome.ok || !log.open(QIODevice::ReadOnly))
            return -1;
        return int(log.readAll().count(":DEBUG:ffmpeg: "));
    };
    const int once = ffmpeg_lines(1);
    const int thrice = ffmpeg_lines(3);
    QCOMPARE(thrice, once);
    if (damaged)
        QVERIFY2(once > 0, "the damaged frames are noted");
    else
        QCOMPARE(once, 0);
}

// Three hundred entries (several minutes of sound): every one is in the
// result, whose length is the sum of theirs.
void TestCompilation::hundreds_of_words()
{
    const int rate = 22050;
    const qint64 apple = decode(m_fixtures.filePath(QStringLiteral("apple.mp3")), rate, 1).size();
    const qint64 banana = decode(m_fixtures.filePath(QStringLiteral("banana.mp3")), rate, 1).size();
    qint64 expected = 0;
    for (int i = 0; i < 300; ++i) {
        const bool even = i % 2 == 0;
        copy_into_mp3(even ? QStringLiteral("apple.mp3") : QStringLiteral("banana.mp3"),
                      QStringLiteral("%1w%2.mp3").arg(i, 5, 10, QLatin1Char('0')).arg(i));
        expected += even ? apple : banana;
    }
    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 0, 1);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    const QJsonObject probed = probe(outcome.file_name);
    const double duration = probed.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    QVERIFY2(std::abs(duration - double(expected) / rate) < 0.1,
             qPrintable(
                 QStringLiteral("%1 s, expected %2 s").arg(duration).arg(double(expected) / rate)));
    const qint64 decoded = decode(outcome.file_name, rate, 1).size();
    QVERIFY2(std::abs(decoded - expected) < rate / 50,
             qPrintable(QStringLiteral("%1 samples, expected %2").arg(decoded).arg(expected)));
}

void TestCompilation::second_compilation_keeps_the_first()
{
    copy_into_mp3(QStringLiteral("apple.mp3"), QStringLiteral("00000apple.mp3"));
    const CompileOutcome first = output_mp3(QStringLiteral("mp3"), 1, 1);
    QVERIFY2(first.ok, qPrintable(first.message));
    const QByteArray first_hash = sha1(first.file_name);
    QTest::qWait(1100);
    const CompileOutcome second = output_mp3(QStringLiteral("mp3"), 3, 1);
    QVERIFY2(second.ok, qPrintable(second.message));
    QVERIFY(second.file_name != first.file_name);
    QCOMPARE(compiled_files().size(), 2);
    QCOMPARE(sha1(first.file_name), first_hash);
    const auto seconds = [](const QString &file) {
        return probe(file)
            .value(QStringLiteral("format"))
            .toObject()
            .value(QStringLiteral("duration"))
            .toString()
            .toDouble();
    };
    QVERIFY(std::abs(seconds(second.file_name) - seconds(first.file_name) - 2.0) < 0.05);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCompilation)
#include "tst_compilation.moc"
