#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QTextCodec;

// Re-encoding of the corpus folders' text files to UTF-8 with a byte-order
// mark, so that the example-sentence search, which reads UTF-8, sees their
// text undamaged.

// The name endings that make a file transcodable, lower case.
extern const QStringList convertfiletypes;

// True when the lower-cased `name` ends in one of `convertfiletypes`.
bool check_need_convert(const QString &name);

// Receives the console line of a missing folder.
using ConsoleSink = std::function<void(const QString &line)>;
// Receives a line for the corpus log pane: a file left as it was because
// it is too large, or because memory ran out on it.
using PaneSink = std::function<void(const QString &line)>;

// Largest file that is transcoded: the whole file is held in memory with
// its text, which must stay well inside what a Qt string and the user's
// memory can take.
constexpr qint64 kMaxTranscodeBytes = qint64(256) * 1024 * 1024;

// Walks `dir_path` top-down (a folder before its sub-folders, at any depth;
// links to folders are not followed, links to files only to files inside
// it, folders that cannot be listed are passed over) and transcodes every
// regular file that passes check_need_convert. A missing folder gives
// "[error] dir: <path> do not exit" on `console`, or on standard error when
// no sink is given. A file over kMaxTranscodeBytes, and one on which memory
// runs out, is left as it was with a line on `pane`, and the walk goes on.
void convert_dir(const QString &dir_path, const ConsoleSink &console = {},
                 const PaneSink &pane = {});

// Transcodes one file; any failure leaves it as it was.
void convert_encoding_to_utf_8(const QString &file_path);

// What transcode_file did with a file.
enum class TranscodeOutcome {
    NoEncoding,   // the detector found nothing (an empty file): left alone
    AlreadyUtf8,  // UTF-8 with or without the mark: left alone
    Rewritten,    // now UTF-8 with the mark
    Unreadable,   // could not be read: left alone
    UnknownCodec, // detected encoding has no decoder: left alone
    NotWritten,   // read-only, or the new content could not be put in place
    TooLarge,     // over the size limit: left alone, not read
};

// convert_encoding_to_utf_8 with its outcome. The encoding is judged as
// every reader of text files judges it (text_decoding::decide_charset):
// valid UTF-8 is UTF-8 and left byte for byte, ASCII gets the mark and
// keeps its bytes, UTF-16 without a mark is told by its NULs, and the
// detector decides the rest. The new content is written aside in the same
// folder and renamed over the file, which keeps its permissions; a file
// whose permissions forbid writing is not rewritten. Only a regular file is
// opened, and one over `max_bytes` is refused before it is read. Throws
// std::bad_alloc when memory runs out; the file then stays as it was.
TranscodeOutcome transcode_file(const QString &file_path, qint64 max_bytes = kMaxTranscodeBytes);

// The pane's line for a file that transcode_file left alone as TooLarge.
QString transcode_too_large_line(const QString &file_path, qint64 max_bytes = kMaxTranscodeBytes);

// Decodes `bytes` with `codec`, dropping every byte sequence that does not
// decode in it; line ends stay as they are. A byte-order mark at the start
// is not part of the result.
QString decode_dropping_invalid(const QByteArray &bytes, QTextCodec *codec);

// The corpus folders, in the order the transcoding handles them: the
// subtitle folder, then the article folder, relative to the working
// directory.
QStringList transcode_folders();

// The three lines that open the corpus pane when the transcoding starts, and
// the paragraph that ends it.
QStringList transcode_start_lines();
QString transcode_done_line();

// Both corpus folders in order, as the transcoding button and lexmora-cli
// run it. Memory that runs out while a folder is listed ends that folder
// with a line on `pane`; the next folder is still handled.
void transcode_corpus(const ConsoleSink &console = {}, const PaneSink &pane = {});
