#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// The shape of a piece of audio: what pieces are brought to before they are
// joined. sample_width is in bytes (2 for 16-bit, 4 for 32-bit or float).
struct AudioFormat
{
    int sample_rate = 0;
    int channels = 0;
    int sample_width = 0;
};

// FFmpeg lives in a module of its own (lexmora_ffmpeg, beside the program)
// that is loaded the first time a file is decoded or encoded, so that the
// programs start without it. When it cannot be loaded, open() fails with
// the reason.
namespace ffmpeg_audio {

// The module's file name, e.g. "lexmora_ffmpeg.so".
QString module_file_name();

// Loads the module from the running program's folder if that has not
// happened yet. False, with a reason naming the module and the loader's
// error, when it cannot be loaded.
bool load_module(QString *error);

// Tests only: look for the module in `folder` instead, on every use, until
// called with an empty string.
void set_module_folder_for_tests(const QString &folder);

} // namespace ffmpeg_audio

// One audio file read through FFmpeg (libavformat, libavcodec,
// libswresample). The file is read through Qt, so names in any script open on
// every platform.
class AudioDecoder final
{
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Opens the file and reads its audio stream's format. False, with a
    // reason, when the file holds no audio that FFmpeg can decode.
    bool open(const QString &path, QString *error);
    AudioFormat format() const;

    // FFmpeg's warnings about this file are not logged while it is decoded
    // (a file decoded again says what it said the first time). Opening is
    // always quiet: its failure is the reason open() gives.
    void set_quiet(bool quiet);

    // Receives converted samples: one plane per channel, `samples` each.
    using Sink = std::function<bool(const uint8_t *const *planes, int samples, QString *error)>;

    // Decodes the whole stream, converted to `target` in the planar FFmpeg
    // sample format `sample_format`, handing the samples to `sink` as they
    // come. A mono piece joining stereo audio is heard at full level on both
    // sides. False when the sink fails or nothing could be decoded.
    bool decode(const AudioFormat &target, int sample_format, const Sink &sink, QString *error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An MP3 file written through FFmpeg's libmp3lame encoder into a seekable
// Qt device (the MP3 muxer goes back to fill in its header at the end).
class Mp3Encoder final
{
public:
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;

    // Opens the encoder for audio of (at least) `wanted`: the nearest sample
    // rate the encoder supports at or above it, at most two channels, 16-bit
    // when every piece is 16-bit or less and float otherwise.
    bool open(QIODevice *out, const AudioFormat &wanted, QString *error);
    AudioFormat format() const;
    // The planar FFmpeg sample format the encoder takes (see AudioDecoder::decode);
    // -1 before a successful open.
    int sample_format() const;

    bool write(const uint8_t *const *planes, int samples, QString *error);
    bool write_silence(qint64 samples, QString *error);
    // Encodes what is left and writes the trailer.
    bool finish(QString *error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
