// Built-in dictionary lookups per second (best of three batches, each on a
// fresh dictionary as a count has, opening included): through the ready-made table
// beside data/Qt.dll, against SQLite alone on a copy of the same file (the
// anchor, run in the same process), and prints the ratio.
//
//   lexmora-bench-lookup [TEXT_FILE]
//
// The words are a count's: the distinct words of TEXT_FILE, counted as a
// count does. Without a file, every word stored in the dictionary and as
// many words it lacks (each stored word with "q" appended), shuffled.

#include "common/resource_path.h"
#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"
#include "stats/word_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

QStringList stored_words(const QString &path)
{
    QStringList words;
    SqliteDatabase db;
    QString error;
    SqliteStatement statement;
    if (!db.open_read_only(path, &error) ||
        !statement.prepare(db, QStringLiteral("SELECT word FROM englishwords"), &error))
        return words;
    while (statement.step(&error) == SqliteStatement::Step::Row)
        words.append(statement.column_text(0));
    const int n = words.size();
    for (int i = 0; i < n; ++i)
        words.append(words.at(i) + QLatin1Char('q'));
    std::mt19937 random(15);
    std::shuffle(words.begin(), words.end(), random);
    return words;
}

QStringList counted_words(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Tokenizer tokenizer(Tokenizer::Order::Drop);
    tokenizer.feed(QString::fromUtf8(file.readAll()), StopFn());
    WordList list;
    QString error;
    word_frequency(tokenizer.finish(), 0, ProgressFn(), &list, &error, nullptr);
    QStringList words;
    for (const WordCount &entry : list)
        words.append(entry.word);
    return words;
}

// Page faults of this process so far (minor and major), or 0 where unknown.
long page_faults()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_minflt + usage.ru_majflt;
#endif
    return 0;
}

struct Timing
{
    double best_seconds = 1e9;
    double best_cpu_seconds = 1e9;
    long fewest_faults = -1; // a batch's page faults, the fewest of the three
    QVector<word_info> infos;
};

// The best of three batches, each on a fresh dictionary as a count has.
Timing time_batches(const QString &dictionary_path, const QStringList &words)
{
    Timing timing;
    for (int round = 0; round < 3; ++round) {
        SmallDictionary dictionary(dictionary_path);
        QVector<bool> looked_up;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu_start = std::clock();
        const long faults_start = page_faults();
        if (dictionary.row_lookup_sorted(words, StopFn(), &timing.infos, &looked_up, &error) !=
            Dictionary::Batch::Done) {
            std::fprintf(stderr, "lookup failed: %s\n", qUtf8Printable(error));
            std::exit(1);
        }
        timing.best_seconds = std::min(timing.best_seconds, timer.nsecsElapsed() / 1e9);
        const long faults = page_faults() - faults_start;
        if (timing.fewest_faults < 0 || faults < timing.fewest_faults)
            timing.fewest_faults = faults;
        timing.best_cpu_seconds =
            std::min(timing.best_cpu_seconds, double(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    }
    return timing;
}

bool same_rows(const QVector<word_info> &a, const QVector<word_info> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const word_info &x = a.at(i);
        const word_info &y = b.at(i);
        if (x.word != y.word || x.phonetic != y.phonetic || x.meaning != y.meaning ||
            x.collins != y.collins || x.tags != y.tags)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shipped = resource_path(QStringLiteral("./data/Qt.dll"));
    // What a count pays before its first lookup: the table mapped and
    // checked against the dictionary (best of five).
    double open_seconds = 1e9;
    for (int round = 0; round < 5; ++round) {
        WordTable table;
        QElapsedTimer timer;
        timer.start();
        if (!table.open(WordTable::path_for(shipped), shipped)) {
            std::fprintf(stderr, "no usable table beside %s\n", qUtf8Printable(shipped));
            return 1;
        }
        open_seconds = std::min(open_seconds, timer.nsecsElapsed() / 1e9);
    }
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("Qt.dll"));
    if (!QFile::copy(shipped, plain)) {
        std::fprintf(stderr, "cannot copy %s\n", qUtf8Printable(shipped));
        return 1;
    }
    const QStringList args = app.arguments();
    const QStringList words = args.size() > 1 ? counted_words(args.at(1)) : stored_words(plain);
    if (words.isEmpty()) {
        std::fprintf(stderr, "no words\n");
        return 1;
    }
    std::printf("built-in dictionary, %d words (%s)\n", int(words.size()),
                args.size() > 1 ? "a count's distinct words" : "every stored word and a miss each");
    const Timing anchor = time_batches(plain, words);
    const Timing mapped = time_batches(shipped, words);
    // This machine may be shared: CPU time is the steadier figure.
    std::printf("  SQLite alone        %8.1f ms wall %8.1f ms CPU  %9.0f lookups/s (CPU)\n",
                anchor.best_seconds * 1e3, anchor.best_cpu_seconds * 1e3,
                words.size() / anchor.best_cpu_seconds);
    std::printf("  ready-made table    %8.1f ms wall %8.1f ms CPU  %9.0f lookups/s (CPU)   "
                "%.1fx as fast (wall), %.1fx (CPU)\n",
                mapped.best_seconds * 1e3, mapped.best_cpu_seconds * 1e3,
                words.size() / mapped.best_cpu_seconds, anchor.best_seconds / mapped.best_seconds,
                anchor.best_cpu_seconds / mapped.best_cpu_seconds);
    std::printf("  opening the table   %8.2f ms\n", open_seconds * 1e3);
    std::printf("  page faults a batch %8ld SQLite alone, %ld ready-made table (%s, %.1f MB)\n",
                anchor.fewest_faults, mapped.fewest_faults,
                qUtf8Printable(QFileInfo(WordTable::path_for(shipped)).fileName()),
                QFileInfo(WordTable::path_for(shipped)).size() / 1e6);
    const bool same = same_rows(anchor.infos, mapped.infos);
    std::printf("  the rows are %s\n", same ? "the same" : "DIFFERENT");
    return same ? 0 : 1;
}
