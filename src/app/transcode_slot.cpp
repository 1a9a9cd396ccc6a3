// The corpus tab's transcoding button.

#include "app/mainwindow.h"
#include "corpus/transcode.h"

#include <QApplication>

namespace {

// Shows the busy cursor for as long as it lives.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

void MainWindow::pushButton_utf8_clicked()
{
    // Search messages still waiting for the pane's next repaint go first, so
    // that the lines below follow them (or replace them) in order.
    flush_movie_text();
    // A running example-sentence search reads the corpus files; rewriting
    // them under it would mix old and new bytes. The search's messages stay
    // in the pane. A search still waiting for its turn starts after this.
    if (job_running("MovieThread")) {
        textEdit_3->append(
            QStringLiteral("例句查找正在进行，本次未转码。请在查找结束后再点击“转码UTF8”。"));
        return;
    }

    // The walk runs here on the GUI thread, as a single action: nothing else
    // can start on the corpus meanwhile. The starting lines are painted at
    // once and the busy cursor shows until the end.
    const BusyCursor busy;
    textEdit_3->setPlainText(transcode_start_lines().join(QLatin1Char('\n')));
    textEdit_3->viewport()->repaint();
    // A file left alone for its size, or for want of memory, is named here.
    transcode_corpus({}, [this](const QString &line) { textEdit_3->append(line); });
    textEdit_3->append(transcode_done_line());
}
