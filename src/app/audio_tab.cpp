// The audio tab: starting the download and compilation jobs and showing
// what MP3Thread reports.

#include "app/mainwindow.h"
#include "audio/audio_fields.h"
#include "audio/mp3_thread.h"
#include "audio/pronunciation_names.h"

#include <QFileDialog>

// Both buttons end in start_mp3_job, which gives the window a new MP3Thread as its current worker
// and starts it; a download needs an accepted workbook path first, and both jobs need accepted
// fields. Words and messages come back as signals. Two counters, one for the worker and one for
// the table, decide whether an arriving word still belongs in the table.
void MainWindow::wire_audio_tab()
{
    connect(btn_get_mp3, &QPushButton::clicked, this, &MainWindow::btn_get_mp3_clicked);
    connect(btn_comb_mp3, &QPushButton::clicked, this, &MainWindow::btn_comb_mp3_clicked);
    m_mp3_scroll_timer.setSingleShot(true);
    // The first row of a burst arms the timer and later ones leave it running, so rows 10 ms apart
    // share a scroll instead of causing one each.
    m_mp3_scroll_timer.setInterval(40);
    connect(&m_mp3_scroll_timer, &QTimer::timeout, tableWidget_3, &QTableWidget::scrollToBottom);
}

// A cancelled dialog gives an empty string, which the caller checks like any other path.
QString MainWindow::MP3openfile()
{
    return QFileDialog::getOpenFileName(
        this, QStringLiteral("选取文件（支持txt docx pdf）"), QStringLiteral("./"),
        QStringLiteral(
            "All Files (*);;Text Files (*.txt);;docx Files (*.docx);;pdf Files (*.pdf)"));
}

// The fields are copied as text at the press, so later edits do not reach a running job. The id is
// 1 for a download and 2 for a compilation, which has no path.
std::unique_ptr<MP3Thread> MainWindow::make_mp3_thread(const QString &path, int thread_id)
{
    return std::make_unique<MP3Thread>(path, thread_id, textEdit_dl_interval->toPlainText(),
                                       textEdit_pl_interval->toPlainText(),
                                       textEdit_repeat_time->toPlainText());
}

// On false the user has already been told why, so callers just return.
bool MainWindow::audio_fields_accepted()
{
    const QString error =
        check_audio_fields(textEdit_dl_interval->toPlainText(), textEdit_pl_interval->toPlainText(),
                           textEdit_repeat_time->toPlainText());
    if (error.isEmpty())
        return true;
    message_box(QStringLiteral("提示"), error);
    return false;
}

void MainWindow::btn_get_mp3_clicked()
{
    const QString path = MP3openfile();
    if (!workbook_path_accepted(path)) {
        message_box(QStringLiteral("提示"),
                    QStringLiteral("文件类型错误，此功能支持Excel文件，请查看帮助了解详细。"));
        return;
    }
    // Every row after the first goes; the first keeps its cells until the
    // first stored word replaces them.
    tableWidget_3->setRowCount(1);
    // Raised along with the cut, before the fields are checked: a late row 40 from a running
    // download would otherwise grow the table back to 41 rows.
    ++m_mp3_table_generation;
    if (!audio_fields_accepted())
        return;
    start_mp3_job(make_mp3_thread(path, 1));
}

void MainWindow::btn_comb_mp3_clicked()
{
    if (!audio_fields_accepted())
        return;
    start_mp3_job(make_mp3_thread(QString(), 2));
}

void MainWindow::start_mp3_job(std::unique_ptr<MP3Thread> worker)
{
    MP3Thread *raw = worker.get();
    // Rows of a download whose table has been cut since (by a later press,
    // even one that started no job) are dropped; jobs of other tabs started
    // since change nothing. Its messages are still shown.
    const quint64 table = m_mp3_table_generation;
    if (raw->thread_id == 1) {
        connect(raw, &MP3Thread::MP3_words_signal, this,
                [this, table](int row, const QString &index, const QString &word,
                              const QString &status) {
                    if (table == m_mp3_table_generation)
                        MP3_add_words_to_table(row, index, word, status);
                });
    }
    connect(raw, &MP3Thread::MP3_show_message_signal, this, &MainWindow::show_message);
    set_current_worker(std::move(worker));
}

void MainWindow::MP3_add_words_to_table(int row, const QString &index, const QString &word,
                                        const QString &status)
{
    // setItem ignores a row that the table does not have, so the table grows first.
    if (row >= tableWidget_3->rowCount())
        tableWidget_3->setRowCount(row + 1);
    tableWidget_3->setItem(row, 0, new QTableWidgetItem(index));
    tableWidget_3->setItem(row, 1, new QTableWidgetItem(word));
    tableWidget_3->setItem(row, 2, new QTableWidgetItem(status));
    // Keeps a blank row at the end: after the cut to one row, row 0 leaves two rows and row 1 then
    // fits without growing.
    tableWidget_3->insertRow(tableWidget_3->rowCount());
    tableWidget_3->setColumnWidth(0, 50);
    tableWidget_3->setColumnWidth(1, 200);
    tableWidget_3->setColumnWidth(2, 200);
    // Scrolling to the bottom is coalesced, as in the result table.
    if (!m_mp3_scroll_timer.isActive())
        m_mp3_scroll_timer.start();
}

void MainWindow::show_message(const QString &text)
{
    if (m_closing)
        return;
    message_box(QStringLiteral("提示"), text);
}
