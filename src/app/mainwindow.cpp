#include "app/mainwindow.h"

#include "app/text_pane.h"
#include "common/resource_path.h"
#include "stats/run_thread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>

namespace {

QString start_text_head()
{
    return QStringLiteral("当前操作模式已切换为【文档导入】模式，\n请点击【打开】进行文档导入。");
}

// Starts with a line of blanks, so that appending it below the head leaves a visible gap between
// the two.
QString start_text_tail()
{
    const QString blanks8(8, QLatin1Char(' '));
    const QStringList lines = {
        blanks8,
        QStringLiteral("详细的功能介绍和使用方法请到【使用帮助】页查看。") + blanks8,
        QStringLiteral("初次使用，请仔细耐心阅读帮助。") + blanks8,
        QStringLiteral("词频统计仅支持txt、docx、pdf三种格式！") + blanks8,
        QStringLiteral("文档编码仅支持utf8编码！") + blanks8,
        QStringLiteral("最后，") + QString(9, QLatin1Char(' ')),
        QStringLiteral("谢谢之前所有支持和帮助的朋友。尽管素未谋面，却都记在心里了。") + blanks8,
        QStringLiteral("软件功能有限，不足之处，还望海涵，反馈。谢谢！") + blanks8,
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setupUi(this);
    m_pane = new TextPane(textEdit);
    tabWidget_sum->setCurrentIndex(0);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    connect(doc_in_action, &QAction::triggered, this, &MainWindow::doc_in_action_checked);
    connect(cp_in_action, &QAction::triggered, this, &MainWindow::cp_in_action_checked);
    connect(huanyuan_action, &QAction::triggered, this, &MainWindow::huanyuan_action_checked);
    connect(cipintongji_action, &QAction::triggered, this, &MainWindow::cipintongji_action_checked);
    connect(pushButton_close, &QPushButton::clicked, this, &MainWindow::quit_APP);

    setWindowIcon(QIcon(resource_path(QStringLiteral("./data/c.ico"))));
    wire_buttons();
    color_cnt = 0;
    tableWidget->setHorizontalHeaderLabels(result_header_labels(QStringLiteral("词典标注大纲")));
    doc_in_action->setChecked(true);
    cp_in_action->setChecked(false);
    huanyuan_action->setChecked(true);
    cipintongji_action->setChecked(true);
    menu->setTitle(QStringLiteral("【文档导入】模式"));
    btn_wordcount->setText(QStringLiteral("打开"));
    textEdit->setText(start_text_head());
    textEdit->append(start_text_tail());
    copy_run_flags();

    m_scroll_timer.setSingleShot(true);
    m_scroll_timer.setInterval(40);
    connect(&m_scroll_timer, &QTimer::timeout, tableWidget, &QTableWidget::scrollToBottom);
    m_table_paint.setSingleShot(true);
    m_table_paint.setInterval(kTablePaintMs);
    connect(&m_table_paint, &QTimer::timeout, this,
            [this] { tableWidget->setUpdatesEnabled(true); });
    m_count_turn.setSingleShot(true);
    m_count_turn.setInterval(0);
    connect(&m_count_turn, &QTimer::timeout, this, [this] {
        if (m_count_queue.empty())
            return;
        m_count_slice.start();
        m_count_turn.start();
        run_count_queue();
    });

    textEdit_2->setText(QStringLiteral("10"));
    tableWidget_3->setColumnCount(3);
    tableWidget_3->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("单词"), QStringLiteral("结果")});
    textEdit_dl_interval->setText(QStringLiteral("2"));
    textEdit_pl_interval->setText(QStringLiteral("1"));
    textEdit_repeat_time->setText(QStringLiteral("1"));
}

MainWindow::~MainWindow()
{
    // Every worker's destructor waits for its run, which has been asked to
    // stop and ends early.
    stop_all_jobs();
    m_earlier_workers.clear();
    thread.reset();
}

// The order has to match the cells that add_words_to_table writes, from frequency in column 0 to
// the user's own list in column 6.
QStringList MainWindow::result_header_labels(const QString &column5)
{
    return {QStringLiteral("词频"),      QStringLiteral("单词"),        QStringLiteral("音标"),
            QStringLiteral("词义"),      QStringLiteral("Collins词频"), column5,
            QStringLiteral("自定义大纲")};
}

void MainWindow::wire_buttons()
{
    connect(btn_wordcount, &QPushButton::clicked, this, &MainWindow::btn_wordcount_clicked);
    connect(tableWidget, &QTableWidget::cellClicked, this, &MainWindow::get_table_value);
    connect(pushButton_clear, &QPushButton::clicked, this, &MainWindow::pushButton_clear_clicked);
    connect(pushButton_exfile, &QPushButton::clicked, this, &MainWindow::pushButton_exfile_clicked);
    connect(btn_show_stopword, &QPushButton::clicked, this, &MainWindow::btn_show_stopword_clicked);
    connect(btn_save_stopword, &QPushButton::clicked, this, &MainWindow::btn_save_stopword_clicked);
    connect(btn_show_dagang, &QPushButton::clicked, this, &MainWindow::btn_show_dagang_clicked);
    connect(btn_save_dagang, &QPushButton::clicked, this, &MainWindow::btn_save_dagang_clicked);
    connect(pushButton_duibi, &QPushButton::clicked, this, &MainWindow::pushButton_duibi_clicked);
    connect(pushButton_duibi_txt, &QPushButton::clicked, this,
            &MainWindow::pushButton_duibi_txt_clicked);
    wire_corpus_tab();
    connect(pushButton_utf8, &QPushButton::clicked, this, &MainWindow::pushButton_utf8_clicked);
    connect(pushButton_sousuo, &QPushButton::clicked, this, &MainWindow::pushButton_sousuo_clicked);
    wire_audio_tab();
    wire_profile_tab();
    wire_file_drops();
}

// Toggling an entry during a count leaves that count alone; the new state applies from the next
// call of this method.
void MainWindow::copy_run_flags()
{
    huanyuan_mode = huanyuan_mode_action;
    cipintongji_enable = cipintongji_mode_action;
}

bool MainWindow::job_started(const QThread *worker) const
{
    return worker->isRunning() || worker->isFinished();
}

bool MainWindow::job_ended(const QThread *worker) const
{
    return m_ended_workers.contains(worker);
}

void MainWindow::release_worker(std::unique_ptr<QThread> worker)
{
    if (!worker)
        return;
    // An ended worker has sent finished() already: this wait is over at once.
    worker->wait();
    m_ended_workers.remove(worker.get());
    m_stopping_workers.remove(worker.get());
}

void MainWindow::set_current_worker(std::unique_ptr<QThread> worker)
{
    if (m_closing) {
        release_worker(std::move(worker)); // never started
        return;
    }
    if (thread) {
        if (job_ended(thread.get()))
            release_worker(std::move(thread));
        else
            m_earlier_workers.push_back(std::move(thread));
    }
    thread = std::move(worker);
    if (!thread)
        return;
    // Queued behind every signal the run sent: once it arrives, all of them
    // have been handled.
    QThread *raw = thread.get();
    connect(raw, &QThread::finished, this, [this, raw] { worker_ended(raw); });
    start_next_job();
}

bool MainWindow::has_jobs() const
{
    if (thread && !job_ended(thread.get()))
        return true;
    return !m_earlier_workers.empty();
}

bool MainWindow::job_running(const char *worker_class) const
{
    const auto running = [worker_class](const QThread *worker) {
        return worker && worker->isRunning() && worker->inherits(worker_class);
    };
    if (running(thread.get()))
        return true;
    for (const auto &earlier : m_earlier_workers) {
        if (running(earlier.get()))
            return true;
    }
    return false;
}

void MainWindow::worker_ended(QThread *worker)
{
    m_ended_workers.insert(worker);
    for (auto it = m_earlier_workers.begin(); it != m_earlier_workers.end();) {
        if (job_ended(it->get())) {
            release_worker(std::move(*it));
            it = m_earlier_workers.erase(it);
        } else {
            ++it;
        }
    }
    start_next_job();
}

void MainWindow::start_next_job()
{
    if (m_closing)
        return;
    // One job at a time, in the order they were stored; a count that is
    // winding down after a stop request lets the next one start.
    std::vector<QThread *> order;
    for (const auto &earlier : m_earlier_workers)
        order.push_back(earlier.get());
    if (thread)
        order.push_back(thread.get());
    for (QThread *worker : order) {
        if (job_ended(worker) || m_stopping_workers.contains(worker))
            continue;
        if (!job_started(worker))
            worker->start();
        return;
    }
}

void MainWindow::stop_replaced_counts()
{
    const auto is_count = [](const QThread *worker) {
        const auto *run = qobject_cast<const RunThread *>(worker);
        return run && (run->thread_id == 1 || run->thread_id == 3);
    };
    const auto stop = [this](QThread *worker) {
        worker->requestInterruption();
        m_stopping_workers.insert(worker);
    };
    for (auto it = m_earlier_workers.begin(); it != m_earlier_workers.end();) {
        QThread *worker = it->get();
        if (!is_count(worker) || job_ended(worker)) {
            ++it;
        } else if (job_started(worker)) {
            stop(worker);
            ++it;
        } else {
            release_worker(std::move(*it));
            it = m_earlier_workers.erase(it);
        }
    }
    if (thread && is_count(thread.get()) && !job_ended(thread.get())) {
        if (job_started(thread.get()))
            stop(thread.get());
        else
            release_worker(std::move(thread));
    }
}

void MainWindow::stop_all_jobs()
{
    m_closing = true;
    // What the jobs have sent and the window has not handled yet goes
    // unseen; the slots check m_closing for whatever is sent after this.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    forget_count_queue();
    ++m_table_generation;
    ++m_mp3_table_generation;
    ++m_movie_search_generation;
    for (auto it = m_earlier_workers.begin(); it != m_earlier_workers.end();) {
        if (job_started(it->get())) {
            (*it)->requestInterruption();
            ++it;
        } else {
            release_worker(std::move(*it));
            it = m_earlier_workers.erase(it);
        }
    }
    if (thread) {
        if (job_started(thread.get()))
            thread->requestInterruption();
        else
            release_worker(std::move(thread));
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    stop_all_jobs();
    QMainWindow::closeEvent(event);
}

QStringList MainWindow::openfile(QWidget *parent)
{
    return QFileDialog::getOpenFileNames(
        parent, QStringLiteral("选取文件（支持txt docx pdf）"), QStringLiteral("./"),
        QStringLiteral(
            "All Files (*);;Text Files (*.txt);;docx Files (*.docx);;pdf Files (*.pdf);;") +
            readable_documents_filter());
}

QString MainWindow::save_file_name()
{
    // No start folder: the dialog opens where a file dialog was last used.
    return QFileDialog::getSaveFileName(this, QStringLiteral("文件保存"), QString(),
                                        QStringLiteral(".xls(*.xls)"));
}

void MainWindow::message_box(const QString &title, const QString &text)
{
    QMessageBox::information(this, title, text);
}

bool MainWindow::ask_question(const QString &title, const QString &text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Both marks are set outright, so choosing the mode already in force leaves its entry checked. The
// text pane's content is replaced by the hint.
void MainWindow::doc_in_action_checked()
{
    in_mode_action = 0;
    cp_in_action->setChecked(false);
    doc_in_action->setChecked(true);
    menu->setTitle(QStringLiteral("【文档导入】模式"));
    btn_wordcount->setText(QStringLiteral("导入文档"));
    end_pane_colours();
    textEdit->setText(QStringLiteral("当前操作模式已切换为【文档导入】模式，\n"
                                     "请点击【导入文档】进行文档导入。\n"
                                     "点击左上角菜单栏进行切换"));
}

void MainWindow::cp_in_action_checked()
{
    // From now on the count button reads the text pane instead of opening the file dialog.
    in_mode_action = 1;
    doc_in_action->setChecked(false);
    cp_in_action->setChecked(true);
    menu->setTitle(QStringLiteral("【文本复制粘贴】模式"));
    btn_wordcount->setText(QStringLiteral("开始统计"));
    end_pane_colours();
    textEdit->setText(QStringLiteral("当前操作模式已切换为【文本复制粘贴】模式，\n"
                                     "请将需要统计的文本复制粘贴到这里，\n"
                                     "点击【开始统计】即可。\n"
                                     "中文不会被统计。"));
}

void MainWindow::flip_toggle(int &state, QAction *entry, const QString &on_text,
                             const QString &off_text)
{
    // The stored state decides, not the check mark the menu already flipped.
    state = state == 0 ? 1 : 0;
    entry->setChecked(state == 1);
    end_pane_colours();
    m_pane->append_paragraph(QLatin1Char('\n') + (state == 1 ? on_text : off_text));
}

void MainWindow::huanyuan_action_checked()
{
    flip_toggle(huanyuan_mode_action, huanyuan_action, QStringLiteral("词形还原"),
                QStringLiteral("不进行词形还原"));
}

void MainWindow::cipintongji_action_checked()
{
    flip_toggle(cipintongji_mode_action, cipintongji_action, QStringLiteral("统计词频"),
                QStringLiteral("不统计词频"));
}

void MainWindow::quit_APP()
{
    stop_all_jobs();
    QCoreApplication::quit();
}
