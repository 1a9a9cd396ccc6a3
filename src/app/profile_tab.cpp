// 词汇分布: the vocabulary profile of the last count's tokens, from the menu.

#include "app/deck_export_button.h"
#include "app/mainwindow.h"
#include "app/profile_dialog.h"
#include "audio/audio_fields.h"

#include <QMenuBar>
#include <QTableWidget>

void MainWindow::wire_profile_tab()
{
    profile_action = menubar->addAction(QStringLiteral("词汇分布"));
    profile_action->setObjectName(QStringLiteral("profile_action"));
    connect(profile_action, &QAction::triggered, this, &MainWindow::profile_action_triggered);
}

void MainWindow::forget_profile_tokens()
{
    profile_tokens = CountTokens();
    profile_text.clear();
    profile_lemmatize = huanyuan_mode == 1;
    profile_ready = false;
}

void MainWindow::keep_profile_tokens(const CountTokens &tokens)
{
    profile_tokens = tokens;
    // Kept for the profile alone, which needs no order: a listing without
    // frequencies hands over one id per token.
    profile_tokens.tokens.ids = QVector<int>();
    profile_ready = true;
}

std::shared_ptr<const QVector<profile::CountMeaning>> MainWindow::count_meanings() const
{
    // The result table's columns: frequency, word, phonetic, meaning,
    // Collins, exam tags, syllabus; the last row is the empty one to come.
    auto meanings = std::make_shared<QVector<profile::CountMeaning>>();
    const int rows = tableWidget->rowCount();
    meanings->reserve(rows);
    const auto text = [this](int row, int column) {
        const QTableWidgetItem *item = tableWidget->item(row, column);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < rows; ++row) {
        profile::CountMeaning shown;
        if (tableWidget->item(row, 1) &&
            profile::count_meaning(text(row, 1), text(row, 3), text(row, 4), text(row, 5), &shown))
            meanings->append(std::move(shown));
    }
    return meanings;
}

void MainWindow::open_profile_dialog(ProfileDialog &dialog)
{
    dialog.exec();
}

void MainWindow::profile_action_triggered()
{
    if (!profile_ready) {
        message_box(QStringLiteral("提示"), QStringLiteral("请先统计词频，再查看词汇分布。"));
        return;
    }
    ProfileDialog dialog(
        profile_tokens.tokens, profile_lemmatize,
        [this](const QString &title, const QString &text) { message_box(title, text); }, this);
    dialog.set_ask(
        [this](const QString &title, const QString &text) { return ask_question(title, text); });
    dialog.set_lemma_map(profile_tokens.lemma_map);     // read by the count: not again
    dialog.set_word_lemmas(profile_tokens.word_lemmas); // so are the words' lemmas
    dialog.set_count_meanings(count_meanings());
    // The study deck quotes the counted text and fetches sounds at the
    // audio tab's interval (its start value while the field holds no number).
    dialog.set_text(profile_text);
    int interval = 2;
    if (parse_whole_number(textEdit_dl_interval->toPlainText(), &interval) && interval >= 0)
        dialog.deck_export->set_download_interval(interval);
    dialog.refresh();
    open_profile_dialog(dialog);
}
