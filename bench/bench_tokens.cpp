// Times cutting a UTF-8 .txt document into tokens as a count does
// (feed_utf8_text_document: one pass that judges and cuts the bytes, in two
// parts at once for a large document) against the anchor of the same work
// done the plain way in the same run: the whole file read in slices to judge
// it, then read again and fed to one tokenizer. The feed is timed as a count
// does it and with two parts forced from two slices on. All must give the
// same tokens, which is checked.
//
//   lexmora-bench-tokens TEXT_FILE [RUNS [anchor|feed|parts]]
//
// Prints the best wall and CPU time of each and their ratios. The best of
// several runs reuses memory
// that the first run touched; RUNS=1 in a fresh process pays for its first
// touch as a count does. The third argument times one side alone (parts:
// the two-part feed only), for a profiler.

#include "formats/text_decoding.h"
#include "stats/document_reader.h"
#include "stats/tokens.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// Runs both, one after the other, `runs` times: a load that comes and goes
// on a shared machine then falls on both alike.
void best_of(int runs, const std::function<void()> &anchor_work, Times *anchor,
             const std::function<void()> &work, Times *times)
{
    const auto time = [](const std::function<void()> &job, Times *best) {
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpu = std::clock(); // all threads of the process
        job();
        best->cpu = std::min(best->cpu, static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
        best->wall = std::min(best->wall, wall.nsecsElapsed() / 1e9);
    };
    for (int i = 0; i < runs; ++i) {
        time(anchor_work, anchor);
        time(work, times);
    }
}

// The plain way: judge every slice, then read again and cut.
TokenList two_passes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray buffer(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    text_decoding::Utf8Scanner scanner;
    for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;)
        scanner.add(buffer.constData(), n);
    const text_decoding::Utf8Scan scan = scanner.finish();
    Tokenizer tokenizer;
    if (!scan.valid || scan.has_nul() || !file.seek(0))
        return {};
    bool first = true;
    for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;) {
        const int skip = first && buffer.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        first = false;
        tokenizer.feed_utf8(buffer.constData() + skip, n - skip);
    }
    return tokenizer.finish();
}

bool same(const TokenList &a, const TokenList &b)
{
    return a.words == b.words && a.counts == b.counts && a.total == b.total &&
           a.followed_by_t == b.followed_by_t && a.first_followed_by_t == b.first_followed_by_t &&
           a.first_not_followed_by_t == b.first_not_followed_by_t && a.letters == b.letters &&
           a.letter_offsets == b.letter_offsets;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: lexmora-bench-tokens TEXT_FILE [RUNS [anchor|feed|parts]]\n");
        return 2;
    }
    // One side alone, for a profiler or a counter of instructions.
    const QByteArray only = argc == 4 ? QByteArray(argv[3]) : QByteArray();
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc == 3 ? std::max(1, atoi(argv[2])) : 5;

    TokenList plain, fed, forced;
    bool taken = true;
    Times anchor, one_pass, two_parts;
    best_of(
        runs,
        [&] {
            if (only.isEmpty() || only == "anchor")
                plain = two_passes(path);
        },
        &anchor,
        [&] {
            if (only == "anchor" || only == "parts")
                return;
            Tokenizer tokenizer;
            taken = feed_utf8_text_document(path, tokenizer) == FeedResult::Fed;
            fed = tokenizer.finish();
        },
        &one_pass);
    if (only.isEmpty() || only == "parts") {
        Times unused;
        best_of(
            runs, [] {}, &unused,
            [&] {
                Tokenizer tokenizer;
                taken =
                    taken && feed_utf8_text_document(path, tokenizer, StopFn(), nullptr,
                                                     2 * Tokenizer::kSliceBytes) == FeedResult::Fed;
                forced = tokenizer.finish();
            },
            &two_parts);
    }
    std::printf("%s: %lld tokens, %d distinct words\n", argv[1], static_cast<long long>(fed.total),
                fed.words.size());
    std::printf("anchor: read twice, one tokenizer  %7.1f ms wall %7.1f ms CPU\n",
                anchor.wall * 1e3, anchor.cpu * 1e3);
    std::printf("count's feed                       %7.1f ms wall %7.1f ms CPU   %.2fx as fast "
                "(wall), %.2fx (CPU)\n",
                one_pass.wall * 1e3, one_pass.cpu * 1e3, anchor.wall / one_pass.wall,
                anchor.cpu / one_pass.cpu);
    if (only.isEmpty() || only == "parts")
        std::printf("feed in two parts (forced)         %7.1f ms wall %7.1f ms CPU   %.2fx as fast "
                    "(wall), %.2fx (CPU)\n",
                    two_parts.wall * 1e3, two_parts.cpu * 1e3, anchor.wall / two_parts.wall,
                    anchor.cpu / two_parts.cpu);
    if (!only.isEmpty())
        return 0;
    const bool equal = taken && same(plain, fed) && same(plain, forced);
    std::printf("the tokens are %s\n", equal ? "the same" : "DIFFERENT");
    return equal ? 0 : 1;
}
