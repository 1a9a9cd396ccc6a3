// The corpus pane under a long search: 20,000 messages through the window's
// batched slot against appending each to a QTextEdit as it arrives (the
// anchor). Prints both times, their ratio, the longest stall between two
// chances to repaint, and whether both panes hold the same text.

#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextEdit>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 20000;
    const int batch = 100; // messages delivered between two event-loop turns
    QStringList texts;
    for (int i = 0; i < messages; ++i)
        texts << QStringLiteral("查找：  word%1  Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,"
                                "I go home with word%1 tonight\n")
                     .arg(i % 2000);

    MainWindow window;
    window.show();
    window.tabWidget_sum->setCurrentWidget(window.tab_movie);
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer slice;
    slice.start();
    qint64 worst = 0;
    for (int i = 0; i < messages; ++i) {
        window.set_movie_text_show(texts.at(i));
        if (i % batch == batch - 1) {
            app.processEvents();
            worst = qMax(worst, slice.restart());
        }
    }
    window.flush_movie_text_now();
    app.processEvents();
    const double batched_s = timer.nsecsElapsed() / 1e9;

    QTextEdit anchor;
    anchor.resize(891, 481);
    anchor.show();
    timer.restart();
    slice.restart();
    qint64 anchor_worst = 0;
    for (int i = 0; i < messages; ++i) {
        anchor.append(texts.at(i));
        if (i % batch == batch - 1) {
            app.processEvents();
            anchor_worst = qMax(anchor_worst, slice.restart());
        }
    }
    app.processEvents();
    const double anchor_s = timer.nsecsElapsed() / 1e9;

    const bool same = anchor.toPlainText() == window.textEdit_3->toPlainText();
    std::printf("corpus pane: %d messages; batched %.2f s (longest stall %lld ms), one append "
                "each %.2f s (longest stall %lld ms), ratio %.1fx, same text: %s\n",
                messages, batched_s, static_cast<long long>(worst), anchor_s,
                static_cast<long long>(anchor_worst), anchor_s / batched_s, same ? "yes" : "NO");
    return same ? 0 : 1;
}
