#include "app/deck_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

DeckOptionsDialog::DeckOptionsDialog(const DeckChoice &start, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("导出Anki卡片"));
    deck_name = new QLineEdit(start.deck_name, this);
    deck_name->setObjectName(QStringLiteral("lineEdit_deck_name"));
    limit = new QSpinBox(this);
    limit->setObjectName(QStringLiteral("spinBox_deck_limit"));
    limit->setRange(0, 1000000);
    limit->setSpecialValueText(QStringLiteral("全部"));
    limit->setValue(start.limit);
    min_count = new QSpinBox(this);
    min_count->setObjectName(QStringLiteral("spinBox_deck_min_count"));
    min_count->setRange(1, 1000000);
    min_count->setValue(start.min_count);
    examples = new QCheckBox(QStringLiteral("加入语料例句"), this);
    examples->setObjectName(QStringLiteral("checkBox_deck_examples"));
    examples->setChecked(start.examples);
    audio = new QCheckBox(QStringLiteral("加入mp3文件夹里的单词发音"), this);
    audio->setObjectName(QStringLiteral("checkBox_deck_audio"));
    audio->setChecked(start.audio);
    download = new QCheckBox(QStringLiteral("下载缺少的发音"), this);
    download->setObjectName(QStringLiteral("checkBox_deck_download"));
    download->setChecked(start.download);
    download->setEnabled(start.audio);
    connect(audio, &QCheckBox::toggled, download, &QWidget::setEnabled);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("牌组名称："), deck_name);
    form->addRow(QStringLiteral("最多单词数："), limit);
    form->addRow(QStringLiteral("最少出现次数："), min_count);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导出"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(examples);
    layout->addWidget(audio);
    layout->addWidget(download);
    layout->addWidget(buttons);
}

DeckChoice DeckOptionsDialog::choice() const
{
    DeckChoice chosen;
    chosen.deck_name = deck_name->text().trimmed();
    if (chosen.deck_name.isEmpty())
        chosen.deck_name = QStringLiteral("Lexmora");
    chosen.limit = limit->value();
    chosen.min_count = min_count->value();
    chosen.examples = examples->isChecked();
    chosen.audio = audio->isChecked();
    chosen.download = audio->isChecked() && download->isChecked();
    return chosen;
}
