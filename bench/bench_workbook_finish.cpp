// Times StatisticsWorkbook::finish alone (the part-of-speech sheet and the
// save, fdatasync included) on a count-sized result, the way a count calls
// it: rows added first, then finish. The anchor, run in the same run, is the
// same finish through the general path (StatisticsWorkbook::Finish::General), cell by
// cell on one thread; both must give the same bytes. Prints the best and
// median wall times and their ratio.
//
//   lexmora-bench-workbook-finish [ROWS] [RUNS] [fast|general]
//
// With a third argument only that path runs (for a profile of it).
//
// Runs in the current folder (so that fdatasync meets a real disk); the
// workbooks are removed afterwards.

#include "sample_rows.h"
#include "stats/statistics_workbook.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

struct Times
{
    std::vector<double> ms;
    QByteArray digest;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

void run_once(const QVector<ResultRow> &rows, bool fast, Times *times)
{
    StatisticsWorkbook workbook(fast ? StatisticsWorkbook::Finish::Fast
                                     : StatisticsWorkbook::Finish::General);
    workbook.begin();
    workbook.expect_rows(rows.size());
    for (const ResultRow &row : rows)
        workbook.add_row(row);
    QElapsedTimer wall;
    wall.start();
    const auto since_boot = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const double started = since_boot();
    QString error;
    if (!workbook.finish(rows, &error))
        std::fprintf(stderr, "finish failed: %s\n", qUtf8Printable(error));
    // For `perf record -k CLOCK_MONOTONIC`: the span of each finish.
    if (qEnvironmentVariableIsSet("LEXMORA_BENCH_MARKS"))
        std::fprintf(stderr, "finish %.6f %.6f\n", started, since_boot());
    times->ms.push_back(double(wall.nsecsElapsed()) / 1e6);
    QFile file(workbook.saved_path());
    if (file.open(QIODevice::ReadOnly)) {
        times->digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        file.close();
    }
    file.remove();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 19345;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    const QVector<ResultRow> rows = sample_rows(count, SampleShape{300000, 13, 9});

    Times fast, general;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    for (int i = 0; i < runs; ++i) { // interleaved: both meet the same load
        if (only != "general")
            run_once(rows, true, &fast);
        if (only != "fast")
            run_once(rows, false, &general);
    }
    if (!only.isEmpty()) {
        const Times &t = only == "fast" ? fast : general;
        std::printf("%s path: best %7.2f median %7.2f ms\n", only.constData(), t.best(),
                    t.median());
        return 0;
    }
    std::printf("StatisticsWorkbook::finish, %d rows, %d runs each, wall ms:\n", count, runs);
    std::printf("  general path (anchor)  best %7.2f  median %7.2f\n", general.best(),
                general.median());
    std::printf("  as built               best %7.2f  median %7.2f\n", fast.best(), fast.median());
    std::printf("  ratio general / built  best %6.2fx  median %6.2fx\n",
                general.best() / fast.best(), general.median() / fast.median());
    std::printf("  same bytes: %s\n", fast.digest == general.digest ? "yes" : "NO");
    return fast.digest == general.digest ? 0 : 1;
}
