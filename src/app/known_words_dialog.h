#pragma once

#include "app/word_list_editor.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// 熟词表: the learner's known-words list (我的熟词.txt) in an editor, shown
// when the dialog opens (a missing list is made empty), saved on "保存" as
// the settings tab saves its lists.
class KnownWordsDialog final : public QDialog
{
    Q_OBJECT

public:
    KnownWordsDialog(word_list_editor::MessageFn message, word_list_editor::AskFn ask,
                     QWidget *parent = nullptr);

    // Whether the list was written since the dialog opened.
    bool saved() const { return m_saved; }

    QPlainTextEdit *editor = nullptr;
    QPushButton *show_button = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *close_button = nullptr;

public slots:
    void show_list();
    void save_list();

private:
    word_list_editor::MessageFn m_message;
    word_list_editor::AskFn m_ask;
    bool m_loaded = false;
    bool m_saved = false;
};
