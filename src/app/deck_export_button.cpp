#include "app/deck_export_button.h"

#include "deck/deck_thread.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

DeckExportButton::DeckExportButton(MessageFn message, QWidget *parent)
    : QWidget(parent), m_message(std::move(message))
{
    m_ask = [this](DeckChoice *choice) {
        DeckOptionsDialog dialog(*choice, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *choice = dialog.choice();
        return true;
    };
    button = new QPushButton(QStringLiteral("导出Anki卡片"), this);
    button->setObjectName(QStringLiteral("btn_deck_export"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progressBar_deck"));
    progress->setVisible(false);
    progress->setMinimumWidth(220);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(progress);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &DeckExportButton::start_export);
}

DeckExportButton::~DeckExportButton() = default; // the worker stops and is waited for

void DeckExportButton::start_export()
{
    if (m_exporting)
        return;
    DeckChoice choice = m_choice;
    if (!m_ask(&choice))
        return;
    m_choice = choice;
    deck::DeckOptions options;
    QString error;
    if (m_source && !m_source(&options, &error)) {
        m_message(QStringLiteral("提示"), QStringLiteral("Anki卡片导出失败：%1").arg(error));
        emit export_failed(error);
        return;
    }
    options.deck_name = choice.deck_name;
    options.limit = choice.limit;
    options.min_count = choice.min_count;
    options.examples = choice.examples;
    options.audio = choice.audio;
    options.download = choice.audio && choice.download;
    options.download_interval_s = m_interval;

    m_exporting = true;
    m_fetch_messages.clear();
    button->setEnabled(false);
    progress->setRange(0, 0);
    progress->setFormat(QStringLiteral("正在整理单词"));
    progress->setVisible(true);
    // The previous worker has finished: replacing it only waits for its end.
    m_worker = std::make_unique<DeckThread>(m_text, std::move(options));
    DeckThread *worker = m_worker.get();
    connect(worker, &DeckThread::progress_signal, this,
            [this](int value, int maximum, const QString &stage) {
                progress->setRange(0, maximum);
                progress->setValue(value);
                progress->setFormat(maximum > 0 ? stage + QStringLiteral(" %v/%m") : stage);
            });
    connect(worker, &DeckThread::message_signal, this,
            [this](const QString &text) { m_fetch_messages << text; });
    connect(worker, &DeckThread::finished_signal, this, &DeckExportButton::finish);
    worker->start();
}

void DeckExportButton::finish(bool ok, const QString &package, int notes, int media_files,
                              const QString &reason)
{
    m_exporting = false;
    button->setEnabled(true);
    progress->setVisible(false);
    QString text = ok ? QStringLiteral("Anki卡片已导出：%1（%2张卡片，%3个发音文件）")
                            .arg(package)
                            .arg(notes)
                            .arg(media_files)
                      : QStringLiteral("Anki卡片导出失败：%1").arg(reason);
    for (const QString &line : m_fetch_messages)
        text += QLatin1Char('\n') + line;
    m_message(QStringLiteral("提示"), text);
    if (ok)
        emit exported(package);
    else
        emit export_failed(reason);
}
