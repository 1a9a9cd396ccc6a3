// Times the steps between the tokenizer's end and the lookups of a count
// (Tokenizer::finish, then word_frequency with the lemma map and stop words
// read beforehand, as a lemmatizing count runs it) against the anchor of the
// same steps with every part on one thread, in the same run. Both must give
// the same rows, which is checked. Tokenizer::finish runs the same code on
// both sides: its ratio shows how far the heap that each side's runs leave
// moves a step's time.
//
//   lexmora-bench-word-frequency TEXT_FILE [RUNS [anchor|work|frequency|frequency-anchor]]
//
// Prints the best wall and CPU time of each step and the ratios. The third
// argument times one side alone
// (for a profiler, or to compare separate processes); "frequency" cuts the
// text once and runs word_frequency alone RUNS times ("frequency-anchor":
// on one thread).

#include "stats/document_reader.h"
#include "stats/lemma_map.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"
#include "stats/word_lists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

struct Times
{
    double wall = 1e9;
    double cpu = 1e9;
};

void time_into(const std::function<void()> &job, Times *best)
{
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpu = std::clock(); // all threads of the process
    job();
    best->cpu = std::min(best->cpu, static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
    best->wall = std::min(best->wall, wall.nsecsElapsed() / 1e9);
}

// The progress a count's caller receives, filtered as lexmora-cli filters it:
// the call itself is part of the stage.
struct ProgressSink
{
    qint64 calls = 0;
    qint64 last_percent = -1;
    void take(int value, int maximum)
    {
        ++calls;
        const qint64 percent = maximum > 0 ? qint64(value) * 100 / maximum : -1;
        last_percent = percent;
    }
};

struct Side
{
    Times finish;
    Times frequency;
    WordList words;
    bool ok = true;
};

void run_side(const QString &path, const LemmaMap &map, const QStringList &stopwords,
              bool in_parallel, Side *side)
{
    set_word_frequency_in_parallel(in_parallel);
    Tokenizer tokenizer;
    side->ok = side->ok && feed_utf8_text_document(path, tokenizer) == FeedResult::Fed;
    TokenList tokens;
    time_into([&] { tokens = tokenizer.finish(); }, &side->finish);
    FrequencyInputs inputs;
    inputs.lemma_map = &map;
    inputs.stopwords = &stopwords;
    ProgressSink sink;
    const ProgressFn progress = [&sink](int value, int maximum, int) { sink.take(value, maximum); };
    QString error;
    WordList words;
    time_into(
        [&] { side->ok = side->ok && word_frequency(tokens, 1, progress, &words, &error, inputs); },
        &side->frequency);
    side->words = std::move(words);
    set_word_frequency_in_parallel(true);
}

void print_step(const char *name, const Times &anchor, const Times &work)
{
    std::printf("%-16s anchor %6.2f ms wall %6.2f ms CPU   work %6.2f ms wall %6.2f ms CPU   "
                "%.2fx as fast (wall), %.2fx (CPU)\n",
                name, anchor.wall * 1e3, anchor.cpu * 1e3, work.wall * 1e3, work.cpu * 1e3,
                anchor.wall / work.wall, anchor.cpu / work.cpu);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr,
                     "usage: lexmora-bench-word-frequency TEXT_FILE [RUNS [anchor|work]]\n");
        return 2;
    }
    const QByteArray only = argc == 4 ? QByteArray(argv[3]) : QByteArray();
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc >= 3 ? std::max(1, atoi(argv[2])) : 10;

    LemmaMap map;
    QString error;
    if (!map.load(LemmaMap::default_path(), &error)) {
        std::fprintf(stderr, "lemma map: %s\n", qUtf8Printable(error));
        return 1;
    }
    const QStringList stopwords = word_lists::split_word_list(word_lists::default_stopword_text());

    if (only == "frequency" || only == "frequency-anchor") {
        set_word_frequency_in_parallel(only == "frequency");
        Tokenizer tokenizer;
        feed_utf8_text_document(path, tokenizer);
        const TokenList tokens = tokenizer.finish();
        FrequencyInputs inputs;
        inputs.lemma_map = &map;
        inputs.stopwords = &stopwords;
        Times best;
        for (int i = 0; i < runs; ++i) {
            WordList words;
            time_into([&] { word_frequency(tokens, 1, ProgressFn(), &words, &error, inputs); },
                      &best);
        }
        std::printf("word_frequency alone: %.2f ms wall %.2f ms CPU\n", best.wall * 1e3,
                    best.cpu * 1e3);
        return 0;
    }
    // Taking turns, each first every other time: a load that comes and goes
    // on a shared machine, and the heap that the run before leaves, then
    // fall on both alike.
    Side anchor, work;
    for (int i = 0; i < runs; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool anchor_turn = (turn == 0) == (i % 2 == 0);
            if (anchor_turn && (only.isEmpty() || only == "anchor"))
                run_side(path, map, stopwords, false, &anchor);
            if (!anchor_turn && (only.isEmpty() || only == "work"))
                run_side(path, map, stopwords, true, &work);
        }
    }
    if (!only.isEmpty()) {
        const Side &side = only == "anchor" ? anchor : work;
        std::printf("%s alone: Tokenizer::finish %.2f ms wall %.2f ms CPU, word_frequency %.2f ms "
                    "wall %.2f ms CPU\n",
                    only.constData(), side.finish.wall * 1e3, side.finish.cpu * 1e3,
                    side.frequency.wall * 1e3, side.frequency.cpu * 1e3);
        return 0;
    }
    std::printf("%s: %d rows (anchor: every step on one thread; best of %d)\n", argv[1],
                work.words.size(), runs);
    print_step("Tokenizer::finish", anchor.finish, work.finish);
    print_step("word_frequency", anchor.frequency, work.frequency);
    Times anchor_sum{anchor.finish.wall + anchor.frequency.wall,
                     anchor.finish.cpu + anchor.frequency.cpu};
    Times work_sum{work.finish.wall + work.frequency.wall, work.finish.cpu + work.frequency.cpu};
    print_step("both", anchor_sum, work_sum);
    bool equal = anchor.ok && work.ok && anchor.words.size() == work.words.size();
    for (int i = 0; equal && i < work.words.size(); ++i)
        equal = anchor.words.at(i).word == work.words.at(i).word &&
                anchor.words.at(i).count == work.words.at(i).count;
    std::printf("the rows are %s\n", equal ? "the same" : "DIFFERENT");
    return equal ? 0 : 1;
}
