// AudioDecoder and Mp3Encoder forward to the FFmpeg module (lexmora_ffmpeg),
// which is loaded from the program's own folder the first time audio is
// decoded or encoded. Programs that never touch audio never load FFmpeg.

#include "audio/ffmpeg_audio.h"
#include "audio/ffmpeg_module_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

using ffmpeg_module::EntryTable;

struct ModuleState
{
    std::mutex mutex;
    const EntryTable *table = nullptr; // from the program's folder, once loaded
    QString test_folder;
};

ModuleState &module_state()
{
    static ModuleState state;
    return state;
}

// The folder of the running program: where the module is installed beside it.
QString program_folder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (n == 0 || n >= path.size())
        return {};
    return QFileInfo(QString::fromWCharArray(path.data(), int(n))).absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
#endif
}

QString cannot_load(const QString &reason)
{
    return QStringLiteral("无法加载音频模块“%1”：%2")
        .arg(ffmpeg_audio::module_file_name(), reason);
}

// Loads the module from `folder` (an absolute path, so the library search
// path is never consulted). The library stays loaded for the process's life.
const EntryTable *load_from(const QString &folder, QString *error)
{
    if (folder.isEmpty()) {
        *error = cannot_load(QStringLiteral("the program's folder is unknown"));
        return nullptr;
    }
    QLibrary library(QDir(folder).absoluteFilePath(ffmpeg_audio::module_file_name()));
    if (!library.load()) {
        *error = cannot_load(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<ffmpeg_module::EntryFunction>(
        library.resolve(ffmpeg_module::entry_symbol));
    const EntryTable *table = entry ? entry() : nullptr;
    if (!table) {
        *error = cannot_load(QStringLiteral("%1 has no entry table %2")
                                 .arg(library.fileName(), QLatin1String(ffmpeg_module::entry_symbol)));
        library.unload();
        return nullptr;
    }
    if (table->version != ffmpeg_module::entry_table_version ||
        table->size != int(sizeof(EntryTable))) {
        *error = cannot_load(QStringLiteral("%1 is from another build (version %2, expected %3)")
                                 .arg(library.fileName())
                                 .arg(table->version)
                                 .arg(ffmpeg_module::entry_table_version));
        library.unload();
        return nullptr;
    }
    return table;
}

const EntryTable *entry_table(QString *error)
{
    ModuleState &state = module_state();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.test_folder.isNull())
        return load_from(state.test_folder, error);
    if (!state.table)
        state.table = load_from(program_folder(), error);
    return state.table;
}

} // namespace

namespace ffmpeg_audio {

QString module_file_name()
{
    return QStringLiteral(LEXMORA_FFMPEG_MODULE_FILE);
}

bool load_module(QString *error)
{
    return entry_table(error) != nullptr;
}

void set_module_folder_for_tests(const QString &folder)
{
    ModuleState &state = module_state();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.test_folder = folder;
}

} // namespace ffmpeg_audio

// ---------------------------------------------------------------- decoder

struct AudioDecoder::Impl
{
    const EntryTable *api = nullptr;
    ffmpeg_module::Decoder *decoder = nullptr;

    ~Impl()
    {
        if (decoder)
            api->decoder_destroy(decoder);
    }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<Impl>()) {}
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const QString &path, QString *error)
{
    if (d->decoder) {
        *error = QStringLiteral("the decoder is already open");
        return false;
    }
    d->api = entry_table(error);
    if (!d->api)
        return false;
    d->decoder = d->api->decoder_create();
    return d->api->decoder_open(d->decoder, path, error);
}

AudioFormat AudioDecoder::format() const
{
    return d->decoder ? d->api->decoder_format(d->decoder) : AudioFormat{};
}

bool AudioDecoder::decode(const AudioFormat &target, int sample_format, const Sink &sink,
                          QString *error)
{
    if (!d->decoder) {
        *error = QStringLiteral("the decoder is not open");
        return false;
    }
    return d->api->decoder_decode(d->decoder, target, sample_format, sink, error);
}

// ---------------------------------------------------------------- encoder

struct Mp3Encoder::Impl
{
    const EntryTable *api = nullptr;
    ffmpeg_module::Encoder *encoder = nullptr;

    ~Impl()
    {
        if (encoder)
            api->encoder_destroy(encoder);
    }
};

Mp3Encoder::Mp3Encoder() : d(std::make_unique<Impl>()) {}
Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::open(QIODevice *out, const AudioFormat &wanted, QString *error)
{
    if (d->encoder) {
        *error = QStringLiteral("the encoder is already open");
        return false;
    }
    d->api = entry_table(error);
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
    return d->encoder ? d->api->encoder_sample_format(d->encoder) : -1;
}

bool Mp3Encoder::write(const uint8_t *const *planes, int samples, QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("the encoder is not open");
        return false;
    }
    return d->api->encoder_write(d->encoder, planes, samples, error);
}

bool Mp3Encoder::write_silence(qint64 samples, QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("the encoder is not open");
        return false;
    }
    return d->api->encoder_write_silence(d->encoder, samples, error);
}

bool Mp3Encoder::finish(QString *error)
{
    if (!d->encoder) {
        *error = QStringLiteral("the encoder is not open");
        return false;
    }
    return d->api->encoder_finish(d->encoder, error);
}
