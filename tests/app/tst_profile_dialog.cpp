// The 词汇分布 dialog offscreen: its tables and chart for the hand-worked
// profile, the known-set choice, the computation on a worker (a newer choice
// wins, a closed dialog, a failure), and the menu entry after a count.

#include "app/known_words_dialog.h"
#include "app/mainwindow.h"
#include "app/profile_dialog.h"
#include "profile/known_words.h"
#include "profile_fixture.h"
#include "small_filesystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

using namespace profile;

namespace {

// Reads one row across all columns. A cell without an item gives a null string, so the length
// still equals the column count and a missing cell appears in the comparison at its own place.
QStringList row_texts(const QTableWidget *table, int row)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return out;
}

// Reads one column from top to bottom and expects an item in each row. An empty table gives an
// empty list.
QStringList column_texts(const QTableWidget *table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, column)->text();
    return out;
}

// The same text is counted by the window in the menu tests, so the dialog tests and those share
// one set of figures: 16 running words and 11 lemmas.
TokenList fixture_tokens()
{
    return tokenize(QString::fromUtf8(profile_fixture::kText));
}

// Selects these rows of the learn-next list, as a click with Ctrl would.
void select_rows(QTableWidget *table, const QVector<int> &rows)
{
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Waits until the dialog has shown the profile of its current choice.
bool settled(ProfileDialog &dialog)
{
    // qWaitFor() keeps processing events, which lets the worker's result reach the dialog in this
    // thread. It returns at once when nothing is being computed, so computing() has to be true as
    // soon as a choice changes, and it gives false after 30 seconds.
    return QTest::qWaitFor([&dialog] { return !dialog.computing(); }, 30000);
}

// make_profile, held back on its first call until `gate` is released.
struct HeldCompute
{
    // The state is shared by pointer because the closure runs on a worker thread and can outlast
    // the dialog that started it, as in closed_while_computing().
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0);

    ProfileDialog::ComputeFn fn() const
    {
        return [gate = gate, started = started,
                ended = ended](const TokenList &tokens, const ProfileInput &input,
                               VocabularyProfile *profile, QString *error) {
            if ((*started)++ == 0)
                gate->acquire();
            const bool ok = make_profile(tokens, input, profile, error);
            ++*ended;
            return ok;
        };
    }
};

class ProfileWindow : public MainWindow
{
public:
    QStringList messages;
    QStringList paths;
    bool was_computing = false;
    QString shown_summary;
    QStringList shown_next;
    bool export_on_open = false;
    bool meanings_from_count = false;
    bool names_on_open = false;
    QStringList shown_names;
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    QStringList openfile(QWidget *) override { return paths; }
    void open_profile_dialog(ProfileDialog &dialog) override
    {
        was_computing = dialog.computing();
        QVERIFY(settled(dialog));
        shown_summary = dialog.summary->text();
        shown_next = column_texts(dialog.next_table, 1);
        meanings_from_count = dialog.current().meanings_from_count;
        if (names_on_open) {
            dialog.with_names->setChecked(true);
            QVERIFY(settled(dialog));
            shown_names = column_texts(dialog.names_table, 1);
            shown_next = column_texts(dialog.next_table, 1);
        }
        if (export_on_open)
            dialog.export_workbook();
    }
};

} // namespace

class TestProfileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tables_and_chart();
    void known_choice_refreshes();
    void latest_choice_wins();
    void closed_while_computing();
    void failure_is_reported_and_clears_the_figures();
    void menu_entry_after_a_count_data();
    void menu_entry_after_a_count();
    void export_after_a_count_keeps_line_feeds();
    void mark_known_data();
    void mark_known();
    void mark_known_on_a_full_disk();
    void known_words_list_shown_and_saved();
    void known_words_list_in_the_way();
    void names_kept_out();
    void names_from_the_window();
};

void TestProfileDialog::initTestCase()
{
    // A held computation must not keep the next one from a thread.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
}

void TestProfileDialog::tables_and_chart()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&](const QString &, const QString &text) { messages << text; });
    QSignalSpy filled(&dialog, &ProfileDialog::filled);
    dialog.known_choice->setCurrentIndex(
        dialog.known_choice->findData(QStringLiteral("level:中考")));
    // While the worker computes: a short state, the results and export disabled.
    QVERIFY(dialog.computing());
    QCOMPARE(dialog.summary->text(), QStringLiteral("计算中…"));
    QVERIFY(!dialog.band_table->isEnabled());
    QVERIFY(!dialog.export_button->isEnabled());
    QVERIFY(filled.wait(30000));
    QCOMPARE(filled.count(), 1);
    QVERIFY(!dialog.computing());
    QVERIFY(dialog.band_table->isEnabled());
    QVERIFY(dialog.export_button->isEnabled());
    QVERIFY(messages.isEmpty());
    QVERIFY(dialog.summary->text().contains(QStringLiteral("总词数 16")));
    QVERIFY(dialog.summary->text().contains(QStringLiteral("已知词 7（43.75%）")));

    QCOMPARE(dialog.band_table->rowCount(), kBandCount + 1);
    QCOMPARE(row_texts(dialog.band_table, 0),
             (QStringList{"1-1000", "7", "43.75", "43.75", "5", "45.45"}));
    QCOMPARE(row_texts(dialog.band_table, kBandCount),
             (QStringList{"off-list", "5", "31.25", "100.00", "4", "36.36"}));
    QCOMPARE(dialog.level_table->rowCount(), kLevelCount);
    QCOMPARE(row_texts(dialog.level_table, 1), (QStringList{"高考", "2", "12.50", "50.00"}));
    QCOMPARE(dialog.level_table->horizontalHeaderItem(1)->text(), QStringLiteral("新增词数"));
    QCOMPARE(column_texts(dialog.next_table, 1),
             (QStringList{"run", "blorf", "dog", "a", "zebra", "odd"}));
    QCOMPARE(row_texts(dialog.next_table, 0),
             (QStringList{"1", "run", "2", "56.25", "v. 跑  n. 奔跑"}));

    // The curve: one point per band at its cumulative share.
    QCOMPARE(static_cast<int>(dialog.curve->dataSize()), kBandCount + 1);
    QCOMPARE(dialog.curve->sample(0), QPointF(0, 43.75));
    QCOMPARE(dialog.curve->sample(2), QPointF(2, 68.75));
    QCOMPARE(dialog.curve->sample(kBandCount), QPointF(kBandCount, 100));
    QVector<double> lines;
    for (QwtPlotItem *item : dialog.plot->itemList(QwtPlotItem::Rtti_PlotMarker))
        lines << static_cast<QwtPlotMarker *>(item)->yValue();
    QCOMPARE(lines, (QVector<double>{95, 98}));

    // Export writes the workbook into the working directory.
    dialog.export_workbook();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("词汇分布已导出：词汇分布")));
    QCOMPARE(QDir().entryList({QStringLiteral("词汇分布*.xlsx")}, QDir::Files).size(), 1);
}

void TestProfileDialog::known_choice_refreshes()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    // The syllabus holds the plural "zebras" while the table lists "zebra", so the last step below
    // also shows that syllabus words are matched by lemma.
    QVERIFY(ws.write_file(QStringLiteral("我的大纲词汇.txt"), "blorf zebras"));
    ProfileDialog dialog(fixture_tokens(), true, [](const QString &, const QString &) {});
    dialog.refresh();
    QVERIFY(settled(dialog));
    QCOMPARE(dialog.next_table->rowCount(), 11); // nothing known
    dialog.known_choice->setCurrentIndex(dialog.known_choice->findData(QStringLiteral("top:3000")));
    QVERIFY(settled(dialog));
    // Of the 11 lemmas, 7 lie within the top 3000 and drop out. The remaining four are the
    // off-list lemmas, which no rank can cover.
    QCOMPARE(column_texts(dialog.next_table, 1), (QStringList{"blorf", "a", "zebra", "odd"}));
    dialog.with_syllabus->setChecked(true);
    QVERIFY(settled(dialog));
    QCOMPARE(column_texts(dialog.next_table, 1), (QStringList{"a", "odd"}));
    // "a" and "odd" are all that is left unknown, one occurrence each, so 16 minus 2 running words
    // are known. Before the syllabus was added the figure was 11.
    QCOMPARE(dialog.current().known_running, 14);
    // The curve depends on the text and the bands, not on the known words, so its number of points
    // is the same as for any other choice.
    QCOMPARE(static_cast<int>(dialog.curve->dataSize()), kBandCount + 1);
}

// The choice changes while the first computation is held back: the newer
// choice's figures show, and the older result, arriving last, is dropped.
void TestProfileDialog::latest_choice_wins()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileDialog dialog(fixture_tokens(), true, [](const QString &, const QString &) {});
    HeldCompute held;
    // Must be installed before the first refresh(), so that the computation started there is the
    // one held back.
    dialog.set_compute(held.fn());
    QSignalSpy filled(&dialog, &ProfileDialog::filled);
    dialog.refresh(); // nothing known: held back
    // Waits until the first computation is inside the closure. Otherwise the newer one might get
    // there first and be held in its place.
    QTRY_COMPARE(held.started->load(), 1);
    dialog.known_choice->setCurrentIndex(dialog.known_choice->findData(QStringLiteral("top:3000")));
    // This succeeds while the first worker is still blocked, so computing() has to speak for the
    // newest choice and not for any leftover run.
    QVERIFY(settled(dialog));
    const QStringList top3000{"blorf", "a", "zebra", "odd"};
    QCOMPARE(column_texts(dialog.next_table, 1), top3000);

    // Released only after the newer figures are on display, which makes the older result the last
    // to arrive.
    held.gate->release();
    QTRY_COMPARE(held.ended->load(), 2);
    // Every result has come back once no watcher is left.
    QTRY_VERIFY(dialog.findChildren<QFutureWatcherBase *>().isEmpty());
    QCOMPARE(column_texts(dialog.next_table, 1), top3000);
    // 16 running words less the 5 off-list ones gives 11. The outdated result, with nothing known,
    // would give 0.
    QCOMPARE(dialog.current().known_running, 11);
    // A dropped result must not announce itself either, so the signal has come once for two
    // computations.
    QCOMPARE(filled.count(), 1);
    QVERIFY(!dialog.computing());
}

void TestProfileDialog::closed_while_computing()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QStringList messages;
    HeldCompute held;
    auto *dialog = new ProfileDialog(
        fixture_tokens(), true, [&](const QString &, const QString &text) { messages << text; });
    dialog->set_compute(held.fn());
    dialog->refresh();
    QTRY_COMPARE(held.started->load(), 1);
    delete dialog;
    held.gate->release();
    QTRY_COMPARE(held.ended->load(), 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(messages.isEmpty());
}

// A choice that cannot be computed says why, and the figures of the choice
// before it go: they no longer answer what is chosen.
void TestProfileDialog::failure_is_reported_and_clears_the_figures()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true, [&](const QString &title, const QString &text) {
        messages << title + QLatin1Char('|') + text;
    });
    // A successful run comes first, so that there are figures which the failure has to clear.
    dialog.refresh();
    QVERIFY(settled(dialog));
    QCOMPARE(dialog.next_table->rowCount(), 11);

    // The dictionary loses its ranks table.
    QVERIFY(ws.make_small_dict(QStringLiteral("INSERT INTO englishwords VALUES ('a','ə','一');")));
    QSignalSpy failed(&dialog, &ProfileDialog::failed);
    // A choice by rank needs the table that has just gone, so this computation fails although the
    // one before it succeeded.
    dialog.known_choice->setCurrentIndex(dialog.known_choice->findData(QStringLiteral("top:1000")));
    QVERIFY(failed.wait(30000));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("提示|词汇分布无法计算：")),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QStringLiteral("wordranks")), qPrintable(messages.first()));
    // The recorded message is title, bar, text. section() from field 1 takes everything after the
    // first bar, so the summary line must repeat the message text exactly.
    QCOMPARE(dialog.summary->text(), messages.first().section(QLatin1Char('|'), 1));
    QCOMPARE(dialog.band_table->rowCount(), 0);
    QCOMPARE(dialog.next_table->rowCount(), 0);
    QCOMPARE(static_cast<int>(dialog.curve->dataSize()), 0);
    QVERIFY(!dialog.export_button->isEnabled());
    QVERIFY(!dialog.computing());
}

// Covers both ways of supplying text and both lemmatization settings. Switching lemmatization off
// adds the three inflected forms to the 11 lemmas, making 14, while the 16 running words stay the
// same.
void TestProfileDialog::menu_entry_after_a_count_data()
{
    QTest::addColumn<bool>("documents");
    QTest::addColumn<bool>("lemmatize");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("to_learn"); // nothing known: every lemma
    QTest::addRow("pasted text") << false << true << QStringLiteral("总词数 16　词元数 11") << 11;
    QTest::addRow("document") << true << true << QStringLiteral("总词数 16　词元数 11") << 11;
    // ran, cats, dogs stay apart.
    QTest::addRow("document, lemmatization off")
        << true << false << QStringLiteral("总词数 16　词元数 14") << 14;
}

void TestProfileDialog::menu_entry_after_a_count()
{
    QFETCH(bool, documents);
    QFETCH(bool, lemmatize);
    QFETCH(QString, summary);
    QFETCH(int, to_learn);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileWindow w;
    QAction *entry = nullptr;
    for (QAction *action : w.menubar->actions()) {
        if (action->text() == QStringLiteral("词汇分布"))
            entry = action;
    }
    QVERIFY(entry);
    QCOMPARE(entry, w.profile_action);

    entry->trigger();
    QCOMPARE(w.messages, QStringList{QStringLiteral("提示|请先统计词频，再查看词汇分布。")});
    QVERIFY(w.shown_summary.isEmpty());

    // A count, then the profile of its tokens.
    if (!lemmatize)
        w.huanyuan_action->trigger();
    if (documents) {
        QVERIFY(ws.write_file(QStringLiteral("text.txt"), profile_fixture::kText));
        w.paths = QStringList{QStringLiteral("text.txt")};
    } else {
        w.cp_in_action->trigger();
        w.textEdit->setPlainText(QString::fromUtf8(profile_fixture::kText));
    }
    w.btn_wordcount->click();
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());
    QVERIFY(w.profile_ready);
    QVERIFY(w.profile_tokens.tokens.ids.isEmpty()); // the window keeps the distinct words only
    // The count's lemma map comes along, so the profile need not read it again.
    QCOMPARE(bool(w.profile_tokens.lemma_map), lemmatize);
    entry->trigger();
    QVERIFY(w.was_computing);
    QVERIFY2(w.shown_summary.contains(summary), qPrintable(w.shown_summary));
    QCOMPARE(w.shown_next.size(), to_learn);
    QCOMPARE(w.shown_next.first(), QStringLiteral("the"));
    QCOMPARE(w.messages.size(), 1);
    QCOMPARE(w.profile_lemmatize, lemmatize);
}

void TestProfileDialog::export_after_a_count_keeps_line_feeds()
{
    // The dialog takes meanings from the result table, which shows line feeds
    // as spaces; the exported workbook has them as the dictionary stores them.
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileWindow w;
    w.export_on_open = true;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QString::fromUtf8(profile_fixture::kText));
    w.btn_wordcount->click();
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    const auto meanings = w.count_meanings();
    bool run_shown = false;
    for (const CountMeaning &m : *meanings)
        run_shown |=
            m.word == QLatin1String("run") && m.meaning == QStringLiteral("v. 跑  n. 奔跑");
    QVERIFY(run_shown);
    w.profile_action->trigger();
    QVERIFY(w.meanings_from_count);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().startsWith(QStringLiteral("提示|词汇分布已导出：")),
             qPrintable(w.messages.first()));
    const QStringList books = QDir().entryList({QStringLiteral("词汇分布*.xlsx")}, QDir::Files);
    QCOMPARE(books.size(), 1);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[1]\n"
                                 "print(json.dumps({r[1]: r[3] for r in ws.iter_rows(min_row=2, "
                                 "values_only=True)}))\n"),
                  books.first()});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject cells = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(cells.value(QStringLiteral("run")).toString(), QStringLiteral("v. 跑\n n. 奔跑"));
    QCOMPARE(cells.value(QStringLiteral("dog")).toString(), QStringLiteral("n. 狗"));
    QVERIFY(cells.value(QStringLiteral("blorf")).isNull());
}

void TestProfileDialog::mark_known_data()
{
    QTest::addColumn<QByteArray>("before"); // the list's bytes; null: no list
    QTest::addColumn<bool>("box_on");
    QTest::addColumn<QVector<int>>("rows");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("next");

    // Nothing known: the cat run blorf dog do be a zebra an odd.
    QTest::addRow("two rows, no list yet")
        << QByteArray() << true << QVector<int>{4, 2} << QByteArray("run\ndog\n")
        << QStringList{"the", "cat", "blorf", "do", "be", "a", "zebra", "an", "odd"};
    // The list's own bytes stay (GBK, no line end at the end).
    QTest::addRow("GBK list kept")
        << QByteArray("\xca\xec\xb4\xca odd") << true << QVector<int>{0}
        << QByteArray("\xca\xec\xb4\xca odd\nthe\n")
        << QStringList{"cat", "run", "blorf", "dog", "do", "be", "a", "zebra", "an"};
    // The figures follow the list: a list left out of the set is put in.
    QTest::addRow("list not in the set")
        << QByteArray("zebra\n") << false << QVector<int>{1} << QByteArray("zebra\ncat\n")
        << QStringList{"the", "run", "blorf", "dog", "do", "be", "a", "an", "odd"};
}

void TestProfileDialog::mark_known()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, box_on);
    QFETCH(QVector<int>, rows);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, next);
    GbkLocale gbk;
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    if (!before.isNull())
        QVERIFY(ws.write_file(known_words_file(), before));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&](const QString &, const QString &text) { messages << text; });
    QVERIFY(dialog.with_known_words->isChecked());
    dialog.with_known_words->setChecked(box_on);
    dialog.refresh();
    QVERIFY(settled(dialog));
    QVERIFY(!dialog.mark_known_button->isEnabled()); // nothing selected
    const int known_before = dialog.current().known_running;
    int marked_running = 0;
    for (const int row : rows)
        marked_running += dialog.current().next.at(row).count;
    select_rows(dialog.next_table, rows);
    QVERIFY(dialog.mark_known_button->isEnabled());
    dialog.mark_known_button->click();
    QVERIFY(settled(dialog));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
#ifdef Q_OS_WIN
    // The lines added end as the platform's lines do; the list's own bytes stay.
    const int kept = after.startsWith(before) ? before.size() : 0;
    after = after.left(kept) + after.mid(kept).replace("\n", "\r\n");
#endif
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), after);
    QVERIFY(dialog.with_known_words->isChecked());
    QCOMPARE(column_texts(dialog.next_table, 1), next);
    QCOMPARE(dialog.current().known_running,
             known_before + marked_running + (box_on || before.isNull() ? 0 : 1));
    QVERIFY(!dialog.mark_known_button->isEnabled()); // the new list has no selection
}

// Marking on a full disk: the list stays as it was, the reason is told and
// the figures are those of the list as it stands.
void TestProfileDialog::mark_known_on_a_full_disk()
{
    const QString small_dir = small_fs::mounted_dir();
    if (small_dir.isEmpty()) {
        QByteArray log;
        const int status =
            small_fs::run_on_small_fs(QStringLiteral("mark_known_on_a_full_disk"), &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(QDir::setCurrent(small_dir));
    QByteArray list;
    for (int i = 0; i < 2000; ++i)
        list += "known" + QByteArray::number(i) + "\n";
    list += "odd"; // the list's end, no line end after it
    QVERIFY(ws.write_file(known_words_file(), list));
    QVERIFY(small_fs::fill_up(small_dir));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&](const QString &, const QString &text) { messages << text; });
    dialog.refresh();
    QVERIFY(settled(dialog));
    QCOMPARE(dialog.current().known_running, 1);
    select_rows(dialog.next_table, {0, 1, 2});
    dialog.mark_known_button->click();
    QVERIFY(settled(dialog));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(
                 QStringLiteral("标为熟词失败：保存失败，文件“我的熟词.txt”未被修改")),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(small_fs::no_space_text()), qPrintable(messages.first()));
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), list);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("filler"), QStringLiteral("我的熟词.txt")}));
    QCOMPARE(dialog.current().known_running, 1);
    QCOMPARE(dialog.next_table->rowCount(), 10);
    QVERIFY(QFile::remove(QStringLiteral("filler")));
    QVERIFY(QFile::remove(known_words_file()));
    QVERIFY(QDir::setCurrent(ws.work()));
}

// 熟词表: a missing list is made empty and shown; what is saved counts at
// once, and a list nobody chose to use leaves the figures alone.
void TestProfileDialog::known_words_list_shown_and_saved()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&](const QString &, const QString &text) { messages << text; });
    dialog.refresh();
    QVERIFY(settled(dialog));
    int opened = 0;
    QString shown;
    dialog.set_open_known_words([&](KnownWordsDialog &list) {
        ++opened;
        shown = list.editor->toPlainText();
        list.editor->setPlainText(QStringLiteral("blorf\ndogs"));
        list.save_button->click();
        QVERIFY(list.saved());
    });
    dialog.known_words_button->click();
    QCOMPARE(opened, 1);
    QCOMPARE(shown, QString());
    QVERIFY(messages.isEmpty());
    QVERIFY(dialog.computing());
    QVERIFY(settled(dialog));
    QCOMPARE(column_texts(dialog.next_table, 1),
             (QStringList{"the", "cat", "run", "do", "be", "a", "zebra", "an", "odd"}));
#ifdef Q_OS_WIN
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), QByteArray("blorf\r\ndogs"));
#else
    QCOMPARE(StatsWorkspace::read_bytes(known_words_file()), QByteArray("blorf\ndogs"));
#endif

    // Shown one entry a line; closed without saving: nothing computed anew.
    QVERIFY(ws.write_file(known_words_file(), "the,cat odd"));
    dialog.with_known_words->setChecked(false);
    QVERIFY(settled(dialog));
    dialog.set_open_known_words([&](KnownWordsDialog &list) {
        shown = list.editor->toPlainText();
        list.close_button->click();
    });
    dialog.known_words_button->click();
    QCOMPARE(shown, QStringLiteral("the,cat\nodd"));
    QVERIFY(!dialog.computing());
    // Saved while the list is not in the set: the figures stay.
    dialog.set_open_known_words([&](KnownWordsDialog &list) { list.save_button->click(); });
    dialog.known_words_button->click();
    QVERIFY(!dialog.computing());
    QCOMPARE(dialog.next_table->rowCount(), 11);
    QVERIFY(messages.isEmpty());
}

// A folder where the list should be: shown as unreadable, saving fails, the
// folder stays; the profile is computed as before.
void TestProfileDialog::known_words_list_in_the_way()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(QDir().mkdir(known_words_file()));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&](const QString &, const QString &text) { messages << text; });
    dialog.refresh();
    QVERIFY(settled(dialog));
    QCOMPARE(dialog.next_table->rowCount(), 11);
    int asked = 0;
    dialog.set_ask([&](const QString &, const QString &) { return ++asked, true; });
    dialog.set_open_known_words([&](KnownWordsDialog &list) {
        list.editor->setPlainText(QStringLiteral("the"));
        list.save_button->click();
        QVERIFY(!list.saved());
    });
    dialog.known_words_button->click();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0), QStringLiteral("无法读取文件“我的熟词.txt”。"));
    QVERIFY2(messages.at(1).startsWith(QStringLiteral("保存失败，文件“我的熟词.txt”未被修改")),
             qPrintable(messages.at(1)));
    QVERIFY(QFileInfo(known_words_file()).isDir());
    QVERIFY(!dialog.computing());
    select_rows(dialog.next_table, {0});
    dialog.mark_known_button->click();
    QCOMPARE(messages.size(), 3);
    QVERIFY2(messages.at(2).startsWith(QStringLiteral("标为熟词失败：无法读取文件“我的熟词.txt”")),
             qPrintable(messages.at(2)));
    QVERIFY(!dialog.computing());
}

// 人名地名算作已知: the names of the text on a tab of their own, known; off
// again, they are words to learn.
void TestProfileDialog::names_kept_out()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QString text = QStringLiteral("The Cats met Blorf. Then Blorf ran, and Cats ran.");
    QStringList messages;
    ProfileDialog dialog(tokenize(text), true,
                         [&](const QString &, const QString &message) { messages << message; });
    dialog.set_text(text);
    QVERIFY(!dialog.with_names->isChecked());
    dialog.refresh();
    QVERIFY(settled(dialog));
    QVERIFY(!dialog.lists->isTabEnabled(ProfileDialog::kNamesTab));
    QCOMPARE(column_texts(dialog.next_table, 1),
             (QStringList{"cat", "blorf", "run", "the", "met", "then", "and"}));
    dialog.with_names->setChecked(true);
    QVERIFY(dialog.computing());
    QVERIFY(settled(dialog));
    QVERIFY(dialog.lists->isTabEnabled(ProfileDialog::kNamesTab));
    QCOMPARE(dialog.lists->tabText(ProfileDialog::kNamesTab), QStringLiteral("人名地名（2）"));
    QCOMPARE(row_texts(dialog.names_table, 0), (QStringList{"1", "cats", "2"}));
    QCOMPARE(row_texts(dialog.names_table, 1), (QStringList{"2", "blorf", "2"}));
    QCOMPARE(column_texts(dialog.next_table, 1), (QStringList{"run", "the", "met", "then", "and"}));
    QVERIFY2(dialog.summary->text().contains(QStringLiteral("已知词 4（40.00%）")),
             qPrintable(dialog.summary->text()));
    QVERIFY2(dialog.summary->text().contains(QStringLiteral("其中人名地名 4（40.00%）")),
             qPrintable(dialog.summary->text()));
    dialog.lists->setCurrentIndex(ProfileDialog::kNamesTab);
    dialog.with_names->setChecked(false);
    QVERIFY(settled(dialog));
    QCOMPARE(dialog.lists->currentIndex(), 0);
    QVERIFY(!dialog.lists->isTabEnabled(ProfileDialog::kNamesTab));
    QCOMPARE(dialog.names_table->rowCount(), 0);
    QCOMPARE(dialog.next_table->rowCount(), 7);
    QVERIFY(messages.isEmpty());
}

// The window hands the counted text over, whose case tells the names.
void TestProfileDialog::names_from_the_window()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileWindow w;
    w.names_on_open = true;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("The Cats met Blorf. Then Blorf ran, and Cats ran."));
    w.btn_wordcount->click();
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    w.profile_action->trigger();
    QCOMPARE(w.shown_names, (QStringList{"cats", "blorf"}));
    QCOMPARE(w.shown_next, (QStringList{"run", "the", "met", "then", "and"}));
}

// The test class is defined in this source file, so its moc code is included right after the main
// function.
QTEST_MAIN(TestProfileDialog)
#include "tst_profile_dialog.moc"
