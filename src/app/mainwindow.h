#pragma once

#include "stats/run_thread.h"
#include "stats/statistics_run.h"
#include "ui_WF_UI.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The main window: the layout comes from WF_UI.ui (Ui_MainWindow); this
// class adds the wiring, the start values, the mode menu, the current worker
// and the slots that receive the workers' signals.
class MP3Thread;
class MovieThread;
class ProfileDialog;
class TextPane;
class XlsSheet;
namespace profile {
struct CountMeaning;
}

class MainWindow : public QMainWindow, public Ui_MainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Input mode: 0 documents, 1 pasted text.
    int in_mode_action = 0;
    // Menu toggle states, 1 on and 0 off.
    int huanyuan_mode_action = 1;
    int cipintongji_mode_action = 1;
    // Highlightings started so far.
    int color_cnt = 0;
    // Run flags handed to the next count, copied from the toggles.
    int huanyuan_mode = 1;
    int cipintongji_enable = 1;

    // The current worker, shared by every job of every tab: the newest job.
    // The jobs it replaced run on, or wait for their turn, until they end.
    std::unique_ptr<QThread> thread;

    // Stores a new current worker, connected but not started: the window
    // starts it once every job stored before it has ended (a replaced count
    // asked to stop is not waited for). Nothing blocks meanwhile, and each
    // job's signals arrive in the order it sent them, after those of the
    // jobs before it.
    void set_current_worker(std::unique_ptr<QThread> worker);
    // Whether a stored job is still running or waiting for its turn.
    bool has_jobs() const;
    // Whether rows, progress or messages a count sent still wait to be
    // shown (they are shown a slice per turn of the event loop).
    bool showing_count() const { return !m_count_queue.empty(); }
    // Whether a job of this worker class is running now.
    bool job_running(const char *worker_class) const;
    // Stops every job at once for closing: running ones are asked to stop,
    // waiting ones never start, and nothing any of them sends is shown.
    void stop_all_jobs();

    // Dialog seam: the paths chosen in the statistics tab's multi-file
    // dialog, empty when cancelled. Tests override it.
    virtual QStringList openfile(QWidget *parent);

    // Dialog seam: the path chosen in the export's save dialog, empty when
    // cancelled.
    virtual QString save_file_name();

    // Export: asks for a path and writes the table's cells there.
    void savefile();
    // Writes every table cell that holds an item into `sheet`, as text.
    void add2(XlsSheet &sheet);

    // Message seam: a modal information box parented to the window. Tests
    // override it to record instead of blocking.
    virtual void message_box(const QString &title, const QString &text);
    // Question seam: a modal yes/no box parented to the window, "no" preset;
    // true for yes. Tests override it.
    virtual bool ask_question(const QString &title, const QString &text);

    // Builds the statistics worker for a count; the run flags are set on it
    // by the caller. Tests may override it to adjust the worker.
    virtual std::unique_ptr<RunThread> make_run_thread(const QStringList &paths,
                                                       const QString &text, int thread_id);

    // Highlighting: the forms that the variant list gives for `text`.
    QStringList get_diff_word(const QString &text);
    void highlight(const QString &text, int row, int column);
    // The text pane's whole text as a pasted-text count reads it.
    QString pane_text() const;

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void doc_in_action_checked();
    void cp_in_action_checked();
    void huanyuan_action_checked();
    void cipintongji_action_checked();
    void quit_APP();

    // Statistics tab: a count and what its worker reports.
    void btn_wordcount_clicked();
    void set_text_show(const QString &text);
    void workbook_failed(const QString &reason);
    void set_progressbar_value(int value, int maximum, int stage);
    void add_words_to_table(int line, const QString &frequency, const QString &word,
                            const QString &yinbiao, const QString &mean, const QString &collins,
                            const QString &dagang, const QString &my_dagang);
    // The rows and progress values of a count, a batch at a time: shown in
    // order, a slice per turn of the event loop, ending exactly as
    // add_words_to_table and set_progressbar_value one by one would.
    void add_count_steps(const CountSteps &steps);

    // Statistics tab: highlighting a clicked word and clearing the colours.
    void get_table_value(int row, int column);
    void pushButton_clear_clicked();
    void pushButton_exfile_clicked();

    // Settings tab: the two word-list files.
    void btn_show_stopword_clicked();
    void btn_save_stopword_clicked();
    void btn_show_dagang_clicked();
    void btn_save_dagang_clicked();

    // Corpus tab: transcoding both corpus folders to UTF-8.
    void pushButton_utf8_clicked();

    // Resources tab: one keyword search at the resource search service.
    void pushButton_sousuo_clicked();

public:
    // Resources tab: how long a search may wait for its reply.
    int search_timeout_ms = 15000;

    // Word-list comparison tab ("单词表对比"): two files compared on the
    // statistics worker (thread_id 2 for workbooks, 4 for documents).
    // Dialog seam: the files chosen in the comparison's multi-file dialog,
    // empty when cancelled. Tests override it.
    virtual QStringList open_some_files();
public slots:
    void pushButton_duibi_clicked();
    void pushButton_duibi_txt_clicked();
    void save_compare_file(const QString &text);
    void compare_failed(const QString &reason);

private:
    void start_comparison(int thread_id);

    // Audio tab: the download and compilation jobs and what MP3Thread reports.
public:
    // Dialog seam: the single file chosen for a download, empty when cancelled.
    virtual QString MP3openfile();
    // Builds the audio worker from the tab's three fields; tests may adjust it.
    virtual std::unique_ptr<MP3Thread> make_mp3_thread(const QString &path, int thread_id);
public slots:
    void btn_get_mp3_clicked();
    void btn_comb_mp3_clicked();
    void MP3_add_words_to_table(int row, const QString &index, const QString &word,
                                const QString &status);
    void show_message(const QString &text);

private:
    void wire_audio_tab();
    bool audio_fields_accepted();
    void start_mp3_job(std::unique_ptr<MP3Thread> worker);
    QTimer m_mp3_scroll_timer;
    // Counts the cuts of the download table; rows from before a cut are stale.
    quint64 m_mp3_table_generation = 0;

private:
    // Resources tab: set while a search waits, so nothing starts another.
    bool m_search_running = false;

    // The jobs that the current worker replaced and that have not ended, in
    // the order they were stored: running, or waiting for those before them.
    std::vector<std::unique_ptr<QThread>> m_earlier_workers;
    // Workers whose finished signal has arrived: all they sent is shown.
    QSet<const QThread *> m_ended_workers;
    // Replaced counts asked to stop: no job waits for them.
    QSet<const QThread *> m_stopping_workers;
    // Set once the window closes: no job starts, nothing more is shown.
    bool m_closing = false;
    bool job_started(const QThread *worker) const;
    bool job_ended(const QThread *worker) const;
    void worker_ended(QThread *worker);
    void start_next_job();
    // A new count replaces the counts before it: running ones are asked to
    // stop (their late rows go, their workbook is not written), waiting ones
    // never start.
    void stop_replaced_counts();
    // Destroys a worker that has ended or never started.
    void release_worker(std::unique_ptr<QThread> worker);

    // The result table's header labels; the two sets differ in column 5 only.
    static QStringList result_header_labels(const QString &column5);
    void flip_toggle(int &state, QAction *entry, const QString &on_text, const QString &off_text);
    void show_word_list(const QString &path, const QString &default_text, QPlainTextEdit *editor);
    void save_word_list(const QString &path, QPlainTextEdit *editor);
    // Editors whose text came from their file ("查看") or went to it ("保存").
    QSet<const QPlainTextEdit *> m_loaded_word_lists;
    void start_count(std::unique_ptr<RunThread> worker);
    // New text in the text pane starts without the highlighting colours.
    void end_pane_colours();
    void colour_cell(const QString &text, int row, int column, const QColor &colour);
    // The text pane's document texts, whole or in parts.
    TextPane *m_pane = nullptr;

    // What a count sends, in the order sent: batches of rows and progress
    // values, and the rest as actions. The queue is worked through in
    // slices of at most kCountSliceMs per turn of the event loop, so that a
    // long count never holds the window (each turn lays out and paints what
    // changed, so fewer turns fill the table sooner); a new press empties it.
    struct CountEvent
    {
        std::shared_ptr<const CountSteps> steps;
        int next_row = 0;
        int next_progress = 0;
        std::function<void()> action;
    };
    static constexpr qint64 kCountSliceMs = 30;
    std::deque<CountEvent> m_count_queue;
    QTimer m_count_turn; // fires at the next turn of the event loop
    QElapsedTimer m_count_slice;
    bool m_count_queue_running = false;
    void queue_count_event(CountEvent event);
    void run_count_queue();
    void forget_count_queue();
    // The progress value that waits for the end of the slice, or for one
    // that does not leave the bar as it would.
    std::optional<CountProgress> m_queued_progress;
    void queue_progress(const CountProgress &next);
    void apply_queued_progress();
    // add_words_to_table for a run of rows at once: the rows grow in one go.
    void add_rows_to_table(const ResultRow *rows, int count);
    // Rows that come within kTablePaintMs of the last paint wait for the
    // next one (the table's updates are off meanwhile); the closing progress
    // value, any other signal of the count and a new press paint at once.
    static constexpr int kTablePaintMs = 60;
    QTimer m_table_paint;
    void hold_table_paint();
    void release_table_paint();
    void copy_run_flags();
    void wire_buttons();

    // Scrolling to the newest row is coalesced: a long count sends tens of
    // thousands of rows, and one scroll per paint is all a user can see.
    QTimer m_scroll_timer;
    // Counts the presses of the count button, each of which clears the result
    // table; a statistics worker's signals count only for the table it
    // was started for.
    quint64 m_table_generation = 0;

    // Corpus tab (语料整理): the example-sentence search and its message pane.
public:
    // Builds the example-sentence worker; tests may override it.
    virtual std::unique_ptr<MovieThread> make_movie_thread(int content_type, int sen_num);
    // Appends every message still waiting to the corpus pane.
    void flush_movie_text_now() { flush_movie_text(); }

public slots:
    void pushButton_search_clicked();
    void set_movie_text_show(const QString &text);

private:
    void wire_corpus_tab();
    // Messages wait here and reach textEdit_3 in batches: a search sends
    // tens of thousands, and one layout per paint is enough.
    void flush_movie_text();
    QStringList m_movie_text_pending;
    QTimer m_movie_text_timer;
    // Counts the searches started; a message queued by an earlier one
    // belongs to a pane cleared since.
    quint64 m_movie_search_generation = 0;

    // Statistics tab: files dropped on the text pane or the result table.
public:
    // The readable documents among `paths` counted as the document count
    // counts chosen files (a running count replaced), the others named in
    // one "提示" box.
    void files_dropped(const QStringList &paths);
    // The open dialog's filter of every kind of document the count reads.
    static QString readable_documents_filter();

private:
    void wire_file_drops();

    // 词汇分布 (vocabulary profile): the menu entry opens a dialog for the
    // tokens of the last count, profiled with that count's lemmatization.
public:
    QAction *profile_action = nullptr;
    // Distinct words only: the order is not kept. The lemma map is the
    // count's, when it read one.
    CountTokens profile_tokens;
    // The counted text itself, for the study deck's sentences.
    QString profile_text;
    bool profile_lemmatize = true;
    bool profile_ready = false;
    // A count starts: its tokens arrive later, once it has cut the text.
    void forget_profile_tokens();
    void keep_profile_tokens(const CountTokens &tokens);
    // The meanings that the result table shows from the built-in dictionary,
    // handed to the dialog so that it need not look them up again.
    std::shared_ptr<const QVector<profile::CountMeaning>> count_meanings() const;
    // Dialog seam: shows the dialog modally while its profile is computed.
    // Tests override it.
    virtual void open_profile_dialog(ProfileDialog &dialog);
public slots:
    void profile_action_triggered();

private:
    void wire_profile_tab();
};
