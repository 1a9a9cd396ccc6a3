#pragma once

#include "stats/lemma_map.h"
#include "stats/result_row.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What a count hands over once its text is cut: the tokens, and the lemma
// map it has read for counting them (none when it does not lemmatize, or
// lists without frequencies, which reads a map of its own), with the lemma
// of every distinct word as found in that map, stop words included. The
// count lemmatizes from these same lemmas. Read-only from then on, so other
// threads may look words up in them.
struct CountTokens
{
    TokenList tokens;
    std::shared_ptr<const LemmaMap> lemma_map;
    std::shared_ptr<const WordLemmas> word_lemmas; // none without lemma_map
};

// The engine of a statistics count, free of threads and widgets: RunThread
// turns these callbacks into signals, lexmora-cli into printed lines.
struct RunCallbacks
{
    ProgressFn progress;                                // (value, maximum, stage)
    std::function<void(const ResultRow &row)> row;      // one per result row
    std::function<void(const QString &text)> text_show; // the joined document text
    // Why the count ended before counting, for the user: a document that
    // was refused or could not be read, a lemma map that could not be read.
    std::function<void(const QString &text)> notice;
    // The text's tokens, once cut and before they are counted; for a caller
    // that works on them further (the vocabulary profile).
    std::function<void(const CountTokens &tokens)> tokens;
    // Asked in the token, lemma and per-word loops; once it says stop, the
    // run sends nothing more, writes no workbook and returns false.
    StopFn stop;
};

// The two toggles as they stood when the count started.
struct RunFlags
{
    int huanyuan_mode = 1;      // 1 = lemmatize
    int cipintongji_enable = 1; // 1 = count frequencies, else list every token
};

// Whether the window starts a document count for these chosen paths: the
// first one is of a kind that document_kind knows, by its extension in any
// case.
bool document_count_accepts(const QStringList &paths);

// The per-word loop: looks every word up in the dictionary chosen for the
// run, flags syllabus words, sends the rows and the stage-2 progress, and
// writes the rows to `sink`, which is finished after the closing progress
// value. Returns false, with a reason, when a dictionary or the sink fails;
// rows sent before the failure stay sent.
bool set_table_item(const WordList &words, const QStringList &my_dagang, StatisticsSink &sink,
                    const RunCallbacks &callbacks, QString *error);

// Document statistics: the texts of `paths` joined with nothing between them,
// counted (or listed, with frequencies off) and, once all are read, sent with
// text_show. The window and lexmora-cli read the same way: a UTF-8 .txt is
// cut into tokens from its bytes, decoded into its text in the same pass only
// when text_show is set; any other document is read whole by read_document.
// A document that is refused (of no kind document_kind knows, missing, not a
// regular file, too large, the documents too large together) or cannot be
// read (a failed read, an encoding not recognised, a file that cannot be
// parsed) ends the run before anything is counted: its reason goes to
// `notice` and to *error, and the run returns false without a workbook.
// Every path is checked before the first is read. Without text_show, UTF-8
// .txt documents may be up to kMaxStreamedTextBytes in all when counting
// with frequencies; a shown text or a listing takes 256 MB per document and
// 1000 MB in all.
bool run_document_statistics(const QStringList &paths, const RunFlags &flags, StatisticsSink &sink,
                             const RunCallbacks &callbacks, QString *error);

// Pasted-text statistics: always counted, whatever cipintongji_enable says.
bool run_text_statistics(const QString &text, const RunFlags &flags, StatisticsSink &sink,
                         const RunCallbacks &callbacks, QString *error);

// Pasted-text statistics of a text that `feed` hands the tokenizer piece by
// piece as it comes (standard input), so that it is never held whole. A
// feed that returns false, with its reason in *error, ends the run there.
using TextFeed = std::function<bool(Tokenizer &tokenizer, QString *error)>;
bool run_fed_text_statistics(const TextFeed &feed, const RunFlags &flags, StatisticsSink &sink,
                             const RunCallbacks &callbacks, QString *error);
