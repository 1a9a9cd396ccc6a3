// The statistics tab's count: starting the worker and showing what it sends.

#include "app/mainwindow.h"
#include "app/result_cell.h"
#include "app/text_pane.h"
#include "stats/run_thread.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"

#include <QDebug>
#include <QSignalBlocker>
#include <algorithm>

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
    forget_count_queue();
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
        profile_text = pane_text();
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
    // All of it is shown in the order sent, after the rows sent before it.
    const auto queued = [this, current](std::function<void()> action) {
        if (current())
            queue_count_event(CountEvent{nullptr, 0, 0, std::move(action)});
    };
    connect(raw, &RunThread::count_steps_signal, this, [this, current](const CountSteps &steps) {
        if (current())
            queue_count_event(CountEvent{std::make_shared<const CountSteps>(steps), 0, 0, {}});
    });
    connect(raw, &RunThread::set_text_show_signal, this,
            [this, queued](const QString &text) { queued([this, text] { set_text_show(text); }); });
    connect(raw, &RunThread::tokens_signal, this, [this, queued](const CountTokens &tokens) {
        queued([this, tokens] { keep_profile_tokens(tokens); });
    });
    connect(raw, &RunThread::workbook_failed_signal, this,
            [this, current, queued](const QString &reason) {
                if (current())
                    queued([this, reason] { workbook_failed(reason); });
                else
                    qWarning().noquote()
                        << "a replaced count could not save its workbook:" << reason;
            });
    connect(raw, &RunThread::message_signal, this, [this, queued](const QString &text) {
        queued([this, text] {
            // The count has ended without its workbook: the bar stops (a
            // range of 0 to 0 left by an empty count would spin on) and
            // says so.
            progressBar->setRange(0, 1);
            progressBar->setValue(0);
            progressBar->setFormat(QStringLiteral("提示：统计未完成，未导出结果。"));
            message_box(QStringLiteral("提示"), text);
        });
    });
    // The count that this press replaces stops at once; any other job runs
    // to its end first.
    stop_replaced_counts();
    set_current_worker(std::move(worker));
}

QString MainWindow::pane_text() const
{
    return m_pane->plain_text();
}

void MainWindow::set_text_show(const QString &text)
{
    profile_text = text; // the documents' text, which the count cuts
    end_pane_colours();
    m_pane->show_text(text);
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

void MainWindow::add_rows_to_table(const ResultRow *rows, int count)
{
    // As add_words_to_table row by row: row `line` takes the cells when it
    // exists at that point, and every row appends one empty row.
    hold_table_paint();
    const int before = tableWidget->rowCount();
    tableWidget->setRowCount(before + count);
    // The view hears of the new cells once, not cell by cell: a cell's own
    // notice costs as much as the cell.
    QAbstractItemModel *model = tableWidget->model();
    int first = -1;
    int last = -1;
    {
        const QSignalBlocker quiet(model);
        for (int i = 0; i < count; ++i) {
            const ResultRow &row = rows[i];
            if (row.line < 0 || row.line >= before + i)
                continue;
            const QString cells[7] = {
                row.frequency, row.word,    QLatin1Char('[') + row.yinbiao + QLatin1Char(']'),
                row.mean,      row.collins, row.dagang,
                row.my_dagang};
            for (int column = 0; column < 7; ++column)
                tableWidget->setItem(row.line, column, new ResultCell(cells[column]));
            first = first < 0 ? row.line : std::min(first, row.line);
            last = std::max(last, row.line);
        }
    }
    if (first >= 0)
        emit model->dataChanged(model->index(first, 0), model->index(last, 6));
    if (count > 0 && !m_scroll_timer.isActive())
        m_scroll_timer.start();
}

void MainWindow::hold_table_paint()
{
    // While rows keep coming the table is painted once per interval, not at
    // every turn of the event loop: a paint of the styled table costs as
    // much as a thousand rows.
    if (!m_table_paint.isActive()) {
        m_table_paint.start();
        return;
    }
    if (tableWidget->updatesEnabled())
        tableWidget->setUpdatesEnabled(false);
}

void MainWindow::release_table_paint()
{
    m_table_paint.stop();
    tableWidget->setUpdatesEnabled(true);
}

void MainWindow::add_count_steps(const CountSteps &steps)
{
    queue_count_event(CountEvent{std::make_shared<const CountSteps>(steps), 0, 0, {}});
}

void MainWindow::queue_count_event(CountEvent event)
{
    m_count_queue.push_back(std::move(event));
    // A slice lasts until the event loop turns: what arrives meanwhile shares it.
    if (!m_count_turn.isActive()) {
        m_count_slice.start();
        m_count_turn.start();
    }
    run_count_queue();
}

void MainWindow::forget_count_queue()
{
    m_count_queue.clear();
    m_queued_progress.reset();
    release_table_paint();
}

void MainWindow::queue_progress(const CountProgress &next)
{
    // A value shown on the bar repaints it at once, and with it all that
    // waits to be painted: of a run of values that leave the bar as the
    // last of them does (same stage text, inside the range the bar has
    // already), only the last is set.
    if (m_queued_progress) {
        const CountProgress &queued = *m_queued_progress;
        const auto inside = [&next](int value) { return value >= 0 && value < next.maximum; };
        const bool same_bar = (next.stage == 1 || next.stage == 2) && queued.stage == next.stage &&
                              queued.maximum == next.maximum && progressBar->minimum() == 0 &&
                              progressBar->maximum() == next.maximum && inside(queued.value) &&
                              inside(next.value);
        if (!same_bar)
            apply_queued_progress();
    }
    m_queued_progress = next;
}

void MainWindow::apply_queued_progress()
{
    if (!m_queued_progress)
        return;
    const CountProgress progress = *m_queued_progress;
    m_queued_progress.reset();
    set_progressbar_value(progress.value, progress.maximum, progress.stage);
    // The closing value follows the last row: the table is painted with it.
    if (progress.value >= progress.maximum)
        release_table_paint();
}

void MainWindow::run_count_queue()
{
    // An action may open a box, whose own event loop must not start another
    // slice in the middle of this one.
    if (m_count_queue_running)
        return;
    m_count_queue_running = true;
    // A batch's rows go in in runs, each run grown in one go; the time is
    // looked at between runs.
    constexpr int kRun = 256;
    while (!m_count_queue.empty() && m_count_slice.elapsed() < kCountSliceMs) {
        CountEvent &event = m_count_queue.front();
        if (event.action) {
            const std::function<void()> action = std::move(event.action);
            m_count_queue.pop_front();
            apply_queued_progress();
            release_table_paint();
            action();
            continue;
        }
        const CountSteps &steps = *event.steps;
        // Each progress value after the rows it came after.
        const auto progress_until = [&](int rows) {
            for (; event.next_progress < steps.progress.size() &&
                   steps.progress.at(event.next_progress).rows_before <= rows;
                 ++event.next_progress) {
                queue_progress(steps.progress.at(event.next_progress));
            }
        };
        progress_until(event.next_row);
        const int until = std::min(steps.rows.size(), event.next_row + kRun);
        add_rows_to_table(steps.rows.constData() + event.next_row, until - event.next_row);
        event.next_row = until;
        progress_until(event.next_row);
        if (event.next_row == steps.rows.size() && event.next_progress == steps.progress.size())
            m_count_queue.pop_front();
    }
    apply_queued_progress();
    // Whatever is left waits for the next turn, also after a box that an
    // action opened has run its own loop.
    if (!m_count_queue.empty() && !m_count_turn.isActive())
        m_count_turn.start();
    m_count_queue_running = false;
}
