// The 词汇分布 dialog offscreen: its tables and chart for the hand-worked
// profile, the known-set choice, and the menu entry after a count.

#include "app/mainwindow.h"
#include "app/profile_dialog.h"
#include "profile_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

using namespace profile;

namespace {

QStringList row_texts(const QTableWidget *table, int row)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return out;
}

QStringList column_texts(const QTableWidget *table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, column)->text();
    return out;
}

class ProfileWindow : public MainWindow
{
public:
    QStringList messages;
    QString shown_summary;
    QStringList shown_next;
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    void open_profile_dialog(ProfileDialog &dialog) override
    {
        shown_summary = dialog.summary->text();
        shown_next = column_texts(dialog.next_table, 1);
    }
};

} // namespace

class TestProfileDialog : public QObject
{
    Q_OBJECT

private slots:
    void tables_and_chart();
    void known_choice_refreshes();
    void menu_entry_after_a_count();
};

void TestProfileDialog::tables_and_chart()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QStringList messages;
    ProfileDialog dialog(QString::fromUtf8(profile_fixture::kText), true,
                         [&](const QString &, const QString &text) { messages << text; });
    dialog.known_choice->setCurrentIndex(dialog.known_choice->findData(QStringLiteral("level:中考")));
    QVERIFY(messages.isEmpty());
    QVERIFY(dialog.summary->text().contains(QStringLiteral("总词数 16")));
    QVERIFY(dialog.summary->text().contains(QStringLiteral("已知词 7（43.75%）")));

    QCOMPARE(dialog.band_table->rowCount(), kBandCount + 1);
    QCOMPARE(row_texts(dialog.band_table, 0),
             (QStringList{"1-1000", "7", "43.75", "43.75", "5", "45.45"}));
    QCOMPARE(row_texts(dialog.band_table, kBandCount),
             (QStringList{"off-list", "5", "31.25", "100.00", "4", "36.36"}));
    QCOMPARE(dialog.level_table->rowCount(), kLevelCount);
    QCOMPARE(row_texts(dialog.level_table, 1), (QStringList{"高考", "5", "31.25", "50.00"}));
    QCOMPARE(column_texts(dialog.next_table, 1),
             (QStringList{"run", "blorf", "dog", "a", "zebra", "odd"}));
    QCOMPARE(row_texts(dialog.next_table, 0), (QStringList{"1", "run", "2", "56.25", "v. 跑  n. 奔跑"}));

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
    QVERIFY(ws.write_file(QStringLiteral("我的大纲词汇.txt"), "blorf zebras"));
    ProfileDialog dialog(QString::fromUtf8(profile_fixture::kText), true,
                         [](const QString &, const QString &) {});
    QVERIFY(dialog.refresh());
    QCOMPARE(dialog.next_table->rowCount(), 11); // nothing known
    dialog.known_choice->setCurrentIndex(dialog.known_choice->findData(QStringLiteral("top:3000")));
    QCOMPARE(column_texts(dialog.next_table, 1), (QStringList{"blorf", "a", "zebra", "odd"}));
    dialog.with_syllabus->setChecked(true);
    QCOMPARE(column_texts(dialog.next_table, 1), (QStringList{"a", "odd"}));
    QCOMPARE(dialog.current().known_running, 14);
    QCOMPARE(static_cast<int>(dialog.curve->dataSize()), kBandCount + 1);
}

void TestProfileDialog::menu_entry_after_a_count()
{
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

    // A pasted-text count, then the profile of that text.
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QString::fromUtf8(profile_fixture::kText));
    w.btn_wordcount->click();
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    entry->trigger();
    QVERIFY2(w.shown_summary.contains(QStringLiteral("总词数 16　词元数 11")),
             qPrintable(w.shown_summary));
    QCOMPARE(w.shown_next.size(), 11);
    QCOMPARE(w.shown_next.first(), QStringLiteral("the"));
}

QTEST_MAIN(TestProfileDialog)
#include "tst_profile_dialog.moc"
