#include "app/word_list_editor.h"

#include "common/text_io.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace word_list_editor {

bool show(const QString &path, const QString &default_text, QPlainTextEdit *editor,
          const MessageFn &message)
{
    const QString file_name = QFileInfo(path).fileName();
    if (!QFile::exists(path)) {
        QString error;
        if (!text_io::write_locale_text(path, default_text, &error)) {
            message(QStringLiteral("提示"),
                    QStringLiteral("无法创建文件“%1”：%2").arg(file_name, error));
            return false;
        }
    }
    QString text;
    switch (text_io::read_locale_text(path, text)) {
    case text_io::ReadStatus::Ok:
        break;
    case text_io::ReadStatus::Undecodable:
        // Show what could be decoded; saving refuses characters the code
        // page cannot hold, so the file is never silently mangled.
        message(QStringLiteral("提示"),
                QStringLiteral("文件“%1”中有系统编码无法识别的字符，已用“\uFFFD”代替显示。")
                    .arg(file_name));
        break;
    case text_io::ReadStatus::Missing:
    case text_io::ReadStatus::Unreadable:
        message(QStringLiteral("提示"), QStringLiteral("无法读取文件“%1”。").arg(file_name));
        return false;
    }
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    editor->setPlainText(text);
    return true;
}

bool save(const QString &path, QPlainTextEdit *editor, bool loaded, const MessageFn &message,
          const AskFn &ask)
{
    const QFileInfo file(path);
    const QString file_name = file.fileName();
    // An editor never loaded holds nothing of the list (empty after start,
    // or only what was typed): replacing a list with it must be meant.
    if (!loaded && file.isFile() && file.size() > 0 &&
        !ask(QStringLiteral("提示"),
             QStringLiteral("还没有点击“查看”载入“%1”。保存会用编辑框中的内容替换"
                            "文件中现有的词表，确定要保存吗？")
                 .arg(file_name)))
        return false;
    QString error;
    if (!text_io::write_locale_text(path, editor->toPlainText(), &error)) {
        message(QStringLiteral("提示"),
                QStringLiteral("保存失败，文件“%1”未被修改：%2").arg(file_name, error));
        return false;
    }
    return true;
}

} // namespace word_list_editor
