// Example-sentence search: the indexed loop against the plain scan (its
// anchor) on a generated corpus of 200,000 lines and 2,000 words, limit 10.
// Prints both times and their ratio, and fails if the records differ.

#include "corpus/search_word.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <cstdio>

using namespace search_word;

// Builds a synthetic vocabulary, corpus and query list from one random generator, then hands the
// same pairs, corpus and limit to search_loop_scan and search_loop. Each run fills its own record
// list and message counter, and the exit status is 0 when both agree, so a speedup counts only
// with identical output.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 200000;
    const int words = argc > 2 ? atoi(argv[2]) : 2000;
    const int limit = 10;

    // The fixed seed makes repeated runs comparable. Vocabulary, corpus and queries draw from this
    // one sequence in turn, so an extra draw early on changes everything after it.
    QRandomGenerator rng(20240601);
    const char *syllables[] = {"ab", "ac", "al", "an", "ar", "be", "bo", "ca", "co", "de",
                               "di", "el", "en", "er", "fa", "fi", "ga", "go", "ha", "in",
                               "ka", "la", "li", "ma", "mi", "na", "no", "or", "pa", "ra",
                               "re", "sa", "se", "ta", "ti", "to", "un", "ve", "wa", "ze"};
    QStringList vocabulary;
    QSet<QString> seen;
    while (vocabulary.size() < 8000) {
        QString w;
        // The upper bound is exclusive: one to four syllables. Single syllables give only 40
        // words, so the longer ones are needed to reach 8000.
        const int n = rng.bounded(1, 5);
        for (int i = 0; i < n; ++i)
            w += QLatin1String(syllables[rng.bounded(40)]);
        if (!seen.contains(w)) {
            seen.insert(w);
            vocabulary << w;
        }
    }
    // Zipf-like: word i is drawn with weight 1/(i+1).
    auto zipf = [&]() {
        const double u = rng.generateDouble();
        // Inverts the 1/r law: with 8000 words, u = 0.5 gives exp(4.49), about 89.4, hence index
        // 88, so roughly half the draws land on the first 89 words.
        const int i = int(std::exp(u * std::log(double(vocabulary.size())))) - 1;
        return vocabulary.at(qBound(0, i, vocabulary.size() - 1));
    };
    const QStringList marks{" ", " ", " ", " ", ", ", ". ", "? ", "! "};
    QVector<CorpusEntry> corpus;
    corpus.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        QString t = QStringLiteral("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,");
        const int n = rng.bounded(5, 12);
        for (int k = 0; k < n; ++k)
            t += (k ? marks.at(rng.bounded(marks.size())) : QString()) + zipf();
        t += QLatin1Char('\n');
        corpus.append({t, QStringLiteral("./电影字幕语料/s%1.ass").arg(i / 1000)});
    }
    QVector<WordPair> pairs;
    for (int i = 0; i < words; ++i) {
        // Drawn uniformly and with replacement, so rare words are queried as often as common ones
        // and a word may repeat.
        const QString w = vocabulary.at(rng.bounded(vocabulary.size()));
        pairs.append({w, w});
    }

    qint64 sent_plain = 0, sent_fast = 0;
    QVector<ExampleRecord> plain, fast;
    QElapsedTimer timer;
    timer.start();
    search_loop_scan(pairs, corpus, limit, &plain, [&](const QString &) { ++sent_plain; });
    const double plain_s = timer.nsecsElapsed() / 1e9;
    timer.restart();
    search_loop(pairs, corpus, limit, &fast, [&](const QString &) { ++sent_fast; });
    const double fast_s = timer.nsecsElapsed() / 1e9;

    bool same = plain.size() == fast.size() && sent_plain == sent_fast;
    // Sizes are compared first, which keeps fast.at(i) in range; the loop stops at the first
    // difference.
    for (int i = 0; same && i < plain.size(); ++i)
        same = plain.at(i).word == fast.at(i).word && plain.at(i).text == fast.at(i).text &&
               plain.at(i).path == fast.at(i).path && plain.at(i).lemma == fast.at(i).lemma;
    std::printf("example search: %d lines, %d words, limit %d, %d records\n", lines, words, limit,
                int(plain.size()));
    std::printf("  plain scan %.3f s, indexed %.3f s (index built inside), ratio %.1fx%s\n",
                plain_s, fast_s, plain_s / fast_s, same ? "" : "  RECORDS DIFFER");
    return same ? 0 : 1;
}
