// AudioDecoder and Mp3Encoder forward to the FFmpeg module (lexmora_ffmpeg),
// which is loaded from the program's own folder the first time audio is
// decoded or encoded. Programs that never touch audio never load FFmpeg.

#include "audio/ffmpeg_audio.h"

#include "audio/ffmpeg_module_api.h"
#include "common/module_loader.h"

using ffmpeg_module::EntryTable;

namespace ffmpeg_audio {
LEXMORA_LOADED_MODULE(ffmpeg_module, LEXMORA_FFMPEG_MODULE_FILE, "音频");
} // namespace ffmpeg_audio

// ---------------------------------------------------------------- decoder

struct AudioDecoder::Impl
{
    const EntryTable *api = nullptr;
    ffmpeg_module::Decoder *decoder = nullptr;
    bool quiet = false;

    ~Impl()
    {
        if (decoder)
            api->decoder_destroy(decoder);
    }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<Impl>())
{
}
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const QString &path, QString *error)
{
    if (d->decoder) {
        *error = QStringLiteral("解码器已经打开");
        return false;
    }
    d->api = ffmpeg_audio::loaded_module().table(error);
    if (!d->api)
        return false;
    d->decoder = d->api->decoder_create();
    d->api->decoder_set_quiet(d->decoder, d->quiet);
    return d->api->decoder_open(d->decoder, path, error);
}

AudioFormat AudioDecoder::format() const
{
    // All zeros until open has created the module's object.
    return d->decoder ? d->api->decoder_format(d->decoder) : AudioFormat{};
}

void AudioDecoder::set_quiet(bool quiet)
{
    d->quiet = quiet;
    if (d->decoder)
        d->api->decoder_set_quiet(d->decoder, quiet);
}

bool AudioDecoder::decode(const AudioFormat &target, int sample_format, const Sink &sink,
                          QString *error)
{
    if (!d->decoder) {
        *error = QStringLiteral("解码器没有打开");
        return false;
    }
    return d->api->decoder_decode(d->decoder, target, sample_format, sink, error);
}

// ---------------------------------------------------------------- encoder

struct Mp3Encoder::Impl
{
    // Same rule as in the decoder: the table is set before the object, which is freed through it.
    const EntryTable *api = nullptr;
    ffmpeg_module::Encoder *encoder = nullptr;

    ~Impl()
    {
        if (encoder)
            api->encoder_destroy(encoder);
    }
};

Mp3Encoder::Mp3Encoder() : d(std::make_unique<Impl>())
{
}
Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::open(QIODevice *out, const AudioFormat &wanted, QString *error)
{
    if (d->encoder) {
        *error = QStringLiteral("编码器已经打开");
        return false;
    }
    d->api = ffmpeg_audio::loaded_module().table(error);
    if (!d->api)
        return false;
    d->encoder = d->api->encoder_create();
    return d->api->encoder_open(d->encoder, out, wanted, error);
}

AudioFormat Mp3Encoder::format() const
{
    return d->encoder ? d->api->encoder_format(d->encoder) : AudioFormat{};
}

int Mp3Encoder::sample_format() const
{
    // The same value as FFmpeg's AV_SAMPLE_FMT_NONE, which the module returns while it has no
    // codec.
    return d->encoder ? d->api->encoder_sample_format(d->encoder) : -1;
}

bool Mp3Encoder::write(const uint8_t *const *planes, int samples, QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("编码器没有打开");
        return false;
    }
    return d->api->encoder_write(d->encoder, planes, samples, error);
}

bool Mp3Encoder::write_silence(qint64 samples, QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("编码器没有打开");
        return false;
    }
    return d->api->encoder_write_silence(d->encoder, samples, error);
}

bool Mp3Encoder::finish(QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("编码器没有打开");
        return false;
    }
    return d->api->encoder_finish(d->encoder, error);
}
