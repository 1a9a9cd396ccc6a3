// The word-list comparison tab: choosing two files and starting the
// comparison worker, and what it reports.

#include "app/mainwindow.h"
#include "compare/compare_jobs.h"
#include "stats/run_thread.h"

#include <QFileDialog>

QStringList MainWindow::open_some_files()
{
    return QFileDialog::getOpenFileNames(this, QStringLiteral("只能选择两个文件对比"),
                                         QStringLiteral("./"),
                                         QStringLiteral("All Files (*);;Text Files (*.xls)"));
}

void MainWindow::pushButton_duibi_clicked()
{
    start_comparison(2);
}

void MainWindow::pushButton_duibi_txt_clicked()
{
    start_comparison(4);
}

void MainWindow::start_comparison(int thread_id)
{
    const QStringList paths = open_some_files();
    if (paths.size() != 2)
        return;
    std::unique_ptr<RunThread> worker = make_run_thread(paths, QString(), thread_id);
    compare::attach_compare_jobs(*worker);
    // A comparison that ended before the next job started still saved its
    // workbook or failed, and says so.
    connect(worker.get(), &RunThread::save_compare_file_signal, this,
            &MainWindow::save_compare_file);
    connect(worker.get(), &RunThread::compare_failed_signal, this, &MainWindow::compare_failed);
    set_current_worker(std::move(worker));
}

void MainWindow::save_compare_file(const QString &text)
{
    if (m_closing)
        return;
    if (text == QLatin1String("1"))
        message_box(QStringLiteral("温馨提示"),
                    QStringLiteral("保存成功，快去软件所在目录看看吧！"));
}

void MainWindow::compare_failed(const QString &reason)
{
    if (m_closing)
        return;
    message_box(QStringLiteral("提示"), QStringLiteral("单词表对比失败：%1").arg(reason));
}
