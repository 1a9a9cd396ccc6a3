// How the result table takes a long count: 50,000 rows through the window's
// own row slot, with the event loop run between batches as the queued
// signals would. Prints the total time and the longest stall between two
// chances to repaint (what a user feels as a frozen window).

#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    window.tableWidget->setRowCount(1);

    const int rows = 50000;
    const int batch = 200;
    QElapsedTimer total;
    total.start();
    qint64 worst = 0;
    QElapsedTimer slice;
    slice.start();
    for (int i = 0; i < rows; ++i) {
        window.add_words_to_table(i, QString::number(rows - i), QStringLiteral("word%1").arg(i),
                                  QStringLiteral("wɜːd"), QStringLiteral("n. 单词；话语 v. 措辞"),
                                  QStringLiteral("-"), QStringLiteral("cet4 cet6"),
                                  QStringLiteral("否"));
        if (i % batch == batch - 1) {
            app.processEvents();
            worst = qMax(worst, slice.restart());
        }
    }
    app.processEvents();
    const double seconds = total.elapsed() / 1000.0;
    std::printf("table rows: %d rows in %.2f s (%.0f rows/s); longest stall per %d rows: %lld ms\n",
                rows, seconds, rows / seconds, batch, static_cast<long long>(worst));
    return window.tableWidget->rowCount() == rows + 1 ? 0 : 1;
}
