#pragma once

#include "stats/stop_request.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The pronunciation files of a deck: found in a folder that the audio tab's
// download job filled, or fetched anew from the pronunciation service into a
// folder of the deck's own.
namespace pronunciations {

// The files of a pronunciation folder by the word in their names, as the
// download job names them: the row index of five digits or more, the word
// (characters no file name may hold as "_"), ".mp3".
class PronunciationFolder final
{
public:
    // Reads the file names of `folder`; a missing folder holds none.
    void load(const QString &folder);
    // The file of the first of `words` that has one, compared without
    // regard to case (the first in name order where a word has several);
    // empty when none has one.
    QString find(const QStringList &words) const;
    int size() const { return m_files.size(); }

private:
    QHash<QString, QString> m_files; // word part, case-folded -> path
};

// The name of a word's sound inside a package: the same for the same word
// in every package, whatever row index its file had.
QString media_name(const QString &word);

struct FetchCallbacks
{
    // After each request: requests done, requests in all.
    std::function<void(int done, int total)> progress;
    // A message for the user (a failure and how far the fetching got).
    std::function<void(const QString &text)> message;
    // Asked between requests and while waiting: true stops quietly.
    StopFn cancelled;
};

// Fetches `words` one request at a time through the download job's own
// checks and request loop (audio's usable_voice_service and
// request_pronunciations: the service address setting, `interval_s` seconds
// between requests, its User-Agent rule and time-out), into `folder`, which is
// made for them (and removed again when nothing was stored); file i is named
// as the download job names row i. `paths` gets one entry per word, empty
// where nothing was stored. The first failure stops the fetching with a
// message; returns whether every word was stored.
bool fetch(const QStringList &words, const QString &folder, int interval_s, int timeout_ms,
           const FetchCallbacks &callbacks, QStringList *paths);

} // namespace pronunciations
