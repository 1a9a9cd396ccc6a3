#pragma once

#include "audio/voice_client.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The download job without a thread: the worker and lexmora-cli both call it.

struct DownloadCallbacks
{
    // A stored word: row, its index in decimal, the word, the status text.
    std::function<void(int row, const QString &index, const QString &word, const QString &status)>
        stored;
    // A message for the user.
    std::function<void(const QString &text)> message;
    // Asked between requests and while waiting: true stops the job quietly.
    std::function<bool()> cancelled;
};

// The word column of the workbook's first sheet, with row indices 0..n-1.
// Only text and empty cells are words: any other cell fails with a message
// naming its row.
bool read_file(const QString &path, QVector<int> *indices, QStringList *words, QString *error);

// Archives an existing `mp3` folder of the working directory under the
// timestamp suffix followed by "mp3", then creates a new, empty `mp3`. A
// failure says why, a working folder that cannot be written to included.
bool prepare_pronunciation_folder(QString *error);

// The pronunciation service's address for requests, or empty with the
// message for the user: no address set, one that cannot be used, or the
// network module that cannot be loaded. Nothing on disk is touched.
QString usable_voice_service(QString *refusal);

// How a run of requests ended.
struct RequestsOutcome
{
    int stored = 0;        // words stored, in order from the first
    bool complete = false; // every word stored
    // A request failed (the run was not stopped): its message has been
    // sent; `cause` starts the caller's summary ("单词“w”的请求返回状态N，"
    // for a refused request, empty when the message names the failure).
    bool failed = false;
    QString cause;
};

// The download job's request loop: words[i] as row indices[i], one request
// at a time through `client`, `sleep_time` seconds between two requests,
// each stored word given to `stored` with its position. The first word not
// stored ends the run: quietly when `cancelled` says stop, otherwise with
// the failure's message (or, for a refused request, the advice to wait
// longer between requests).
RequestsOutcome
request_pronunciations(VoiceClient &client, const QVector<int> &indices, const QStringList &words,
                       int sleep_time,
                       const std::function<void(int i, const VoiceReply &reply)> &stored,
                       const std::function<void(const QString &text)> &message,
                       const std::function<bool()> &cancelled);

// The whole job: read the word column, prepare the folder, request each word
// in row order with `sleep_time` seconds between requests, each request
// within `limits`, stop at the first word that is not stored. True when
// every word was stored.
bool run_download(const QString &workbook, int sleep_time, const DownloadCallbacks &callbacks,
                  const VoiceLimits &limits = {});
// The same with the other limits at their defaults.
bool run_download(const QString &workbook, int sleep_time, const DownloadCallbacks &callbacks,
                  int transfer_timeout_ms);
