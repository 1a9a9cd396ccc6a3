#include "audio/mp3_thread.h"

#include "audio/audio_compilation.h"
#include "audio/audio_fields.h"
#include "audio/pronunciation_download.h"

namespace {

int whole_number_or_zero(const QString &text)
{
    int value = 0;
    return parse_whole_number(text, &value) ? value : 0;
}

} // namespace

MP3Thread::MP3Thread(const QString &file_path, int thread_id, const QString &sleep_time,
                     const QString &pl_interval, const QString &repeat_time, QObject *parent)
    : QThread(parent), file_path(file_path), thread_id(thread_id),
      sleep_time(whole_number_or_zero(sleep_time)), pl_interval(whole_number_or_zero(pl_interval)),
      repeat_time(whole_number_or_zero(repeat_time))
{
}

MP3Thread::~MP3Thread()
{
    // Blocks until run() returns, because run() uses this object's fields. It requests no
    // interruption, so an owner wanting a quick end must call requestInterruption() first.
    wait();
}

void MP3Thread::run()
{
    const auto cancelled = [this] { return isInterruptionRequested(); };
    if (thread_id == 1) {
        DownloadCallbacks callbacks;
        callbacks.stored = [this](int row, const QString &index, const QString &word,
                                  const QString &status) {
            emit MP3_words_signal(row, index, word, status);
        };
        callbacks.message = [this](const QString &text) { emit MP3_show_message_signal(text); };
        callbacks.cancelled = cancelled;
        run_download(file_path, sleep_time, callbacks, request_timeout_ms);
    } else if (thread_id == 2) {
        const CompileOutcome outcome =
            output_mp3(QStringLiteral("./mp3"), pl_interval, repeat_time, cancelled);
        if (!outcome.message.isEmpty())
            emit MP3_show_message_signal(outcome.message);
    }
}
