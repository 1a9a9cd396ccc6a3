#pragma once

#include "profile/vocabulary_profile.h"
#include "stats/tokens.h"

#include <QDialog>
#include <functional>
#include <memory>

class DeckExportButton;
class KnownWordsDialog;
class QComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QwtPlot;
class QwtPlotCurve;

// The vocabulary profile of the last count's tokens: headline figures, the
// band and level tables, the known-set choice, the learn-next list and the
// cumulative coverage curve by band with the 95% and 98% lines.
//
// The profile is computed on a worker of the global thread pool; meanwhile
// the dialog says "计算中…" and its results and export are disabled. A newer
// choice replaces the one being computed (the older result is dropped), and
// a computation still running when the dialog goes away ends unseen.
class ProfileDialog final : public QDialog
{
    Q_OBJECT

public:
    // Reports a message (title, text) through the window's message seam.
    using MessageFn = std::function<void(const QString &title, const QString &text)>;
    // Asks a yes/no question (title, text) through the window's seam; true for yes.
    using AskFn = std::function<bool(const QString &title, const QString &text)>;
    // Shows the known-words dialog until it is closed.
    using OpenKnownWordsFn = std::function<void(KnownWordsDialog &dialog)>;
    // Computes a profile; runs on the worker, so it must not touch the dialog.
    using ComputeFn =
        std::function<bool(const TokenList &tokens, const profile::ProfileInput &input,
                           profile::VocabularyProfile *profile, QString *error)>;

    ProfileDialog(TokenList tokens, bool lemmatize, MessageFn message, QWidget *parent = nullptr);

    // Starts computing the profile for the chosen known set. The dialog
    // fills in and sends filled() when it is done, or reports the reason
    // through the message seam and sends failed().
    void refresh();
    // Whether the profile of the current choice is still being computed.
    bool computing() const { return m_computing; }
    // The profile last shown.
    const profile::VocabularyProfile &current() const { return m_profile; }
    // A lemma map read already (the count's), used instead of reading one.
    void set_lemma_map(std::shared_ptr<const LemmaMap> map) { m_lemma_map = std::move(map); }
    // The lemmas the count found for the tokens' words, with that map.
    void set_word_lemmas(std::shared_ptr<const WordLemmas> lemmas)
    {
        m_word_lemmas = std::move(lemmas);
    }
    // Meanings the count's result rows show, used instead of looking them up.
    // They show line feeds as spaces, as the dialog does: the export looks
    // them up again, so that the workbook keeps the dictionary's line feeds.
    void set_count_meanings(std::shared_ptr<const QVector<profile::CountMeaning>> meanings)
    {
        m_count_meanings = std::move(meanings);
    }
    // The counted text: the study deck quotes it, and names are told by its case.
    void set_text(QString text);
    // Tests replace the computation; make_profile by default.
    void set_compute(ComputeFn compute) { m_compute = std::move(compute); }
    // A modal question box by default.
    void set_ask(AskFn ask) { m_ask = std::move(ask); }
    // exec() by default.
    void set_open_known_words(OpenKnownWordsFn open) { m_open_known_words = std::move(open); }

    QComboBox *known_choice = nullptr;
    QCheckBox *with_syllabus = nullptr;
    // 并上我的熟词: the known-words list joins the known set (on at first).
    QCheckBox *with_known_words = nullptr;
    // 熟词表: views and saves the known-words list.
    QPushButton *known_words_button = nullptr;
    // 标为熟词: the selected rows of the learn-next list go onto the list.
    QPushButton *mark_known_button = nullptr;
    // 人名地名算作已知: names of the text count as known and are listed apart
    // (off at first).
    QCheckBox *with_names = nullptr;
    // The learn-next list and, beside it, the names.
    QTabWidget *lists = nullptr;
    QTableWidget *names_table = nullptr;
    static constexpr int kNamesTab = 1;
    QLabel *summary = nullptr;
    QTableWidget *band_table = nullptr;
    QTableWidget *level_table = nullptr;
    QTableWidget *next_table = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *curve = nullptr;
    QPushButton *export_button = nullptr;
    // 导出Anki卡片: the learn-next list of the current choice as a study deck.
    DeckExportButton *deck_export = nullptr;

signals:
    void filled();
    void failed(const QString &reason);

public slots:
    // Writes "词汇分布<timestamp>.xlsx" into the working directory.
    void export_workbook();
    // Opens 熟词表; once the list was saved, the figures are computed anew.
    void open_known_words();
    // Appends the lemmas of the selected learn-next rows to the known-words
    // list and computes the figures anew with it; on failure the list stays
    // as it was and the reason is reported.
    void mark_known();

private:
    struct Outcome;
    void show_computing(bool computing);
    void fail(const QString &reason);
    void fill();
    // The known sets of the dialog's choices, lists read.
    bool chosen_known(profile::KnownSet *known, QString *error) const;
    void update_mark_button();
    void show_names_tab(bool names_known, int names);

    TokenList m_tokens;
    bool m_lemmatize = true;
    MessageFn m_message;
    ComputeFn m_compute;
    AskFn m_ask;
    OpenKnownWordsFn m_open_known_words;
    std::shared_ptr<const LemmaMap> m_lemma_map;
    std::shared_ptr<const WordLemmas> m_word_lemmas;
    std::shared_ptr<const QVector<profile::CountMeaning>> m_count_meanings;
    QString m_text;
    // The text's names, once a computation has found them.
    std::shared_ptr<const QSet<QByteArray>> m_name_forms;
    profile::VocabularyProfile m_profile;
    bool m_have_profile = false; // m_profile belongs to the current choice
    bool m_computing = false;
    quint64 m_generation = 0; // computations started; only the latest is shown
};
