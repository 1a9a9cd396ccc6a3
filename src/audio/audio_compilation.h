#pragma once

#include <QString>
#include <functional>

// An entry of the pronunciation folder larger than this is no word's
// pronunciation (those are a few kilobytes) and is refused before it is read.
inline constexpr qint64 kMaxAudioFileBytes = qint64(256) * 1024 * 1024;

// What a compilation gives back: the saved file's name (in the working
// directory) and the message for the user, success or not.
struct CompileOutcome
{
    bool ok = false;
    QString file_name;
    QString message;
};

// The compilation job: every entry of `folder` in ascending file-name order,
// each heard `repeat_time` times and each hearing followed by `pl_interval`
// seconds of silence, encoded into "合成单词<timestamp>.mp3" in the working
// directory. A first pass reads every entry's format (so a folder that cannot
// be compiled is reported before anything is written); the second decodes one
// entry at a time straight into the encoder, so memory does not grow with
// the number of words. The file is written aside and renamed into place:
// a failed or cancelled job leaves no file. `cancelled` is asked between
// pieces. Only regular files are read: a pipe, a device, a sub-folder or a
// file over kMaxAudioFileBytes fails the job with a message, as does running
// out of memory.
CompileOutcome output_mp3(const QString &folder, int pl_interval, int repeat_time,
                          const std::function<bool()> &cancelled = {});
