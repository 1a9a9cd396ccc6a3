// The settings tab: viewing and saving the two word-list files of the
// working directory, in the system code page.

#include "app/mainwindow.h"
#include "common/text_io.h"
#include "stats/word_lists.h"

#include <QFile>
#include <QFileInfo>

void MainWindow::show_word_list(const QString &path, const QString &default_text,
                                QPlainTextEdit *editor)
{
    const QString file_name = QFileInfo(path).fileName();
    if (!QFile::exists(path)) {
        QString error;
        if (!text_io::write_locale_text(path, default_text, &error)) {
            message_box(QStringLiteral("提示"),
                        QStringLiteral("无法创建文件“%1”：%2").arg(file_name, error));
            return;
        }
    }
    QString text;
    switch (text_io::read_locale_text(path, text)) {
    case text_io::ReadStatus::Ok:
        break;
    case text_io::ReadStatus::Undecodable:
        // Show what could be decoded; saving refuses characters the code
        // page cannot hold, so the file is never silently mangled.
        message_box(QStringLiteral("提示"),
                    QStringLiteral("文件“%1”中有系统编码无法识别的字符，已用“\uFFFD”代替显示。")
                        .arg(file_name));
        break;
    case text_io::ReadStatus::Missing:
    case text_io::ReadStatus::Unreadable:
        message_box(QStringLiteral("提示"), QStringLiteral("无法读取文件“%1”。").arg(file_name));
        return;
    }
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    editor->setPlainText(text);
    m_loaded_word_lists.insert(editor);
}

void MainWindow::save_word_list(const QString &path, QPlainTextEdit *editor)
{
    const QFileInfo file(path);
    const QString file_name = file.fileName();
    // An editor never loaded holds nothing of the list (empty after start,
    // or only what was typed): replacing a list with it must be meant.
    if (!m_loaded_word_lists.contains(editor) && file.isFile() && file.size() > 0 &&
        !ask_question(QStringLiteral("提示"),
                      QStringLiteral("还没有点击“查看”载入“%1”。保存会用编辑框中的内容替换"
                                     "文件中现有的词表，确定要保存吗？")
                          .arg(file_name)))
        return;
    QString error;
    if (!text_io::write_locale_text(path, editor->toPlainText(), &error)) {
        message_box(QStringLiteral("提示"),
                    QStringLiteral("保存失败，文件“%1”未被修改：%2").arg(file_name, error));
        return;
    }
    m_loaded_word_lists.insert(editor);
}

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
