#pragma once

// The entry table between ffmpeg_audio (linked into the programs) and the
// FFmpeg module (lexmora_ffmpeg, loaded on first use). Only the one C-linkage
// function below is exported from the module; everything else goes through
// the table. Both sides are built together from this header against the
// same Qt, so Qt and standard types may cross; the version and size fields
// catch a module left over from another build.

#include "audio/ffmpeg_audio.h"

class QIODevice;

namespace ffmpeg_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 2;

struct Decoder;
struct Encoder;

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    Decoder *(*decoder_create)();
    void (*decoder_destroy)(Decoder *decoder);
    bool (*decoder_open)(Decoder *decoder, const QString &path, QString *error);
    AudioFormat (*decoder_format)(const Decoder *decoder);
    void (*decoder_set_quiet)(Decoder *decoder, bool quiet);
    bool (*decoder_decode)(Decoder *decoder, const AudioFormat &target, int sample_format,
                           const AudioDecoder::Sink &sink, QString *error);

    Encoder *(*encoder_create)();
    void (*encoder_destroy)(Encoder *encoder);
    bool (*encoder_open)(Encoder *encoder, QIODevice *out, const AudioFormat &wanted,
                         QString *error);
    AudioFormat (*encoder_format)(const Encoder *encoder);
    int (*encoder_sample_format)(const Encoder *encoder);
    bool (*encoder_write)(Encoder *encoder, const uint8_t *const *planes, int samples,
                          QString *error);
    bool (*encoder_write_silence)(Encoder *encoder, qint64 samples, QString *error);
    bool (*encoder_finish)(Encoder *encoder, QString *error);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_ffmpeg_entry_table";
using EntryFunction = const EntryTable *(*)();

} // namespace ffmpeg_module
