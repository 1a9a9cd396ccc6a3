#pragma once

#include "app/deck_options_dialog.h"
#include "deck/deck_notes.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class DeckThread;
class QProgressBar;
class QPushButton;

// "导出Anki卡片" in the vocabulary-profile dialog: asks for the deck's
// options, exports the learn-next list of the dialog's known-set choice on
// a DeckThread while a bar shows its progress, and reports the saved file's
// name (or the reason it failed, and any message of the sound fetching)
// through the message seam. Going away stops a running export, which then
// leaves no file.
class DeckExportButton final : public QWidget
{
    Q_OBJECT

public:
    using MessageFn = std::function<void(const QString &title, const QString &text)>;
    // Fills in what the profile dialog decides (known sets, lemmatization,
    // the count's lemma map); false, with a reason, when it cannot.
    using OptionsSource = std::function<bool(deck::DeckOptions *options, QString *error)>;
    // Asks the user for the options; false when cancelled. Tests replace it.
    using AskFn = std::function<bool(DeckChoice *choice)>;

    DeckExportButton(MessageFn message, QWidget *parent = nullptr);
    ~DeckExportButton() override;

    // The counted text, whose sentences the notes quote.
    void set_text(QString text) { m_text = std::move(text); }
    // The audio tab's interval between two requests, in seconds.
    void set_download_interval(int seconds) { m_interval = seconds; }
    void set_options_source(OptionsSource source) { m_source = std::move(source); }
    void set_ask(AskFn ask) { m_ask = std::move(ask); }
    bool exporting() const { return m_exporting; }

    QPushButton *button = nullptr;
    QProgressBar *progress = nullptr;

signals:
    void exported(const QString &package);
    void export_failed(const QString &reason);

public slots:
    void start_export();

private:
    void finish(bool ok, const QString &package, int notes, int media_files, const QString &reason);

    MessageFn m_message;
    OptionsSource m_source;
    AskFn m_ask;
    QString m_text;
    int m_interval = 2;
    DeckChoice m_choice; // the last one, offered again
    std::unique_ptr<DeckThread> m_worker;
    QStringList m_fetch_messages;
    bool m_exporting = false;
};
