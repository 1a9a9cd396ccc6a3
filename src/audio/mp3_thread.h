#pragma once

#include <QString>
#include <QThread>

// The audio tab's worker: the download job (thread_id 1) and the compilation
// job (thread_id 2). It gets every input at construction, touches no widget
// and reports only through its two signals. Destroying it waits for its run.
class MP3Thread : public QThread
{
    Q_OBJECT

public:
    // The three texts are parsed as whole numbers (a text that is not one
    // gives 0; callers check the fields with check_audio_fields first).
    MP3Thread(const QString &file_path, int thread_id, const QString &sleep_time,
              const QString &pl_interval, const QString &repeat_time, QObject *parent = nullptr);
    ~MP3Thread() override;

    const QString file_path;
    const int thread_id;
    int sleep_time = 0;
    int pl_interval = 0;
    int repeat_time = 0;
    // How long a request may go without data; the tests shorten it.
    int request_timeout_ms = 30000;

signals:
    void MP3_words_signal(int row, const QString &index, const QString &word,
                          const QString &status);
    void MP3_show_message_signal(const QString &text);

protected:
    void run() override;
};
