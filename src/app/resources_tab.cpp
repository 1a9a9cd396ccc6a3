// The resources tab: a keyword search at the resource search service, run
// on the GUI thread. The window stays blocked until the lines are added.

#include "app/mainwindow.h"
#include "netsearch/resource_search.h"

#include <QGuiApplication>

void MainWindow::pushButton_sousuo_clicked()
{
    // The search waits in a local event loop; timers and queued signals
    // still run there, so guard against anything starting a second search.
    if (m_search_running)
        return;
    m_search_running = true;
    pushButton_sousuo->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    const netsearch::SearchOutcome outcome = netsearch::search_resources(
        netsearch::build_search_settings(), textEdit_keyword->toPlainText(), search_timeout_ms);
    for (const QString &line : outcome.lines)
        plainTextEdit_2->appendPlainText(line);
    if (!outcome.failure.isEmpty())
        plainTextEdit_2->appendPlainText(outcome.failure);

    QGuiApplication::restoreOverrideCursor();
    pushButton_sousuo->setEnabled(true);
    m_search_running = false;
}
