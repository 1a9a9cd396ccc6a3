// The corpus tab's example-sentence search: starting the worker and showing
// its messages in textEdit_3.

#include "app/mainwindow.h"
#include "corpus/movie_thread.h"
#include "corpus/search_word.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

void MainWindow::wire_corpus_tab()
{
    connect(pushButton_search, &QPushButton::clicked, this, &MainWindow::pushButton_search_clicked);
    m_movie_text_timer.setSingleShot(true);
    m_movie_text_timer.setInterval(50);
    connect(&m_movie_text_timer, &QTimer::timeout, this, &MainWindow::flush_movie_text);
}

std::unique_ptr<MovieThread> MainWindow::make_movie_thread(int content_type, int sen_num)
{
    return std::make_unique<MovieThread>(content_type, sen_num);
}

void MainWindow::pushButton_search_clicked()
{
    textEdit_3->clear();
    m_movie_text_pending.clear();
    // Messages that an earlier search had already queued belong to the pane
    // just cleared: the generation drops them. A job of another tab that
    // replaces the worker later does not: its output goes elsewhere.
    const quint64 generation = ++m_movie_search_generation;
    int limit = 0;
    if (!search_word::parse_limit(textEdit_2->toPlainText(), &limit)) {
        set_movie_text_show(
            QStringLiteral("例句个数“%1”不是整数，请填写一个整数（例如 10）后再开始整理。")
                .arg(textEdit_2->toPlainText().trimmed()));
        return;
    }
    const int mode =
        radioButton_movie->isChecked() ? search_word::kSubtitleMode : search_word::kArticleMode;
    std::unique_ptr<MovieThread> worker = make_movie_thread(mode, limit);
    connect(worker.get(), &MovieThread::set_movie_text_show_signal, this,
            [this, generation](const QString &text) {
                if (generation == m_movie_search_generation)
                    set_movie_text_show(text);
            });
    set_current_worker(std::move(worker));
}

void MainWindow::set_movie_text_show(const QString &text)
{
    m_movie_text_pending.append(text);
    if (!m_movie_text_timer.isActive())
        m_movie_text_timer.start();
}

void MainWindow::flush_movie_text()
{
    m_movie_text_timer.stop();
    if (m_movie_text_pending.isEmpty())
        return;
    // The same document as appending each text as a plain paragraph: a
    // paragraph break before every text except into an empty pane. Texts
    // come from corpus files, so they are never read as HTML.
    QTextDocument *doc = textEdit_3->document();
    bool empty = doc->isEmpty();
    QString chunk;
    for (const QString &text : qAsConst(m_movie_text_pending)) {
        // A paragraph separator, not "\n": a text ending in "\r" must not
        // pair with it into one line break.
        if (!empty)
            chunk += QChar(QChar::ParagraphSeparator);
        chunk += text;
        empty = empty && text.isEmpty();
    }
    m_movie_text_pending.clear();

    QScrollBar *bar = textEdit_3->verticalScrollBar();
    const bool at_bottom = bar->value() >= bar->maximum();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(chunk);
    if (at_bottom)
        bar->setValue(bar->maximum());
}
