#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <functional>
#include <vector>

// The example-sentence search as plain functions: reading the word file and
// the corpus, the match rule and the search loop. MovieThread and
// lexmora-cli both run it through run_example_search.
namespace search_word {

// A word of words.txt beside the lemma it is searched by.
struct WordPair
{
    QString word;
    QString lemma;
};

// One unit of the corpus (a subtitle line with its line end, or an article
// sentence) and the path of its file.
struct CorpusEntry
{
    QString text;
    QString path;
};

// One match: the word (not its lemma), the unit's text as read, the file's
// path and the lemma that matched.
struct ExampleRecord
{
    QString word;
    QString text;
    QString path;
    QString lemma;
};

using MessageFn = std::function<void(const QString &text)>;
using StopFn = std::function<bool()>;

inline constexpr int kSubtitleMode = 1;
inline constexpr int kArticleMode = 2;

// The whole corpus is held in memory (several bytes for each byte read), so
// a corpus file and the corpus folder as a whole are refused past these.
inline constexpr qint64 kMaxCorpusFileBytes = qint64(256) * 1024 * 1024;
inline constexpr qint64 kMaxCorpusBytes = qint64(1024) * 1024 * 1024;

QString subtitle_folder(); // "./电影字幕语料"
QString article_folder();  // "./英语文章语料"
QString word_file_path();  // "./words.txt"

// UTF-8 with every byte that is not part of a valid sequence dropped. A
// byte-order mark is kept as the character U+FEFF.
QString decode_utf8_dropping_invalid(const QByteArray &bytes);

// The limit field: an optional sign and decimal digits, with blanks and line
// ends around them. Values beyond the int range are clamped (any value of 0
// or below behaves the same, and no corpus holds 2^31 matches).
bool parse_limit(const QString &text, int *limit);

// The word tokens of the UTF-8 file `path`. Fails with a reason when the file
// is missing, not a regular file, larger than kMaxCorpusFileBytes,
// unreadable or not valid UTF-8.
bool read_raw_words(const QString &path, QStringList *words, QString *error);

// Each token beside its lemma, the lemma map read afresh from its file.
bool get_orinal_word_list(const QStringList &words, QVector<WordPair> *pairs, QString *error);

// Every entry of `folder` as folder + "/" + name, in the order the directory
// listing gives them, unfiltered. Fails when the folder does not exist.
bool list_files(const QString &folder, QStringList *paths, QString *error);

// Subtitle lines: each keeps its "\n"; "\r\n" and "\r" read as "\n".
QStringList split_subtitle_lines(const QString &text);
// Article sentences: pairs of blanks collapsed, line ends joined (a line end
// between two words is the blank between them; one beside a blank, or at
// the start or end, is dropped), cut at every "." and "?" (empty pieces kept).
QStringList split_article_sentences(const QString &text);

// The two readers over a file; they fail when the file is not a regular
// file, is larger than kMaxCorpusFileBytes or cannot be read.
bool read_ass_files(const QString &path, QStringList *lines, QString *error);
bool read_file(const QString &path, QStringList *sentences, QString *error);

// How read_corpus_folder ended.
enum class CorpusRead {
    Read,
    Stopped, // `stop` said stop between two files
    Failed,  // with a reason for the user
};

// The units of the corpus folder `folder` (its subtitle lines with
// `subtitles`, else its article sentences), file by file in the listing's
// order, appended to `entries` with their files' paths. Only regular files
// are read: a sub-folder, and an entry that is not a regular file (a pipe,
// a device), is skipped with a message to `send` when given. Every size is
// checked before anything is read: a file over kMaxCorpusFileBytes, or the
// folder's files together over kMaxCorpusBytes, fail the read, as do a
// folder that cannot be listed and a file that cannot be read. `refused_tail`
// ends the two size refusals before their full stop (what the caller
// therefore leaves undone).
CorpusRead read_corpus_folder(const QString &folder, bool subtitles, QVector<CorpusEntry> *entries,
                              const MessageFn &send, const StopFn &stop,
                              const QString &refused_tail, QString *error);

// The match rule: the lemma after or before a blank in one of six ways.
bool smart_find(const QString &text, const QString &lemma);

// Records and reports a match of `pair` in `text`: 1 when it matched, else 0.
int search_words_in_files(const WordPair &pair, const QString &path, const QString &text, int count,
                          QVector<ExampleRecord> *records, const MessageFn &send);

// The search loop by scanning every entry for every word: the reference
// that the indexed loop must equal.
void search_loop_scan(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &all_lines,
                      int limit, QVector<ExampleRecord> *records, const MessageFn &send,
                      const StopFn &stop = StopFn());

// For the lemmas of one search, the entries that may match each of them, in
// corpus order: those with a blank-separated piece equal to the lemma, or
// whose head before the piece's first ".", "," or "?" is. Every entry that
// smart_find can match for an indexable lemma is among its candidates, so a
// word costs its candidates instead of the whole corpus.
class CorpusIndex final
{
public:
    // `pairs` must outlive the index: its keys point into their lemmas.
    CorpusIndex(const QVector<CorpusEntry> &entries, const QVector<WordPair> &pairs);

    // Whether candidates() covers every possible match of `lemma`: no blank,
    // no ".", "," or "?", not empty.
    static bool indexable(const QString &lemma);
    // Entry numbers, ascending; nullptr for a lemma with no candidates.
    const std::vector<int> *candidates(const QString &lemma) const;

private:
    void add(QStringView key, int entry);
    QHash<QStringView, int> m_ids;
    std::vector<std::vector<int>> m_postings;
};

// The search loop through the index: the same records, messages and order as
// search_loop_scan, limit rule included. A lemma that the index cannot serve
// is scanned.
void search_loop(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &all_lines, int limit,
                 QVector<ExampleRecord> *records, const MessageFn &send,
                 const StopFn &stop = StopFn());

// What a search keeps while it runs.
struct SearchData
{
    QVector<ExampleRecord> big_word;
    QVector<CorpusEntry> all_lines;
    QString yuliao_folder = subtitle_folder();
    // The workbook written, once saved.
    QString workbook_path;
};

// The whole job in its order of messages: the limit, words and lemmas, the
// corpus, the search loop, the workbook and the completion banner. Returns
// false with a user-facing reason, having written no workbook and sent no
// banner, when the word file or the corpus folder cannot be used, a corpus
// file (or the folder as a whole) is too large or cannot be read, memory
// runs out, the job was stopped or the workbook could not be saved. Entries
// that are not regular files (sub-folders, pipes, devices) are skipped with
// a message.
bool run_example_search(int content_type, int sen_num, SearchData &data, const MessageFn &send,
                        const StopFn &stop, QString *error);

// The four banner lines sent after the workbook.
QStringList completion_banner();

} // namespace search_word
