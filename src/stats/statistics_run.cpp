#include "stats/statistics_run.h"

#include "stats/count_preparation.h"
#include "stats/dictionary.h"
#include "stats/document_reader.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"

#include <QSet>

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
    WordList words;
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
    return set_table_item(words, my_dagang, sink, callbacks, error);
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
    switch (dictionary->row_lookup_sorted(keys, callbacks.stop, &infos, &looked_up, &batch_error)) {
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
    QVector<ResultRow> rows;
    rows.reserve(n);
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
        ResultRow row;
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
        sink.add_row(row);
        rows.append(std::move(row));
        // Counts sheet rows written so far, header included: one ahead of i + 1.
        send_progress(callbacks, i + 2, n, 2);
    }
    if (stopped(callbacks, error))
        return false;
    // The dictionary's mapped pages are let go before the workbook is built.
    dictionary.reset();
    send_progress(callbacks, n, n, 2);
    return sink.finish(rows, error);
}

bool run_document_statistics(const QStringList &paths, const RunFlags &flags, StatisticsSink &sink,
                             const RunCallbacks &callbacks, QString *error)
{
    const bool frequencies = flags.cipintongji_enable == 1;
    CountPreparation prepared(preparation_needs(frequencies, flags));
    // Only the listing without frequencies needs the tokens in text order.
    Tokenizer tokenizer(frequencies ? Tokenizer::Order::Drop : Tokenizer::Order::Keep);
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
    // Every document is read the same way, shown or not: a UTF-8 .txt is cut
    // into tokens straight from its bytes, which give its text in the same
    // pass when someone shows it; any other document is read whole. The
    // text, when it is shown, is held and joined, so the documents must fit
    // one Qt string (one UTF-16 unit or fewer per byte), as must the token
    // order of a listing (four bytes per token, a token per two bytes at
    // most); otherwise a count with frequencies keeps only the distinct
    // words and may take far larger UTF-8 documents.
    const bool holds_text = bool(callbacks.text_show);
    const bool whole = holds_text || !frequencies;
    const qint64 text_limit = whole ? kMaxDocumentBytes : kMaxStreamedTextBytes;
    const qint64 total_limit = whole ? kMaxJoinedTextBytes : kMaxStreamedTextBytes;
    // Every document is checked before the first is read: one that will be
    // refused costs no reading of the others.
    for (const QString &path : paths) {
        const QString refused = refusal_before_reading(path, text_limit);
        if (!refused.isEmpty())
            return end_refused(refused);
    }
    const QString refused = refusal_of_total(paths, total_limit);
    if (!refused.isEmpty())
        return end_refused(refused);
    // Fed one after another, the documents join as their texts would. Both
    // ways feed slices and ask the stop request between them.
    QString joined;
    QString *const text = holds_text ? &joined : nullptr;
    for (const QString &path : paths) {
        if (stopped(callbacks, error))
            return false;
        QString failure;
        switch (feed_utf8_text_document(path, tokenizer, callbacks.stop, &failure,
                                        kTwoPartDocumentBytes, text)) {
        case FeedResult::Fed:
            break;
        case FeedResult::Failed:
            return end_refused(failure);
        case FeedResult::NotTaken: {
            DocumentText document = read_document(path);
            if (!document.refused.isEmpty())
                return end_refused(document.refused);
            if (!tokenizer.feed(document.text, callbacks.stop))
                return end_stopped(error);
            if (text)
                text->append(document.text);
            break;
        }
        }
    }
    if (stopped(callbacks, error))
        return false;
    if (text)
        callbacks.text_show(joined);
    return count_and_send(tokenizer.finish(), frequencies, flags, sink, callbacks, error, prepared);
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
    Tokenizer tokenizer;
    if (!feed(tokenizer, error))
        return false;
    if (stopped(callbacks, error))
        return false;
    return count_and_send(tokenizer.finish(), true, flags, sink, callbacks, error, prepared);
}
