// The statistics tab's count: starting the worker and showing what it sends.

#include "app/mainwindow.h"
#include "app/result_cell.h"
#include "stats/run_thread.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"

#include <QDebug>

std::unique_ptr<RunThread> MainWindow::make_run_thread(const QStringList &paths,
                                                       const QString &text, int thread_id)
{
    if (thread_id == 3)
        return std::make_unique<RunThread>(text, thread_id);
    return std::make_unique<RunThread>(paths, thread_id);
}

void MainWindow::btn_wordcount_clicked()
{
    QString error;
    if (!word_lists::ensure_stopword_file(&error))
        qWarning().noquote() << "cannot create stopword.txt:" << error;
    copy_run_flags();
    // From here on the table belongs to this press: what the running count
    // still sends (rows, progress, its messages) is dropped, also while the
    // file dialog below runs its own event loop.
    ++m_table_generation;
    tableWidget->clear();
    tableWidget->setRowCount(1);
    tableWidget->setHorizontalHeaderLabels(result_header_labels(QStringLiteral("词典大纲")));

    if (in_mode_action == 0) {
        const QStringList paths = openfile(this);
        if (paths.isEmpty())
            return;
        if (!document_count_accepts(paths))
            return;
        forget_profile_tokens();
        start_count(make_run_thread(paths, QString(), 1));
    } else {
        forget_profile_tokens();
        profile_text = textEdit->toPlainText();
        start_count(make_run_thread(QStringList(), profile_text, 3));
    }
}

void MainWindow::start_count(std::unique_ptr<RunThread> worker)
{
    worker->huanyuan_mode = huanyuan_mode;
    worker->cipintongji_enable = cipintongji_enable;
    RunThread *raw = worker.get();
    // Each connection carries the table it was started for: what a count
    // sends after a later press has cleared the table is dropped. Jobs of
    // other tabs started since change nothing here.
    const quint64 table = m_table_generation;
    auto current = [this, table] { return table == m_table_generation; };
    connect(raw, &RunThread::proessbar_signal, this,
            [this, current](int value, int maximum, int stage) {
                if (current())
                    set_progressbar_value(value, maximum, stage);
            });
    connect(raw, &RunThread::set_text_show_signal, this, [this, current](const QString &text) {
        if (current())
            set_text_show(text);
    });
    connect(raw, &RunThread::tokens_signal, this, [this, current](const CountTokens &tokens) {
        if (current())
            keep_profile_tokens(tokens);
    });
    connect(raw, &RunThread::words_signal, this,
            [this, current](int line, const QString &frequency, const QString &word,
                            const QString &yinbiao, const QString &mean, const QString &collins,
                            const QString &dagang, const QString &my_dagang) {
                if (current())
                    add_words_to_table(line, frequency, word, yinbiao, mean, collins, dagang,
                                       my_dagang);
            });
    connect(raw, &RunThread::workbook_failed_signal, this, [this, current](const QString &reason) {
        if (current())
            workbook_failed(reason);
        else
            qWarning().noquote() << "a replaced count could not save its workbook:" << reason;
    });
    connect(raw, &RunThread::message_signal, this, [this, current](const QString &text) {
        if (!current())
            return;
        // The count has ended without its workbook: the bar stops (a range
        // of 0 to 0 left by an empty count would spin on) and says so.
        progressBar->setRange(0, 1);
        progressBar->setValue(0);
        progressBar->setFormat(QStringLiteral("提示：统计未完成，未导出结果。"));
        message_box(QStringLiteral("提示"), text);
    });
    // The count that this press replaces stops at once; any other job runs
    // to its end first.
    stop_replaced_counts();
    set_current_worker(std::move(worker));
}

void MainWindow::set_text_show(const QString &text)
{
    profile_text = text; // the documents' text, which the count cuts
    end_pane_colours();
    textEdit->setText(text);
}

void MainWindow::workbook_failed(const QString &reason)
{
    // The completion text already claims the results were exported.
    progressBar->setFormat(QStringLiteral("提示：统计结果未能导出到软件文件夹！"));
    message_box(QStringLiteral("提示"), QStringLiteral("统计结果保存失败：%1").arg(reason));
}

void MainWindow::set_progressbar_value(int value, int maximum, int stage)
{
    if (stage == 1)
        progressBar->setFormat(QStringLiteral("正在进行单词词形还原中..."));
    else if (stage == 2)
        progressBar->setFormat(QStringLiteral("正在进行词频统计中..."));
    // QProgressBar's own range rules apply: an out-of-range value is ignored
    // unless the range is 0..0, and a new maximum that leaves the value
    // outside resets the bar.
    progressBar->setValue(value);
    progressBar->setMaximum(maximum);
    if (value == maximum) {
        progressBar->setFormat(QStringLiteral(
            "提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！"));
        progressBar->setValue(0);
    }
}

void MainWindow::add_words_to_table(int line, const QString &frequency, const QString &word,
                                    const QString &yinbiao, const QString &mean,
                                    const QString &collins, const QString &dagang,
                                    const QString &my_dagang)
{
    const QString cells[7] = {frequency, word,    QLatin1Char('[') + yinbiao + QLatin1Char(']'),
                              mean,      collins, dagang,
                              my_dagang};
    for (int column = 0; column < 7; ++column)
        tableWidget->setItem(line, column, new ResultCell(cells[column]));
    tableWidget->insertRow(tableWidget->rowCount());
    if (!m_scroll_timer.isActive())
        m_scroll_timer.start();
}
