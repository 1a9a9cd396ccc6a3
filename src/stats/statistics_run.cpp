#include "stats/statistics_run.h"

#include "stats/count_preparation.h"
#include "stats/dictionary.h"
#include "stats/document_reader.h"
#include "stats/sink_worker.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"

#include <QSet>
#include <utility>

namespace {

// The most that one count reads in all when it holds the joined text or
// keeps every token in order.
constexpr qint64 kMaxJoinedTextBytes = qint64(1000) * 1024 * 1024;

// Returns false, with "stopped" as the reason.
bool end_stopped(QString *error)
{
    if (error)
        *error = QStringLiteral("stopped");
    return false;
}

bool stopped(const RunCallbacks &callbacks, QString *error)
{
    if (!stop_requested(callbacks.stop))
        return false;
    end_stopped(error);
    return true;
}

void send_progress(const RunCallbacks &callbacks, int value, int maximum, int stage)
{
    if (callbacks.progress)
        callbacks.progress(value, maximum, stage);
}

// A lemma map that cannot be read (a malformed lemma-corrections file, say)
// ends the count before counting: the user is told why, as for a refused
// document.
bool end_unmapped(const RunCallbacks &callbacks, const QString &reason, QString *error)
{
    if (callbacks.notice) {
        const bool ended = reason.endsWith(QChar(0x3002)); // 。
        callbacks.notice(reason + (ended ? QString() : QString(QChar(0x3002))) +
                         QStringLiteral("统计已停止，未导出结果。"));
    }
    if (error)
        *error = reason;
    return false;
}

// What a count reads besides its text, started before the text is cut so
// that it is read meanwhile. The listing without frequencies reads its own
// lemma map and no stop words.
CountPreparation::Needs preparation_needs(bool frequencies, const RunFlags &flags)
{
    CountPreparation::Needs needs;
    needs.lemma_map = frequencies && flags.huanyuan_mode == 1;
    needs.stopwords = frequencies;
    return needs;
}

// Hands what the run is done with to the caller's keep, which frees it
// later or never; without one it is freed here.
template <typename T>
void leave(const RunCallbacks &callbacks, std::shared_ptr<T> &&leftover)
{
    if (callbacks.keep && leftover)
        callbacks.keep(std::move(leftover));
    leftover.reset();
}

bool count_and_send(const TokenList &tokens, bool frequencies, const RunFlags &flags,
                    StatisticsSink &sink, const RunCallbacks &callbacks, QString *error,
                    CountPreparation &prepared)
{
    if (stopped(callbacks, error))
        return false;
    prepared.wait();
    // Handed over with the tokens, the map is read once for the count and
    // for whoever takes them.
    // So are the words' lemmas: found once, before they are handed over, so
    // that whoever takes them never sees them half made.
    const bool lemmatizes = frequencies && flags.huanyuan_mode == 1;
    std::shared_ptr<LemmaMap> lemma_map = lemmatizes ? prepared.lemma_map() : nullptr;
    // Reported where the map would have been read: before the tokens are
    // handed over, or in the lemma stage.
    const QString *const lemma_map_error =
        lemmatizes && !lemma_map ? &prepared.lemma_map_error() : nullptr;
    std::shared_ptr<const WordLemmas> word_lemmas;
    if (callbacks.tokens) {
        if (lemmatizes) {
            if (!lemma_map)
                return end_unmapped(callbacks, *lemma_map_error, error);
            if (tokens.has_letters())
                word_lemmas = std::make_shared<const WordLemmas>(tokens, lemma_map);
        }
        callbacks.tokens(CountTokens{tokens, lemma_map, word_lemmas});
    }
    const QStringList &my_dagang = prepared.my_dagang();
    auto kept_words = std::make_shared<WordList>();
    WordList &words = *kept_words;
    bool counted = false;
    QString why;
    if (frequencies) {
        FrequencyInputs inputs;
        inputs.lemma_map = lemma_map.get();
        inputs.word_lemmas = word_lemmas.get();
        inputs.stopwords = &prepared.stopwords();
        inputs.lemma_map_error = lemma_map_error;
        counted =
            word_frequency(tokens, flags.huanyuan_mode, callbacks.progress, &words, &why, inputs);
    } else {
        counted = frequency_off_listing(tokens.to_list(), callbacks.progress, &words, &why,
                                        callbacks.stop);
    }
    // Counting fails only for want of the lemma map, or on a stop.
    if (!counted && !stop_requested(callbacks.stop))
        return end_unmapped(callbacks, why, error);
    if (!counted) {
        if (error)
            *error = why;
        return false;
    }
    if (stopped(callbacks, error))
        return false;
    const bool sent = set_table_item(words, my_dagang, sink, callbacks, error);
    leave(callbacks, std::move(kept_words));
    leave(callbacks, std::move(lemma_map));
    return sent;
}

// count_and_send on the tokenizer's tokens; the tokens and the tokenizer's
// tables go to the caller's keep once the rows are out.
bool count_and_leave(std::shared_ptr<Tokenizer> tokenizer, bool frequencies,
                     const RunFlags &flags, StatisticsSink &sink, const RunCallbacks &callbacks,
                     QString *error, CountPreparation &prepared)
{
    auto tokens = std::make_shared<TokenList>(tokenizer->finish());
    const bool sent =
        count_and_send(*tokens, frequencies, flags, sink, callbacks, error, prepared);
    leave(callbacks, std::move(tokens));
    leave(callbacks, std::move(tokenizer));
    return sent;
}

} // namespace

bool document_count_accepts(const QStringList &paths)
{
    return !paths.isEmpty() && document_kind(paths.first()) != DocumentKind::None;
}

bool set_table_item(const WordList &words, const QStringList &my_dagang, StatisticsSink &sink,
                    const RunCallbacks &callbacks, QString *error)
{
    const int n = words.size();
    send_progress(callbacks, 1, n, 2);

    std::unique_ptr<Dictionary> dictionary = choose_dictionary();
    sink.begin();
    sink.expect_rows(n);

    // All words are looked up first, in the dictionary's order; the rows
    // then go out in the list's order exactly as one lookup per row would
    // send them. The words that a failed batch did not reach are looked up
    // one by one in that order on a fresh connection, so a failure ends the
    // run at the same row with the same reason as a lookup per row would.
    QStringList keys;
    keys.reserve(n);
    for (const WordCount &entry : words)
        keys.append(entry.word);
    QVector<word_info> infos;
    QVector<bool> looked_up;
    QString batch_error;
    switch (dictionary->row_lookup_sorted(keys, callbacks.stop, &infos, &looked_up,
                                          &batch_error)) {
    case Dictionary::Batch::Stopped:
        return end_stopped(error);
    case Dictionary::Batch::Failed:
        dictionary->close();
        break;
    case Dictionary::Batch::Done:
        break;
    }
    keys.clear();

    const QSet<QString> syllabus(my_dagang.cbegin(), my_dagang.cend());
    const QString on_syllabus = QStringLiteral("是我的大纲词汇");
    const QString off_syllabus = QStringLiteral("否");
    // Every row has its place from the start and is built there; the rows
    // before it stay as they are. A sink that can take its rows on a thread
    // of its own reads them from there as they are published, while this
    // thread goes on with the next rows. Leaving this function early ends
    // that thread without finishing the sink.
    QVector<ResultRow> rows(n);
    ResultRow *const row_at = rows.data();
    std::unique_ptr<SinkWorker> worker;
    if (n > 0 && sink.rows_on_worker())
        worker = std::make_unique<SinkWorker>(sink, rows);
    constexpr int kPublishEvery = 64;
    // The list is ordered by count, so a count's text is made once for the
    // run of rows that share it.
    int previous_count = -1;
    QString frequency;
    for (int i = 0; i < n; ++i) {
        if (stopped(callbacks, error))
            return false;
        const WordCount &entry = words.at(i);
        word_info info;
        if (looked_up.at(i))
            info = std::move(infos[i]);
        else if (!dictionary->row_lookup(entry.word, &info, error))
            return false;
        ResultRow &row = row_at[i];
        row.line = i;
        if (entry.count != previous_count) {
            previous_count = entry.count;
            frequency = QString::number(entry.count);
        }
        row.frequency = frequency;
        row.word = std::move(info.word);
        row.yinbiao = std::move(info.phonetic);
        row.mean = std::move(info.meaning);
        row.collins = std::move(info.collins);
        row.dagang = std::move(info.tags);
        row.my_dagang =
            !syllabus.isEmpty() && syllabus.contains(entry.word) ? on_syllabus : off_syllabus;
        if (callbacks.row)
            callbacks.row(row);
        if (!worker)
            sink.add_row(row);
        else if ((i + 1) % kPublishEvery == 0)
            worker->publish(i + 1);
        // Counts sheet rows written so far, header included: one ahead of i + 1.
        send_progress(callbacks, i + 2, n, 2);
    }
    if (stopped(callbacks, error))
        return false;
    // The dictionary's mapped pages are let go before the workbook is built.
    dictionary.reset();
    // From here on the workbook is finished whatever comes, on the worker
    // while the closing progress goes out.
    if (worker)
        worker->finish_rows();
    send_progress(callbacks, n, n, 2);
    return worker ? worker->result(error) : sink.finish(rows, error);
}

bool run_document_statistics(const QStringList &paths, const RunFlags &flags, StatisticsSink &sink,
                             const RunCallbacks &callbacks, QString *error,
                             const DocumentReader &read)
{
    const bool frequencies = flags.cipintongji_enable == 1;
    CountPreparation prepared(preparation_needs(frequencies, flags));
    // Only the listing without frequencies needs the tokens in text order.
    const auto kept_tokenizer = std::make_shared<Tokenizer>(
        frequencies ? Tokenizer::Order::Drop : Tokenizer::Order::Keep);
    Tokenizer &tokenizer = *kept_tokenizer;
    // A document that is refused or cannot be read ends the run: a count
    // without its text must not pass for the whole count. The user is told
    // why, and so is the caller.
    const auto end_refused = [&](const QString &message) {
        if (callbacks.notice)
            callbacks.notice(message + QStringLiteral("统计已停止，未导出结果。"));
        if (error)
            *error = message;
        return false;
    };
    // The texts are held and joined when someone shows them; otherwise
    // UTF-8 text documents are cut into tokens straight from their bytes,
    // and a count with frequencies (which keeps only the distinct words)
    // may then take far larger ones.
    const bool whole_texts = callbacks.text_show || read;
    const qint64 text_limit =
        whole_texts || !frequencies ? kMaxDocumentBytes : kMaxStreamedTextBytes;
    // Held whole, the joined text (one UTF-16 unit or fewer per byte) must
    // fit one Qt string; so must the token order of a listing (four bytes
    // per token, a token per two bytes at most).
    const qint64 total_limit =
        whole_texts || !frequencies ? kMaxJoinedTextBytes : kMaxStreamedTextBytes;
    // Every document is checked before the first is read: one that will be
    // refused costs no reading of the others.
    if (!read) {
        for (const QString &path : paths) {
            const QString refused = refusal_before_reading(path, text_limit);
            if (!refused.isEmpty())
                return end_refused(refused);
        }
        const QString refused = refusal_of_total(paths, total_limit);
        if (!refused.isEmpty())
            return end_refused(refused);
    }
    bool unreadable = false;
    auto read_text = [&](const QString &path) {
        if (read)
            return read(path);
        DocumentText document = read_document(path);
        if (!document.refused.isEmpty()) {
            unreadable = true;
            end_refused(document.refused);
            return QString();
        }
        return std::move(document.text);
    };
    if (whole_texts) {
        QString joined;
        for (const QString &path : paths) {
            if (stopped(callbacks, error))
                return false;
            joined += read_text(path);
            if (unreadable)
                return false;
        }
        if (stopped(callbacks, error))
            return false;
        if (callbacks.text_show)
            callbacks.text_show(joined);
        if (!tokenizer.feed(joined, callbacks.stop))
            return end_stopped(error);
    } else {
        // Fed one after another, the documents join as their texts would.
        // Both ways feed slices and ask the stop request between them.
        for (const QString &path : paths) {
            if (stopped(callbacks, error))
                return false;
            QString failure;
            switch (feed_utf8_text_document(path, tokenizer, callbacks.stop, &failure)) {
            case FeedResult::Fed:
                break;
            case FeedResult::Failed:
                return end_refused(failure);
            case FeedResult::NotTaken: {
                const QString text = read_text(path);
                if (unreadable)
                    return false;
                if (!tokenizer.feed(text, callbacks.stop))
                    return end_stopped(error);
                break;
            }
            }
        }
    }
    if (stopped(callbacks, error))
        return false;
    return count_and_leave(kept_tokenizer, frequencies, flags, sink, callbacks, error, prepared);
}

bool run_text_statistics(const QString &text, const RunFlags &flags, StatisticsSink &sink,
                         const RunCallbacks &callbacks, QString *error)
{
    return run_fed_text_statistics(
        [&text, &callbacks](Tokenizer &tokenizer, QString *why) {
            if (tokenizer.feed(text, callbacks.stop))
                return true;
            return end_stopped(why);
        },
        flags, sink, callbacks, error);
}

bool run_fed_text_statistics(const TextFeed &feed, const RunFlags &flags, StatisticsSink &sink,
                             const RunCallbacks &callbacks, QString *error)
{
    CountPreparation prepared(preparation_needs(true, flags));
    const auto tokenizer = std::make_shared<Tokenizer>();
    if (!feed(*tokenizer, error))
        return false;
    if (stopped(callbacks, error))
        return false;
    return count_and_leave(tokenizer, true, flags, sink, callbacks, error, prepared);
}
