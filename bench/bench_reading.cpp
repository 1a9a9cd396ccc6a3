// Times reading a count's inputs, each against an anchor in the same run:
//   - the lemma map from its ready-made table (data/lemma.en.r2a.bin) against
//     parsing the CSV beside it;
//   - a UTF-8 text file cut into tokens straight from its bytes
//     (feed_utf8_text_document) against decoding it into a text first
//     (read_file, then the tokenizer over the QString), as a document that
//     is not UTF-8 is read.
//
//   lexmora-bench-reading TEXT_FILE
//
// The lemma map comes from the resource folder (LEXMORA_RESOURCE_DIR may
// point elsewhere). Each figure is the best CPU time of several runs.

#include "stats/document_reader.h"
#include "stats/lemma_map.h"
#include "stats/tokens.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double best_of(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        // CPU time: on a shared machine wall time mostly measures the wait
        // for a core.
        const std::clock_t start = std::clock();
        work();
        best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

void report(const char *what, double anchor, const char *anchor_name, double secs)
{
    std::printf("%-30s %7.1f ms CPU   %-28s %7.1f ms CPU   %5.1fx as fast\n", what, secs * 1e3,
                anchor_name, anchor * 1e3, secs > 0 ? anchor / secs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lexmora-bench-reading TEXT_FILE\n");
        return 2;
    }
    const QString text_path = QString::fromLocal8Bit(argv[1]);

    const QString csv_path = LemmaMap::default_path();
    QFile csv(csv_path);
    if (!csv.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qUtf8Printable(csv_path));
        return 1;
    }
    const QByteArray csv_bytes = csv.readAll();
    int forms = 0;
    bool mapped = false;
    const double parse = best_of(10, [&] {
        LemmaMap map;
        QString error;
        map.load_from_utf8(csv_bytes, &error);
        forms = map.size();
    });
    const double table = best_of(10, [&] {
        LemmaMap map;
        QString error;
        map.load(csv_path, &error);
        mapped = map.is_mapped();
    });
    std::printf("lemma map: %d forms, ready-made table %s\n", forms,
                mapped ? "used" : "NOT used (missing or stale)");
    report("lemma map, ready-made table", parse, "anchor: CSV parse", table);

    qint64 tokens_bytes = 0, tokens_text = 0;
    const double bytes = best_of(3, [&] {
        Tokenizer tokenizer;
        if (feed_utf8_text_document(text_path, tokenizer) != FeedResult::Fed)
            tokenizer.feed(read_file(text_path));
        tokens_bytes = tokenizer.finish().total;
    });
    const double decoded = best_of(3, [&] {
        Tokenizer tokenizer;
        tokenizer.feed(read_file(text_path));
        tokens_text = tokenizer.finish().total;
    });
    std::printf("%s: %lld tokens from the bytes, %lld from the text\n", argv[1],
                static_cast<long long>(tokens_bytes), static_cast<long long>(tokens_text));
    report("tokens from the bytes", decoded, "anchor: decode, then tokens", bytes);
    return tokens_bytes == tokens_text ? 0 : 1;
}
