#pragma once

#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <functional>

// Largest document read whole (a .pdf, and a .txt whose text is wanted or
// that is not UTF-8): the whole file is held in memory together with its
// text (twice its size and more), which must stay well inside what a 32-bit
// Qt string and the user's memory can take.
constexpr qint64 kMaxDocumentBytes = qint64(256) * 1024 * 1024;

// Largest UTF-8 .txt cut into tokens straight from its bytes, and the most
// that one count (or one side of a comparison, or one profile) takes in all
// that way: memory then grows with the distinct words only, and a text of n
// bytes has at most n / 2 tokens, so every count stays within an int.
constexpr qint64 kMaxStreamedTextBytes = qint64(4000) * 1024 * 1024;

// The reader a path goes to, by its file name's extension in any case
// ("LESSON.TXT" is a text file); None for every other name. EPUB books,
// subtitles and web pages are read by markup_documents.
enum class DocumentKind { None, Text, Word, Pdf, Epub, SubRip, WebVtt, Ass, Html };
DocumentKind document_kind(const QString &path);

// The text of one document, or why it was not read: not a .txt, .docx,
// .pdf, .epub, .srt, .vtt, .ass, .ssa, .html or .htm, missing, not a regular file (a FIFO or a
// device would block or never end), too large to hold (a .docx: its main part as inflated),
// unreadable (it cannot be opened, its reading fails part-way, its encoding is not recognised, it
// cannot be parsed), or a PDF while the PDF module cannot be loaded. A refused document has no
// text: a job must not go on as if it were empty. `read_failed` tells a reading that failed
// part-way (a disk or network share error) from the rest.
struct DocumentText
{
    QString text;
    QString refused; // a message for the user; empty unless refused
    bool read_failed = false;
};

DocumentText read_document(const QString &path);

// What read_document checks before it reads: the reason it would refuse
// `path` without reading a byte (its kind, that it exists and is a regular
// file, its size against `text_limit` for a .txt and kMaxDocumentBytes for a
// .pdf); empty when it would read it.
QString refusal_before_reading(const QString &path, qint64 text_limit = kMaxDocumentBytes);

// Why `paths`, read by one job, are too much together: the sizes of their
// .txt, .pdf, subtitle and web-page files add up past `limit` (a .docx or
// .epub counts by its text, limited as it is inflated). Empty when they
// are not.
QString refusal_of_total(const QStringList &paths, qint64 limit);

// The text of one document, the reader chosen by its extension. A document
// that cannot be read gives empty text.
QString read_file(const QString &path);

class Tokenizer;

// From this size on, feed_utf8_text_document reads a document in two parts
// at once. Each part costs about two thirds of the whole on one thread (the
// two threads share the caches), the merge and the second thread's start
// about a tenth more: from a few megabytes on the parts end sooner while a
// second core is free, and below that they save too little for the risk
// that it is not. Never below two slices.
constexpr qint64 kTwoPartDocumentBytes = qint64(4) * 1024 * 1024;

enum class FeedResult {
    Fed,      // all tokens fed (or the stop request said stop)
    NotTaken, // nothing fed: read the document the ordinary way
    Failed,   // a read failed or the file changed size: the tokens are incomplete
};

// Feeds the word tokens of a ".txt" document to `tokenizer` straight from
// its bytes when they are valid UTF-8 and not UTF-16 by their NULs
// (text_decoding::reads_as_utf8), which read_file then reads as UTF-8 too:
// the same tokens as read_file's text, without decoding the bytes into a
// text twice their size. Up to kMaxStreamedTextBytes when the tokenizer
// drops the order (memory then grows with the distinct words only), up to
// kMaxDocumentBytes when it keeps it. The bytes are read about 1 MB at a
// time with `stop` asked between two slices; once it says stop the rest is
// left unfed and the caller must not use the tokens. A document of more than
// one slice is read once, judged and cut as it comes into tokenizers of its
// own that join `tokenizer` only when the whole document proved to be UTF-8;
// from `two_parts_from` bytes on its second half is read on a second thread,
// which asks `stop` too (so it must be safe to call from any thread). A
// document of one slice is judged first and read again to be cut. Returns
// NotTaken, having fed nothing, for any other document, and for one that it
// may not take whole (too large, not a regular file, missing): that one goes
// through read_document, which reads it or gives the reason. Returns Failed,
// with a message for the user in `failure`, when a read fails or the file's
// length changes while it is read (for one slice: is not as long at the
// second reading as at the first): part of the tokens may be fed, and the
// caller must not use them. With `text`, the document's text as read_document
// gives it is appended there once the document is Fed (not after a stop),
// decoded from the same bytes in the same pass; the limit is then
// kMaxDocumentBytes, as for what is read whole.
FeedResult feed_utf8_text_document(const QString &path, Tokenizer &tokenizer,
                                   const StopFn &stop = StopFn(), QString *failure = nullptr,
                                   qint64 two_parts_from = kTwoPartDocumentBytes,
                                   QString *text = nullptr);

// Reads of ".txt" documents go through a hook that tests set to make a read
// fail at a chosen point, as a failing disk would, or to change the file in
// between. It is called before each read with the document's path, the
// reading it belongs to and the offset the read starts at; a non-empty
// result fails that read with this reason. A read that serves both the
// judging and the cutting (the single pass) asks for Check, then Tokens.
// It may be called from two threads at once. Unset in the programs; set it
// only while no reading runs.
enum class TextReading {
    Whole,  // read_document reads the whole file
    Check,  // feed_utf8_text_document: the bytes are judged
    Tokens, // feed_utf8_text_document: the bytes are cut into tokens
};
using TextReadHook =
    std::function<QString(const QString &path, TextReading reading, qint64 offset)>;
void set_text_read_hook(TextReadHook hook);
