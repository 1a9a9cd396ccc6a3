// The FFmpeg side of ffmpeg_audio, built as its own module (lexmora_ffmpeg)
// so that the programs start without loading FFmpeg and the ~130 libraries
// it pulls in; ffmpeg_audio.cpp loads it on first use.

#include "audio/ffmpeg_module_api.h"
#include "common/system_reason.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtDebug>
#include <algorithm>
#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg_module {
namespace {

constexpr int io_buffer_size = 64 * 1024;
// Samples per channel in the reusable block of silence; longer pauses repeat it.
constexpr int silence_chunk = 4096;

// Set while a file is opened (its probe's notes, such as "Estimating
// duration from bitrate", say nothing that matters) and while a decoder
// that was asked to be quiet works: a word heard three times is decoded
// three times and would say the same three times.
thread_local bool g_quiet = false;

class QuietScope
{
public:
    explicit QuietScope(bool quiet) : m_old(g_quiet) { g_quiet = quiet; }
    ~QuietScope() { g_quiet = m_old; }
    QuietScope(const QuietScope &) = delete;
    QuietScope &operator=(const QuietScope &) = delete;

private:
    bool m_old;
};

// FFmpeg's warnings and errors (a damaged frame and the like) go to the log
// file, not to the console of lexmora-cli; what matters reaches the user
// through our messages.
void log_ffmpeg(void *context, int level, const char *format, va_list args)
{
    if (g_quiet || level > AV_LOG_WARNING || level > av_log_get_level())
        return;
    char line[1024];
    int print_prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
    qDebug("ffmpeg: %s", QByteArray(line).trimmed().constData());
}

// The callback is global to the process, while both open functions come through here, possibly on
// different threads; call_once installs it a single time.
void route_ffmpeg_log()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(log_ffmpeg); });
}

// FFmpeg's reason in Chinese, its own words after it.
QString av_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    const QString words = QString::fromLocal8Bit(text);
    const char *reason = nullptr;
    switch (code) {
    case AVERROR_INVALIDDATA:
        reason = "数据无法识别，文件可能已损坏或不是音频";
        break;
    case AVERROR_EOF:
        reason = "文件提前结束";
        break;
    case AVERROR_DECODER_NOT_FOUND:
        reason = "没有能解码这种音频的解码器";
        break;
    case AVERROR_DEMUXER_NOT_FOUND:
        reason = "无法识别的文件格式";
        break;
    case AVERROR_ENCODER_NOT_FOUND:
        reason = "没有所需的编码器";
        break;
    case AVERROR_STREAM_NOT_FOUND:
        reason = "文件中没有音频";
        break;
    case AVERROR_PATCHWELCOME:
        reason = "FFmpeg 尚不支持这种文件";
        break;
    case AVERROR_BUG:
    case AVERROR_BUG2:
        reason = "FFmpeg 内部错误";
        break;
    default:
        // AVERROR(errno): the C runtime's number behind it.
        if (code < 0 && code > -4096)
            return system_reason::from_errno(AVUNERROR(code));
        return QStringLiteral("FFmpeg 错误（%1）").arg(words);
    }
    return QString::fromUtf8(reason) + QStringLiteral("（") + words + QStringLiteral("）");
}

QString out_of_memory()
{
    return QStringLiteral("内存不足");
}

int read_device(void *opaque, uint8_t *buffer, int size)
{
    const qint64 n = static_cast<QIODevice *>(opaque)->read(reinterpret_cast<char *>(buffer), size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_device(void *opaque, const uint8_t *buffer, int size)
#else
int write_device(void *opaque, uint8_t *buffer, int size)
#endif
{
    // A short write (a disk that fills up) is followed by one that fails, so
    // that the device holds the system's reason for the failure.
    auto *device = static_cast<QIODevice *>(opaque);
    const char *data = reinterpret_cast<const char *>(buffer);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device->write(data + done, size - done);
        if (n <= 0)
            return AVERROR(EIO);
        done += n;
    }
    return size;
}

int64_t seek_device(void *opaque, int64_t offset, int whence)
{
    auto *device = static_cast<QIODevice *>(opaque);
    if (whence & AVSEEK_SIZE)
        return device->size();
    qint64 position = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = device->pos() + offset;
        break;
    case SEEK_END:
        position = device->size() + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (position < 0 || !device->seek(position))
        return AVERROR(EIO);
    return position;
}

// Wraps a Qt device as FFmpeg I/O. The device is borrowed and must outlive the context; the
// context and its buffer are released with free_io. Null when either allocation fails, with
// nothing left allocated.
AVIOContext *make_io(QIODevice *device, bool writing)
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(io_buffer_size));
    if (!buffer)
        return nullptr;
    AVIOContext *io = avio_alloc_context(buffer, io_buffer_size, writing ? 1 : 0, device,
                                         writing ? nullptr : read_device,
                                         writing ? write_device : nullptr, seek_device);
    if (!io)
        av_free(buffer);
    else
        io->seekable = AVIO_SEEKABLE_NORMAL;
    return io;
}

void free_io(AVIOContext *&io)
{
    if (io) {
        // Freed through the context because FFmpeg may have replaced the buffer given at creation,
        // and avio_context_free leaves the buffer alone. Both pointers end up null, so a second
        // call does nothing.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

// Sample buffers for one planar block, freed on scope exit.
struct SampleBuffer
{
    // An array of one pointer per channel. All channels share one allocation that starts at
    // planes[0], which is why release frees just that pointer and then the array.
    uint8_t **planes = nullptr;
    int capacity = 0;
    int channels = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;

    ~SampleBuffer() { release(); }
    void release()
    {
        if (planes) {
            av_freep(&planes[0]);
            av_freep(&planes);
        }
        capacity = 0;
    }
    bool reserve(int samples, int channel_count, AVSampleFormat sample_format)
    {
        // A block that is large enough and of the same shape is reused. Otherwise it is replaced
        // and its old samples are lost, so callers must have passed them on first.
        if (planes && samples <= capacity && channel_count == channels && sample_format == format)
            return true;
        release();
        channels = channel_count;
        format = sample_format;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, channels, samples, format, 0) <
            0) {
            // Cleared so that release has nothing to free and the next reserve allocates again.
            planes = nullptr;
            return false;
        }
        capacity = samples;
        return true;
    }
};

} // namespace

// ---------------------------------------------------------------- decoder

struct Decoder
{
    QFile file;
    AVIOContext *io = nullptr;
    AVFormatContext *container = nullptr;
    AVCodecContext *codec = nullptr;
    int stream_index = -1;
    bool quiet = false;

    ~Decoder()
    {
        // The container goes before the I/O it reads through. With custom I/O, closing the
        // container does not free that context, so free_io has to.
        avcodec_free_context(&codec);
        avformat_close_input(&container);
        free_io(io);
    }
};

bool decoder_open(Decoder *d, const QString &path, QString *error)
{
    route_ffmpeg_log();
    const QuietScope quiet(true);
    // A pipe would block the open, a device never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("不是普通文件");
        return false;
    }
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::ReadOnly)) {
        *error = system_reason::chinese(d->file.errorString());
        return false;
    }
    d->io = make_io(&d->file, false);
    d->container = avformat_alloc_context();
    if (!d->io || !d->container) {
        *error = out_of_memory();
        return false;
    }
    d->container->pb = d->io;
    d->container->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only hints the probe; the bytes come through the device.
    int rc =
        avformat_open_input(&d->container, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        *error = av_error_text(rc);
        return false;
    }
    rc = avformat_find_stream_info(d->container, nullptr);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    const AVCodec *decoder = nullptr;
    d->stream_index = av_find_best_stream(d->container, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d->stream_index < 0 || !decoder) {
        *error = QStringLiteral("文件中没有音频");
        return false;
    }
    d->codec = avcodec_alloc_context3(decoder);
    if (!d->codec) {
        *error = out_of_memory();
        return false;
    }
    rc = avcodec_parameters_to_context(d->codec, d->container->streams[d->stream_index]->codecpar);
    if (rc >= 0)
        rc = avcodec_open2(d->codec, decoder, nullptr);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    if (d->codec->sample_rate <= 0 || d->codec->ch_layout.nb_channels <= 0 ||
        d->codec->sample_fmt == AV_SAMPLE_FMT_NONE) {
        *error = QStringLiteral("音频格式无法识别");
        return false;
    }
    return true;
}

// The format found at opening. Frames may differ from it later, so decoding looks at each frame
// instead of relying on this.
AudioFormat decoder_format(const Decoder *d)
{
    if (!d->codec)
        return {};
    return {d->codec->sample_rate, d->codec->ch_layout.nb_channels,
            av_get_bytes_per_sample(d->codec->sample_fmt)};
}

void decoder_set_quiet(Decoder *d, bool quiet)
{
    d->quiet = quiet;
}

bool decoder_decode(Decoder *d, const AudioFormat &target, int sample_format,
                    const AudioDecoder::Sink &sink, QString *error)
{
    const QuietScope quiet(d->quiet);
    const auto out_format = static_cast<AVSampleFormat>(sample_format);
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, target.channels);

    SwrContext *swr = nullptr;
    AVChannelLayout in_layout{};
    int in_rate = 0;
    int in_format = -1;
    SampleBuffer buffer;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    qint64 produced = 0;
    bool ok = packet && frame;
    if (!ok)
        *error = out_of_memory();

    // Drains the resampler's delay into the sink: each piece keeps its whole length.
    auto flush_resampler = [&]() {
        while (ok && swr) {
            const int room = std::max(swr_get_out_samples(swr, 0), 0) + 32;
            if (!buffer.reserve(room, target.channels, out_format)) {
                *error = out_of_memory();
                return false;
            }
            const int n = swr_convert(swr, buffer.planes, room, nullptr, 0);
            if (n < 0) {
                *error = av_error_text(n);
                return false;
            }
            if (n == 0)
                break;
            produced += n;
            if (!sink(buffer.planes, n, error))
                return false;
        }
        return true;
    };

    auto take_frame = [&]() -> bool {
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
            *error = out_of_memory();
            return false;
        }
        const bool changed = !swr || frame->sample_rate != in_rate || frame->format != in_format ||
                             av_channel_layout_compare(&layout, &in_layout) != 0;
        if (changed) {
            // A stream may change its format midway: finish the old
            // conversion and start a new one.
            if (!flush_resampler()) {
                av_channel_layout_uninit(&layout);
                return false;
            }
            swr_free(&swr);
            av_channel_layout_uninit(&in_layout);
            in_layout = layout;
            in_rate = frame->sample_rate;
            in_format = frame->format;
            int rc =
                swr_alloc_set_opts2(&swr, &out_layout, out_format, target.sample_rate, &in_layout,
                                    static_cast<AVSampleFormat>(in_format), in_rate, 0, nullptr);
            if (rc >= 0 && in_layout.nb_channels == 1 && target.channels == 2) {
                // Mono goes to both sides at full level, not the -3 dB centre mix.
                const double matrix[2] = {1.0, 1.0};
                rc = swr_set_matrix(swr, matrix, 1);
            }
            if (rc >= 0)
                rc = swr_init(swr);
            if (rc < 0) {
                *error = av_error_text(rc);
                return false;
            }
        } else {
            av_channel_layout_uninit(&layout);
        }
        const int room = swr_get_out_samples(swr, frame->nb_samples) + 32;
        if (!buffer.reserve(room, target.channels, out_format)) {
            *error = out_of_memory();
            return false;
        }
        const int n =
            swr_convert(swr, buffer.planes, room,
                        const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (n < 0) {
            *error = av_error_text(n);
            return false;
        }
        produced += n;
        return n == 0 || sink(buffer.planes, n, error);
    };

    auto receive_frames = [&]() -> bool {
        for (;;) {
            const int rc = avcodec_receive_frame(d->codec, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                *error = av_error_text(rc);
                return false;
            }
            const bool taken = take_frame();
            av_frame_unref(frame);
            if (!taken)
                return false;
        }
    };

    while (ok) {
        const int rc = av_read_frame(d->container, packet);
        if (rc < 0)
            break; // end of file, or a damaged tail: keep what was decoded
        if (packet->stream_index == d->stream_index) {
            const int sent = avcodec_send_packet(d->codec, packet);
            // A damaged frame is skipped, as players do.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                *error = av_error_text(sent);
                ok = false;
            }
            ok = ok && receive_frames();
        }
        av_packet_unref(packet);
    }
    if (ok) {
        avcodec_send_packet(d->codec, nullptr);
        ok = receive_frames() && flush_resampler();
    }
    if (ok && produced == 0) {
        *error = QStringLiteral("没有解码出任何声音");
        ok = false;
    }
    swr_free(&swr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
}

// ---------------------------------------------------------------- encoder

struct Encoder
{
    // Wraps the caller's device, which the encoder does not own.
    AVIOContext *io = nullptr;
    AVFormatContext *container = nullptr;
    AVCodecContext *codec = nullptr;
    // Evens out block sizes: callers write any number of samples, while the codec takes frames of
    // a fixed size.
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SampleBuffer silence;
    // Time of the next frame counted in samples, matching the codec time base of 1/rate.
    int64_t next_pts = 0;
    bool header_written = false;
    // Whether the codec accepts a final frame shorter than the others; if not, encoder_finish pads
    // it.
    bool small_last_frame = false;

    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        avcodec_free_context(&codec);
        // Does not free custom I/O, so the I/O context is released separately and after its user.
        avformat_free_context(container);
        free_io(io);
    }

    // Moves finished packets from the codec to the file. One frame in can yield no packet or
    // several, so it loops until the codec has no more.
    bool drain_packets(QString *error)
    {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                *error = av_error_text(rc);
                return false;
            }
            // The codec counts in samples, but the muxer may have chosen another time base for the
            // stream when the header was written.
            av_packet_rescale_ts(packet, codec->time_base, container->streams[0]->time_base);
            packet->stream_index = 0;
            // Takes over the packet's data and leaves the packet blank, so it can be reused
            // without an unref.
            rc = av_interleaved_write_frame(container, packet);
            if (rc < 0) {
                *error = av_error_text(rc);
                return false;
            }
        }
    }

    bool encode_from_fifo(int samples, QString *error)
    {
        int rc = av_frame_make_writable(frame);
        if (rc < 0) {
            *error = av_error_text(rc);
            return false;
        }
        frame->nb_samples = samples;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), samples) != samples) {
            *error = QStringLiteral("音频缓冲区读取失败");
            return false;
        }
        frame->pts = next_pts;
        next_pts += samples;
        rc = avcodec_send_frame(codec, frame);
        if (rc < 0) {
            *error = av_error_text(rc);
            return false;
        }
        return drain_packets(error);
    }

    bool encode_full_frames(QString *error)
    {
        // Afterwards less than one frame is left in the queue, which encoder_finish relies on.
        // With frames of 1152, 3000 queued samples give two frames and leave 696.
        while (av_audio_fifo_size(fifo) >= codec->frame_size) {
            if (!encode_from_fifo(codec->frame_size, error))
                return false;
        }
        return true;
    }
};

bool encoder_open(Encoder *d, QIODevice *out, const AudioFormat &wanted, QString *error)
{
    route_ffmpeg_log();
    const AVCodec *encoder = avcodec_find_encoder_by_name("libmp3lame");
    if (!encoder) {
        *error = QStringLiteral("FFmpeg 中没有 libmp3lame MP3 编码器");
        return false;
    }
    d->codec = avcodec_alloc_context3(encoder);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->codec || !d->frame || !d->packet) {
        *error = out_of_memory();
        return false;
    }

    int rate = 0;
    int highest = 0;
    for (const int *r = encoder->supported_samplerates; r && *r; ++r) {
        highest = std::max(highest, *r);
        if (*r >= wanted.sample_rate && (rate == 0 || *r < rate))
            rate = *r;
    }
    if (rate == 0)
        rate = highest > 0 ? highest : wanted.sample_rate;

    AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
    const AVSampleFormat preferred =
        wanted.sample_width <= 2 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat *f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == preferred || sample_format == AV_SAMPLE_FMT_NONE)
            sample_format = *f;
    }

    d->codec->sample_rate = rate;
    av_channel_layout_default(&d->codec->ch_layout, std::clamp(wanted.channels, 1, 2));
    d->codec->sample_fmt = sample_format;
    d->codec->bit_rate = d->codec->ch_layout.nb_channels == 1 ? 96000 : 160000;
    d->codec->time_base = AVRational{1, rate};

    int rc = avformat_alloc_output_context2(&d->container, nullptr, "mp3", nullptr);
    if (rc < 0 || !d->container) {
        *error = av_error_text(rc);
        return false;
    }
    if (d->container->oformat->flags & AVFMT_GLOBALHEADER)
        d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(d->codec, encoder, nullptr);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    d->small_last_frame = encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;

    AVStream *stream = avformat_new_stream(d->container, nullptr);
    if (!stream) {
        *error = out_of_memory();
        return false;
    }
    stream->time_base = d->codec->time_base;
    rc = avcodec_parameters_from_context(stream->codecpar, d->codec);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    d->io = make_io(out, true);
    if (!d->io) {
        *error = out_of_memory();
        return false;
    }
    d->container->pb = d->io;
    d->container->flags |= AVFMT_FLAG_CUSTOM_IO;

    d->frame->format = sample_format;
    d->frame->sample_rate = rate;
    d->frame->nb_samples = d->codec->frame_size;
    av_channel_layout_copy(&d->frame->ch_layout, &d->codec->ch_layout);
    rc = av_frame_get_buffer(d->frame, 0);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    d->fifo = av_audio_fifo_alloc(sample_format, d->codec->ch_layout.nb_channels,
                                  d->codec->frame_size * 2);
    if (!d->fifo) {
        *error = out_of_memory();
        return false;
    }
    rc = avformat_write_header(d->container, nullptr);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    d->header_written = true;
    return true;
}

AudioFormat encoder_format(const Encoder *d)
{
    if (!d->codec)
        return {};
    return {d->codec->sample_rate, d->codec->ch_layout.nb_channels,
            av_get_bytes_per_sample(d->codec->sample_fmt)};
}

int encoder_sample_format(const Encoder *d)
{
    if (!d->codec)
        return AV_SAMPLE_FMT_NONE;
    return d->codec->sample_fmt;
}

bool encoder_write(Encoder *d, const uint8_t *const *planes, int samples, QString *error)
{
    if (av_audio_fifo_write(d->fifo,
                            const_cast<void **>(reinterpret_cast<const void *const *>(planes)),
                            samples) < samples) {
        *error = out_of_memory();
        return false;
    }
    return d->encode_full_frames(error);
}

bool encoder_write_silence(Encoder *d, qint64 samples, QString *error)
{
    const int channels = d->codec->ch_layout.nb_channels;
    if (!d->silence.planes) {
        if (!d->silence.reserve(silence_chunk, channels, d->codec->sample_fmt)) {
            *error = out_of_memory();
            return false;
        }
        av_samples_set_silence(d->silence.planes, 0, silence_chunk, channels, d->codec->sample_fmt);
    }
    while (samples > 0) {
        const int n = int(std::min<qint64>(samples, silence_chunk));
        if (!encoder_write(d, d->silence.planes, n, error))
            return false;
        samples -= n;
    }
    return true;
}

bool encoder_finish(Encoder *d, QString *error)
{
    const int left = av_audio_fifo_size(d->fifo);
    if (left > 0) {
        // The queue holds less than one frame here. With frames of 1152 and 696 left, 456 silent
        // samples complete the frame, and encoder_write then encodes it at once.
        if (!d->small_last_frame) {
            // Pad the last frame: the encoder takes whole frames only.
            if (!encoder_write_silence(d, d->codec->frame_size - left, error))
                return false;
        } else if (!d->encode_from_fifo(left, error)) {
            return false;
        }
    }
    // A null frame ends the input, so the codec releases the packets it was delaying. They must be
    // written before the trailer.
    int rc = avcodec_send_frame(d->codec, nullptr);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    if (!d->drain_packets(error))
        return false;
    rc = av_write_trailer(d->container);
    if (rc < 0) {
        *error = av_error_text(rc);
        return false;
    }
    avio_flush(d->io);
    // Writes are buffered, so a device failure may show only after the flush; the context keeps
    // that error, and checking it stops a broken file from being reported as finished.
    if (d->io->error < 0) {
        *error = av_error_text(d->io->error);
        return false;
    }
    return true;
}

template <typename T> T *create()
{
    return new T;
}

template <typename T> void destroy(T *object)
{
    delete object;
}

} // namespace ffmpeg_module

extern "C" Q_DECL_EXPORT const ffmpeg_module::EntryTable *lexmora_ffmpeg_entry_table()
{
    using namespace ffmpeg_module;
    static const EntryTable table = {
        entry_table_version,   int(sizeof(EntryTable)), create<Decoder>,       destroy<Decoder>,
        decoder_open,          decoder_format,          decoder_set_quiet,     decoder_decode,
        create<Encoder>,       destroy<Encoder>,        encoder_open,          encoder_format,
        encoder_sample_format, encoder_write,           encoder_write_silence, encoder_finish,
    };
    return &table;
}
