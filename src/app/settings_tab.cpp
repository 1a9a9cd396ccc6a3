// The settings tab: viewing and saving the two word-list files of the
// working directory, in the system code page.

#include "app/mainwindow.h"
#include "app/word_list_editor.h"
#include "stats/word_lists.h"

void MainWindow::show_word_list(const QString &path, const QString &default_text,
                                QPlainTextEdit *editor)
{
    if (word_list_editor::show(
            path, default_text, editor,
            [this](const QString &title, const QString &text) { message_box(title, text); }))
        m_loaded_word_lists.insert(editor);
}

void MainWindow::save_word_list(const QString &path, QPlainTextEdit *editor)
{
    if (word_list_editor::save(
            path, editor, m_loaded_word_lists.contains(editor),
            [this](const QString &title, const QString &text) { message_box(title, text); },
            [this](const QString &title, const QString &text) {
                return ask_question(title, text);
            }))
        m_loaded_word_lists.insert(editor);
}

// Showing and saving must name the same file and editor, or one list would be written over the
// other.
void MainWindow::btn_show_stopword_clicked()
{
    show_word_list(word_lists::stopword_file(), word_lists::default_stopword_text(), plainTextEdit);
}

void MainWindow::btn_save_stopword_clicked()
{
    save_word_list(word_lists::stopword_file(), plainTextEdit);
}

void MainWindow::btn_show_dagang_clicked()
{
    show_word_list(word_lists::my_dagang_file(), word_lists::default_my_dagang_text(),
                   plainTextEdit_dagang);
}

void MainWindow::btn_save_dagang_clicked()
{
    save_word_list(word_lists::my_dagang_file(), plainTextEdit_dagang);
}
