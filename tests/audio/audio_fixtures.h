#pragma once

// Fixtures for the audio tests, all made and read by programs we did not
// write: espeak-ng and lame (spoken words), ffmpeg (tones, decoding to raw
// samples), ffprobe (formats), python3-xlwt / openpyxl (word sheets), and a
// python3 stand-in for the pronunciation service on 127.0.0.1.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>
#include <cmath>

namespace fixtures {

inline bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        qWarning("%s did not run to its end: %s", qPrintable(program), qPrintable(p.errorString()));
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A spoken word: espeak-ng to WAV, lame to MP3 (extra lame options, such as
// a resampling, may be given).
inline bool make_word_mp3(const QString &word, const QString &path,
                          const QStringList &lame_options = {})
{
    const QString wav = path + QStringLiteral(".wav");
    const bool ok = run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, word}) &&
                    run(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} +
                                                    lame_options + QStringList{wav, path});
    QFile::remove(wav);
    return ok;
}

// A sine tone made by ffmpeg and encoded by lame (libmp3lame).
inline bool make_tone_mp3(int frequency, int rate, int channels, double seconds,
                          const QString &path)
{
    return run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                    .arg(frequency)
                    .arg(rate)
                    .arg(seconds),
                QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"),
                QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                path});
}

// ffprobe's view of a file: {"streams": [...], "format": {...}}.
inline QJsonObject probe(const QString &path)
{
    QByteArray out;
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
              QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path},
             &out))
        return {};
    return QJsonDocument::fromJson(out).object();
}

inline QJsonObject audio_stream(const QJsonObject &probed)
{
    return probed.value(QStringLiteral("streams")).toArray().at(0).toObject();
}

// Decoded by ffmpeg: interleaved float samples at the given rate and channel count.
inline QVector<float> decode(const QString &path, int rate, int channels)
{
    QByteArray out;
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
              QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ac"),
              QString::number(channels), QStringLiteral("-ar"), QString::number(rate),
              QStringLiteral("-")},
             &out))
        return {};
    QVector<float> samples(out.size() / int(sizeof(float)));
    memcpy(samples.data(), out.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

// Root mean square and peak of channel `channel` over frames [from, to).
struct Level
{
    double rms = 0;
    double peak = 0;
};
inline Level level(const QVector<float> &pcm, int channels, int channel, qint64 from, qint64 to)
{
    Level l;
    const qint64 frames = pcm.size() / channels;
    from = qBound<qint64>(0, from, frames);
    to = qBound<qint64>(from, to, frames);
    double sum = 0;
    for (qint64 i = from; i < to; ++i) {
        const double v = pcm[int(i * channels + channel)];
        sum += v * v;
        l.peak = std::max(l.peak, std::abs(v));
    }
    l.rms = to > from ? std::sqrt(sum / double(to - from)) : 0;
    return l;
}

// Frequency of a tone from its upward zero crossings over frames [from, to).
inline double tone_frequency(const QVector<float> &pcm, int channels, int rate, qint64 from,
                             qint64 to)
{
    int crossings = 0;
    for (qint64 i = from + 1; i < to && i * channels < pcm.size(); ++i)
        if (pcm[int((i - 1) * channels)] < 0 && pcm[int(i * channels)] >= 0)
            ++crossings;
    return crossings * double(rate) / double(to - from);
}

// A one-sheet workbook written by python3-xlwt (.xls) or openpyxl (.xlsx);
// `rows` is a Python literal such as [["单词"], ["apple"], [3.5]].
inline bool write_sheet(const QString &path, const QString &rows)
{
    const QString script = path.endsWith(QLatin1String(".xlsx"))
                               ? QStringLiteral("import openpyxl,sys\n"
                                                "wb=openpyxl.Workbook(); ws=wb.active\n"
                                                "for r,row in enumerate(%1):\n"
                                                "  for c,v in enumerate(row):\n"
                                                "    if v is not None: ws.cell(r+1,c+1,v)\n"
                                                "wb.save(sys.argv[1])\n")
                               : QStringLiteral("import xlwt,sys\n"
                                                "wb=xlwt.Workbook(); ws=wb.add_sheet('S')\n"
                                                "for r,row in enumerate(%1):\n"
                                                "  for c,v in enumerate(row):\n"
                                                "    if v is not None: ws.write(r,c,v)\n"
                                                "wb.save(sys.argv[1])\n");
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script.arg(rows), path});
}

// The stand-in pronunciation service. Voices are looked up by the hex of
// the word's UTF-8 bytes; default.mp3 answers every other word.
class VoiceServer
{
public:
    explicit VoiceServer(const QString &plan_json = QString())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("voices"));
        QStringList args = {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/audio/voice_server.py"),
                            QStringLiteral("--voices"), voices(), QStringLiteral("--log"),
                            log_path()};
        if (!plan_json.isEmpty()) {
            QFile plan(m_dir.filePath(QStringLiteral("plan.json")));
            if (plan.open(QIODevice::WriteOnly))
                plan.write(plan_json.toUtf8());
            args << QStringLiteral("--plan") << plan.fileName();
        }
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (m_process.waitForStarted() && m_process.waitForReadyRead(20000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~VoiceServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    VoiceServer(const VoiceServer &) = delete;
    VoiceServer &operator=(const VoiceServer &) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString voices() const { return m_dir.filePath(QStringLiteral("voices")); }
    QString voice_path(const QString &word) const
    {
        return voices() + QLatin1Char('/') + QString::fromLatin1(word.toUtf8().toHex()) +
               QStringLiteral(".mp3");
    }
    QString default_voice() const { return voices() + QStringLiteral("/default.mp3"); }

    // The requests the service has seen so far, in arrival order.
    QVector<QJsonObject> requests() const
    {
        QVector<QJsonObject> list;
        QFile log(log_path());
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }

private:
    QString log_path() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace fixtures
