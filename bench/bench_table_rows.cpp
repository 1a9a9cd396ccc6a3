// How the result table takes a long count: 50,000 rows through the window's
// own slots, once as RunThread sends them (batches of rows and progress
// values, add_count_steps) and once one row per call (add_words_to_table,
// the row-by-row result), with the event loop run between the calls as the
// queued signals would run it. Prints each one's total time and the longest
// gap between two turns of the event loop (what a user feels as a frozen
// window).

#include "app/mainwindow.h"
#include "stats/run_thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

ResultRow row_at(int i, int rows)
{
    ResultRow row;
    row.line = i;
    row.frequency = QString::number(rows - i);
    row.word = QStringLiteral("word%1").arg(i);
    row.yinbiao = QStringLiteral("wɜːd");
    row.mean = QStringLiteral("n. 单词；话语 v. 措辞");
    row.collins = QStringLiteral("-");
    row.dagang = QStringLiteral("cet4 cet6");
    row.my_dagang = QStringLiteral("否");
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = 50000;
    int status = 0;
    for (const bool batched : {true, false}) {
        MainWindow window;
        window.show();
        window.tableWidget->setRowCount(1);
        app.processEvents();

        // A zero-interval timer ticks once per turn of the event loop.
        qint64 longest = 0;
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = qMax(longest, gap.nsecsElapsed());
            gap.start();
        });
        gap.start();
        tick.start();

        QElapsedTimer total;
        total.start();
        const int batch = batched ? 1000 : 200;
        CountStepBatcher batcher(
            [&window](const CountSteps &steps) { window.add_count_steps(steps); });
        batcher.add_progress(1, rows, 2);
        for (int i = 0; i < rows; i += batch) {
            if (batched) {
                // As the run sends them: a row, then its progress value.
                for (int k = i; k < qMin(rows, i + batch); ++k) {
                    batcher.add_row(row_at(k, rows));
                    batcher.add_progress(k + 2, rows, 2);
                }
                batcher.flush();
            } else {
                for (int k = i; k < qMin(rows, i + batch); ++k) {
                    const ResultRow row = row_at(k, rows);
                    window.add_words_to_table(row.line, row.frequency, row.word, row.yinbiao,
                                              row.mean, row.collins, row.dagang, row.my_dagang);
                    window.set_progressbar_value(k + 2, rows, 2);
                }
            }
            app.processEvents();
        }
        // The rest of the batches, a slice per turn.
        while (window.tableWidget->rowCount() < rows + 1 || !window.tableWidget->item(rows - 1, 1))
            app.processEvents();
        const double seconds = total.nsecsElapsed() / 1e9;
        app.processEvents();
        std::printf("table rows, %s: %d rows in %.2f s (%.0f rows/s); longest gap between two "
                    "turns of the event loop: %.0f ms\n",
                    batched ? "batches as a count sends them" : "one call per row", rows, seconds,
                    rows / seconds, longest / 1e6);
        if (window.tableWidget->rowCount() != rows + 1)
            status = 1;
    }
    return status;
}
