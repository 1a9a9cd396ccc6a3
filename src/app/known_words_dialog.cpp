#include "app/known_words_dialog.h"

#include "profile/known_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

KnownWordsDialog::KnownWordsDialog(word_list_editor::MessageFn message, word_list_editor::AskFn ask,
                                   QWidget *parent)
    : QDialog(parent), m_message(std::move(message)), m_ask(std::move(ask))
{
    setWindowTitle(QStringLiteral("熟词表"));
    resize(360, 480);
    auto *hint = new QLabel(QStringLiteral("我的熟词.txt：每行一个词，也可用逗号或空格分隔。"
                                           "表中的词在词汇分布和Anki卡片中算作已知。"),
                            this);
    hint->setWordWrap(true);
    editor = new QPlainTextEdit(this);
    editor->setObjectName(QStringLiteral("plainTextEdit_known_words"));
    show_button = new QPushButton(QStringLiteral("查看"), this);
    show_button->setObjectName(QStringLiteral("btn_show_known_words"));
    save_button = new QPushButton(QStringLiteral("保存"), this);
    save_button->setObjectName(QStringLiteral("btn_save_known_words"));
    close_button = new QPushButton(QStringLiteral("关闭"), this);
    close_button->setObjectName(QStringLiteral("btn_close_known_words"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(show_button);
    buttons->addWidget(save_button);
    buttons->addStretch();
    buttons->addWidget(close_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(editor, 1);
    layout->addLayout(buttons);
    connect(show_button, &QPushButton::clicked, this, &KnownWordsDialog::show_list);
    connect(save_button, &QPushButton::clicked, this, &KnownWordsDialog::save_list);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    show_list();
}

void KnownWordsDialog::show_list()
{
    if (word_list_editor::show(profile::known_words_file(), QString(), editor, m_message))
        m_loaded = true;
}

void KnownWordsDialog::save_list()
{
    if (word_list_editor::save(profile::known_words_file(), editor, m_loaded, m_message, m_ask)) {
        m_loaded = true;
        m_saved = true;
    }
}
