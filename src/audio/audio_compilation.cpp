#include "audio/audio_compilation.h"

#include "audio/ffmpeg_audio.h"
#include "common/system_reason.h"
#include "common/timestamp.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <new>

namespace {

// Leaves ok false and file_name empty. An empty message is how a cancelled job is told apart from
// a failed one.
CompileOutcome failed(const QString &message)
{
    CompileOutcome outcome;
    outcome.message = message;
    return outcome;
}

QString not_decodable(const QString &name, const QString &reason)
{
    return QStringLiteral("“%1”不是可以解码的mp3文件：%2。请移走后再合成。").arg(name, reason);
}

CompileOutcome compile(const QString &folder, int pl_interval, int repeat_time,
                       const std::function<bool()> &cancelled)
{
    if (repeat_time <= 0)
        return failed(QStringLiteral("单词重复次数须大于0，未生成音频文件。"));
    if (pl_interval < 0)
        return failed(QStringLiteral("单词播放间隔不能为负数，未生成音频文件。"));

    const QFileInfo folder_info(folder);
    if (!folder_info.isDir())
        return failed(QStringLiteral("没有找到mp3文件夹，请先下载单词mp3。"));
    const QDir dir(folder);
    QStringList names = dir.entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    // Plain name order: the five-digit index at the front of each name gives row order.
    std::sort(names.begin(), names.end());
    if (names.isEmpty())
        return failed(QStringLiteral("mp3文件夹中没有音频文件，请先下载单词mp3。"));

    // Without the FFmpeg module no entry can be read: say so, rather than
    // blaming the first file.
    QString module_error;
    if (!ffmpeg_audio::load_module(&module_error))
        return failed(module_error);

    // First pass: every entry must be decodable audio; the output takes the
    // highest sample rate, channel count and sample width among them.
    AudioFormat wanted;
    QStringList paths;
    for (const QString &name : qAsConst(names)) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isDir())
            return failed(QStringLiteral("mp3文件夹中的“%1”是文件夹，不是mp3文件，请移走后再合成。")
                              .arg(name));
        // A pipe would block the job, a link to a device never end.
        if (info.exists() && !info.isFile())
            return failed(
                QStringLiteral("mp3文件夹中的“%1”不是普通文件（管道或设备），请移走后再合成。")
                    .arg(name));
        if (info.size() > kMaxAudioFileBytes)
            return failed(
                QStringLiteral("mp3文件夹中的“%1”超过 %2 MB，不是单词的发音，请移走后再合成。")
                    .arg(name)
                    .arg(kMaxAudioFileBytes / (1024 * 1024)));
        AudioDecoder decoder;
        QString error;
        if (!decoder.open(path, &error))
            return failed(not_decodable(name, error));
        const AudioFormat f = decoder.format();
        wanted.sample_rate = std::max(wanted.sample_rate, f.sample_rate);
        wanted.channels = std::max(wanted.channels, f.channels);
        wanted.sample_width = std::max(wanted.sample_width, f.sample_width);
        paths << path;
        if (cancelled && cancelled())
            return failed(QString());
    }

    const QString file_name =
        QStringLiteral("合成单词") + timestamp_suffix() + QStringLiteral(".mp3");
    QSaveFile out(file_name);
    auto cannot_save = [&](const QString &reason) {
        return failed(QStringLiteral("无法保存“%1”：%2").arg(file_name, reason));
    };
    // Unbuffered: every write reaches the system and a failure (a full disk)
    // carries the system's reason at once; Qt's buffer would report a
    // failed flush as "Unknown error".
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannot_save(system_reason::chinese(out.errorString()));
    const auto write_failed = [&](const QString &error) {
        return cannot_save(out.error() != QFileDevice::NoError
                               ? system_reason::chinese(out.errorString())
                               : error);
    };

    Mp3Encoder encoder;
    QString error;
    if (!encoder.open(&out, wanted, &error))
        return write_failed(error);
    const AudioFormat target = encoder.format();
    const qint64 pause_samples = qint64(pl_interval) * target.sample_rate;
    const AudioDecoder::Sink sink = [&encoder](const uint8_t *const *planes, int samples,
                                               QString *sink_error) {
        return encoder.write(planes, samples, sink_error);
    };

    for (int i = 0; i < paths.size(); ++i) {
        for (int hearing = 0; hearing < repeat_time; ++hearing) {
            if (cancelled && cancelled())
                return failed(QString());
            // Each hearing decodes the entry afresh: nothing but the
            // current piece is ever held in memory.
            AudioDecoder decoder;
            // What FFmpeg notes about a file is logged at its first hearing only.
            decoder.set_quiet(hearing > 0);
            if (!decoder.open(paths[i], &error) ||
                !decoder.decode(target, encoder.sample_format(), sink, &error)) {
                if (out.error() != QFileDevice::NoError)
                    return write_failed(error);
                return failed(not_decodable(names[i], error));
            }
            if (!encoder.write_silence(pause_samples, &error))
                return write_failed(error);
        }
    }
    if (!encoder.finish(&error))
        return write_failed(error);
    if (!out.commit())
        return cannot_save(system_reason::chinese(out.errorString()));

    CompileOutcome outcome;
    outcome.ok = true;
    outcome.file_name = file_name;
    outcome.message = QStringLiteral("保存完成，请到软件目录查看合成的音频文件.");
    return outcome;
}

} // namespace

CompileOutcome output_mp3(const QString &folder, int pl_interval, int repeat_time,
                          const std::function<bool()> &cancelled)
{
    try {
        return compile(folder, pl_interval, repeat_time, cancelled);
    } catch (const std::bad_alloc &) {
        return failed(QStringLiteral("内存不足，未生成音频文件。"));
    }
}
