// Times the counting engine phase by phase on one text file, and the
// dictionary lookup rate, in the current working directory.
//
//   lexmora-bench-engine TEXT_FILE [BIG_DICTIONARY]
//
// The lemma map and the built-in dictionary come from the resource folder
// (LEXMORA_RESOURCE_DIR may point elsewhere); stopword.txt is read from the
// working directory as a count reads it.

#include "stats/dictionary.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The stop-word list is logged at INFO on every removal; keep the figures readable.
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

double seconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void report(const char *phase, double secs, qint64 items, const char *unit)
{
    std::printf("%-28s %8.3f s  %12.0f %s/s\n", phase, secs,
                secs > 0 ? static_cast<double>(items) / secs : 0.0, unit);
}

bool lookup_all(Dictionary &dictionary, const WordList &words, const char *name,
                double *cpu_seconds = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu_start = std::clock();
    int found = 0;
    for (const WordCount &w : words) {
        word_info info;
        QString error;
        if (!dictionary.row_lookup(w.word, &info, &error)) {
            std::fprintf(stderr, "%s: %s\n", name, qUtf8Printable(error));
            return false;
        }
        if (info.phonetic != QLatin1String("---"))
            ++found;
    }
    const double secs = seconds(timer);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    // Wall time, then CPU time: on a busy machine the wall time is mostly the
    // wait for a core.
    std::printf("%-28s %8.3f s  %12.0f lookups/s  %8.3f s CPU  %12.0f lookups/CPU-s\n", name, secs,
                secs > 0 ? words.size() / secs : 0.0, cpu, cpu > 0 ? words.size() / cpu : 0.0);
    std::printf("%-28s %d of %d words found\n", "", found, static_cast<int>(words.size()));
    if (cpu_seconds)
        *cpu_seconds = cpu;
    return true;
}

// The batch lookup of a count against the one-by-one lookups above (the
// anchor, in the same run): same words, same results, and the ratio.
bool lookup_sorted(Dictionary &dictionary, const WordList &words, const char *name,
                   double anchor_cpu)
{
    QStringList keys;
    for (const WordCount &w : words)
        keys.append(w.word);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu_start = std::clock();
    QVector<word_info> infos;
    QVector<bool> looked_up;
    QString error;
    if (dictionary.row_lookup_sorted(keys, StopFn(), &infos, &looked_up, &error) !=
        Dictionary::Batch::Done) {
        std::fprintf(stderr, "%s: %s\n", name, qUtf8Printable(error));
        return false;
    }
    const double secs = seconds(timer);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::printf("%-28s %8.3f s  %12.0f lookups/s  %8.3f s CPU  %12.0f lookups/CPU-s  "
                "%5.2fx the one-by-one rate (CPU)\n",
                name, secs, secs > 0 ? words.size() / secs : 0.0, cpu,
                cpu > 0 ? words.size() / cpu : 0.0, cpu > 0 ? anchor_cpu / cpu : 0.0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: lexmora-bench-engine TEXT_FILE [BIG_DICTIONARY]\n");
        return 2;
    }

    QElapsedTimer total;
    total.start();
    QElapsedTimer timer;
    timer.start();
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qUtf8Printable(args.at(1)));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    report("read and decode", seconds(timer), text.size(), "chars");

    timer.restart();
    const TokenList tokens = tokenize(text);
    const double tokenizing = seconds(timer);
    report("tokens", tokenizing, tokens.size(), "tokens");

    timer.restart();
    qint64 progress_calls = 0;
    WordList words;
    QString error;
    if (!word_frequency(
            tokens, 1, [&](int, int, int) { ++progress_calls; }, &words, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    const double counting = seconds(timer);
    report("stop words, lemmas, count", counting, tokens.size(), "tokens");
    std::printf("%-28s %8.3f s  %12.0f tokens/s (%d tokens, %d words, %lld progress calls)\n",
                "text to word list", tokenizing + counting, tokens.size() / (tokenizing + counting),
                static_cast<int>(tokens.size()), static_cast<int>(words.size()),
                static_cast<long long>(progress_calls));

    // Each dictionary on a fresh connection per way, the file's pages
    // already in the system's cache for both.
    double anchor = 0;
    if (!lookup_all(*std::make_unique<SmallDictionary>(), words, "built-in lookups", &anchor) ||
        !lookup_sorted(*std::make_unique<SmallDictionary>(), words, "built-in sorted lookups",
                       anchor))
        return 1;
    if (args.size() > 2) {
        if (!lookup_all(*std::make_unique<BigDictionary>(args.at(2)), words, "large lookups",
                        &anchor) ||
            !lookup_sorted(*std::make_unique<BigDictionary>(args.at(2)), words,
                           "large sorted lookups", anchor))
            return 1;
    }
    std::printf("%-28s %8.3f s\n", "total", seconds(total));
    return 0;
}
