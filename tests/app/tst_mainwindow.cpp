#include "app/common_helper.h"
#include "app/mainwindow.h"
#include "app/wf.h"
#include "common/logging.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// Reads the horizontal header from left to right. A column without a header item gives a null
// string instead of being skipped, so the result has exactly one entry per column and a missing
// label shows up at its own position in a comparison.
QStringList header_labels(const QTableWidget *table)
{
    QStringList labels;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(c);
        labels << (item ? item->text() : QString());
    }
    return labels;
}

QString document_start_text()
{
    const QString b8(8, QLatin1Char(' '));
    return QStringLiteral(
               "当前操作模式已切换为【文档导入】模式，\n请点击【打开】进行文档导入。\n") +
           b8 + QStringLiteral("\n详细的功能介绍和使用方法请到【使用帮助】页查看。") + b8 +
           QStringLiteral("\n初次使用，请仔细耐心阅读帮助。") + b8 +
           QStringLiteral("\n词频统计仅支持txt、docx、pdf三种格式！") + b8 +
           QStringLiteral("\n文档编码仅支持utf8编码！") + b8 + QStringLiteral("\n最后，") +
           QString(9, QLatin1Char(' ')) +
           QStringLiteral("\n谢谢之前所有支持和帮助的朋友。尽管素未谋面，却都记在心里了。") + b8 +
           QStringLiteral("\n软件功能有限，不足之处，还望海涵，反馈。谢谢！") + b8;
}

const QString kDocModeText = QStringLiteral("当前操作模式已切换为【文档导入】模式，\n请点击【导入文"
                                            "档】进行文档导入。\n点击左上角菜单栏进行切换");
const QString kPasteModeText = QStringLiteral(
    "当前操作模式已切换为【文本复制粘贴】模式，\n请将需要统计的文本复制粘贴到这里，\n"
    "点击【开始统计】即可。\n中文不会被统计。");

// Runs until released or asked to stop. It gives up by itself after a
// while, so that a window that waits for it on the GUI thread fails the
// test instead of hanging it.
class HeldWorker : public QThread
{
public:
    struct Record
    {
        QAtomicInt started;
        QAtomicInt completed;
        QAtomicInt stopped;
    };
    explicit HeldWorker(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    ~HeldWorker() override { wait(); }
    QSemaphore release;

protected:
    void run() override
    {
        m_record->started.storeRelease(1);
        for (int waited = 0; waited < 10000; waited += 10) {
            if (isInterruptionRequested()) {
                m_record->stopped.storeRelease(1);
                return;
            }
            if (release.tryAcquire(1, 10))
                break;
        }
        m_record->completed.storeRelease(1);
    }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startupState();
    void tabsInOrder();
    void widgetTexts_data();
    void widgetTexts();
    void fixedGeometry_data();
    void fixedGeometry();
    void richTextsOfOtherTabs();
    void helpText();
    void modeEntries_data();
    void modeEntries();
    void togglesFlipTwice();
    void toggleFollowsStoredStateNotCheckMark();
    void replacingWorkerWaitsWithoutBlocking();
    void closingStopsRunningAndWaitingJobs_data();
    void closingStopsRunningAndWaitingJobs();
    void missingResourcesDoNotStopStartup();

private:
    // Held by pointer so that cleanup() can remove the directory at a chosen moment, after the
    // process has left it, and init() can make a new one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Saved before the change, because cleanup() needs the path from which the test program was
    // started.
    m_oldCwd = QDir::currentPath();
    // Relative names such as example.log now resolve inside the temporary directory, so runs do
    // not see each other's files.
    QDir::setCurrent(m_dir->path());
}

void TestMainWindow::cleanup()
{
    // The order matters here. Logging ends first because its file lies in the temporary directory,
    // then the process leaves that directory, and only then is it deleted.
    logging::shutdown_logging();
    // Only missingResourcesDoNotStopStartup() sets this variable. Clearing it here rather than
    // there also covers a run that stops early at a failed check, which would otherwise leak the
    // setting into later tests.
    qunsetenv("LEXMORA_RESOURCE_DIR");
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestMainWindow::startupState()
{
    prepare_process();
    MainWindow w;
    w.show();
    QVERIFY(apply_window_icon(w));
    QVERIFY(apply_style_sheet(w));
    QVERIFY(!w.styleSheet().isEmpty());
    QVERIFY(!w.windowIcon().isNull());

    QVERIFY(QFile::exists(QStringLiteral("example.log")));
    QCOMPARE(w.windowTitle(), QStringLiteral("Lexmora"));
    QCOMPARE(w.size(), QSize(949, 615));
    QCOMPARE(w.tabWidget_sum->currentIndex(), 0);
    QCOMPARE(w.tabWidget_sum->tabText(0), QStringLiteral("统计翻译"));
    QCOMPARE(w.menu->title(), QStringLiteral("【文档导入】模式"));
    QVERIFY(w.doc_in_action->isChecked());
    QVERIFY(!w.cp_in_action->isChecked());
    QVERIFY(w.huanyuan_action->isChecked());
    QVERIFY(w.cipintongji_action->isChecked());
    QCOMPARE(w.btn_wordcount->text(), QStringLiteral("打开"));
    QCOMPARE(w.in_mode_action, 0);
    QCOMPARE(w.huanyuan_mode, 1);
    QCOMPARE(w.cipintongji_enable, 1);
    QCOMPARE(w.color_cnt, 0);
    QVERIFY(!w.thread);

    // The mode menu: a separator, then the four checkable entries in order.
    const QList<QAction *> entries = w.menu->actions();
    QCOMPARE(entries.size(), 5);
    QVERIFY(entries[0]->isSeparator());
    QCOMPARE(entries[1], w.doc_in_action);
    QCOMPARE(entries[2], w.cp_in_action);
    QCOMPARE(entries[3], w.huanyuan_action);
    QCOMPARE(entries[4], w.cipintongji_action);
    for (int i = 1; i < 5; ++i)
        QVERIFY(entries[i]->isCheckable());

    QCOMPARE(w.tableWidget->rowCount(), 10);
    QCOMPARE(
        header_labels(w.tableWidget),
        QStringList({"词频", "单词", "音标", "词义", "Collins词频", "词典标注大纲", "自定义大纲"}));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 7; ++c)
            QVERIFY(!w.tableWidget->item(r, c));
    QCOMPARE(w.tableWidget->maximumWidth(), 800);
    QCOMPARE(w.tableWidget->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < 7; ++c)
        QCOMPARE(w.tableWidget->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);

    QCOMPARE(w.progressBar->value(), 0);
    QCOMPARE(w.progressBar->minimum(), 0);
    QCOMPARE(w.progressBar->maximum(), 100);
    QCOMPARE(w.progressBar->text(), QStringLiteral("0%"));

    QCOMPARE(w.textEdit->toPlainText(), document_start_text());
    QVERIFY(w.plainTextEdit->toPlainText().isEmpty());
    QVERIFY(w.plainTextEdit_dagang->toPlainText().isEmpty());
    QCOMPARE(w.textEdit_2->toPlainText(), QStringLiteral("10"));
    QCOMPARE(w.textEdit_dl_interval->toPlainText(), QStringLiteral("2"));
    QCOMPARE(w.textEdit_pl_interval->toPlainText(), QStringLiteral("1"));
    QCOMPARE(w.textEdit_repeat_time->toPlainText(), QStringLiteral("1"));
    QCOMPARE(w.tableWidget_3->rowCount(), 0);
    QCOMPARE(header_labels(w.tableWidget_3), QStringList({"序号", "单词", "结果"}));
    QVERIFY(w.radioButton_movie->isChecked());
    QVERIFY(!w.radioButton_article->isChecked());
    QVERIFY(w.textEdit_keyword->toPlainText().isEmpty());
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
}

void TestMainWindow::tabsInOrder()
{
    MainWindow w;
    const QStringList names = {"tab_cipin", "tab_setting",    "tab_duibi", "tab_mp3",
                               "tab_movie", "tab_7_baidupan", "tab_help"};
    const QStringList titles = {"统计翻译", "设置",     "单词表对比", "单词转mp3",
                                "语料整理", "学习资源", "使用帮助"};
    QCOMPARE(w.tabWidget_sum->count(), 7);
    QCOMPARE(w.tabWidget_sum->tabPosition(), QTabWidget::North);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(w.tabWidget_sum->widget(i)->objectName(), names[i]);
        QCOMPARE(w.tabWidget_sum->tabText(i), titles[i]);
    }
}

void TestMainWindow::widgetTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("text");
    const char *rows[][3] = {
        {"pushButton_clear", "tab_cipin", "清除颜色"},
        {"btn_wordcount", "tab_cipin", "打开"},
        {"pushButton_exfile", "tab_cipin", "导出"},
        {"pushButton_close", "tab_cipin", "关闭"},
        {"groupBox_cipin", "tab_setting", "设置过滤词"},
        {"groupBox_dagang", "tab_setting", "设置大纲词"},
        {"btn_show_stopword", "tab_setting", "查看"},
        {"btn_save_stopword", "tab_setting", "保存"},
        {"btn_show_dagang", "tab_setting", "查看"},
        {"btn_save_dagang", "tab_setting", "保存"},
        {"groupBox_duibi", "tab_duibi", "xls第一列单词对比"},
        {"groupBox", "tab_duibi", "txt文件单词对比"},
        {"pushButton_duibi", "tab_duibi", "对比Excel第一列单词"},
        {"pushButton_duibi_txt", "tab_duibi", "对比txt文件中单词"},
        {"label_5", "tab_mp3", "下载间隔时间（秒）"},
        {"label_6", "tab_mp3", "单词播放间隔（秒）"},
        {"label_9", "tab_mp3", "单词重复次数(次)"},
        {"btn_get_mp3", "tab_mp3", "下载单词mp3"},
        {"btn_comb_mp3", "tab_mp3", "合成单词mp3"},
        {"radioButton_movie", "tab_movie", "电影字幕语料"},
        {"radioButton_article", "tab_movie", "英语文章语料"},
        {"pushButton_utf8", "tab_movie", "转码UTF8"},
        {"label_7", "tab_movie", "请设置单词例句个数："},
        {"pushButton_search", "tab_movie", "开始整理"},
        {"label_8", "tab_7_baidupan", "关键字"},
        {"pushButton_sousuo", "tab_7_baidupan", "搜索资源"},
    };
    for (const auto &row : rows)
        QTest::addRow("%s", row[0])
            << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
}

void TestMainWindow::widgetTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, tab);
    QFETCH(QString, text);
    MainWindow w;
    // The page is looked up first and the widget is then searched for below it. A widget with the
    // right name on another tab is therefore not found, which is how the tab column gets tested.
    QWidget *page = w.findChild<QWidget *>(tab);
    QVERIFY(page);
    QWidget *widget = page->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QString shown;
    // The cast to QAbstractButton covers push buttons and radio buttons together. A widget of some
    // other kind leaves the string empty, and since no row expects an empty text, that ends in a
    // failed comparison.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        shown = box->title();
    QCOMPARE(shown, text);
}

void TestMainWindow::fixedGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    const struct
    {
        const char *name;
        int x, y, w, h;
    } rows[] = {
        {"groupBox_duibi", 10, 10, 201, 261},   {"groupBox", 220, 10, 200, 261},
        {"label_5", 10, 10, 108, 16},           {"textEdit_dl_interval", 130, 10, 111, 21},
        {"label_6", 10, 40, 111, 16},           {"textEdit_pl_interval", 130, 40, 111, 21},
        {"label_9", 10, 70, 101, 16},           {"textEdit_repeat_time", 130, 70, 111, 21},
        {"btn_get_mp3", 290, 40, 75, 23},       {"btn_comb_mp3", 290, 70, 75, 23},
        {"textEdit_6", 390, 10, 521, 91},       {"tableWidget_3", 10, 110, 901, 381},
        {"radioButton_movie", 10, 10, 111, 16}, {"radioButton_article", 140, 10, 101, 16},
        {"pushButton_utf8", 290, 0, 75, 31},    {"label_7", 400, 10, 111, 16},
        {"textEdit_2", 530, 10, 81, 21},        {"pushButton_search", 660, 0, 75, 31},
        {"textEdit_3", 12, 33, 891, 481},       {"label_8", 10, 10, 54, 31},
        {"textEdit_keyword", 70, 10, 151, 31},  {"pushButton_sousuo", 230, 10, 131, 31},
        {"plainTextEdit_2", 10, 50, 901, 471},
    };
    for (const auto &r : rows)
        QTest::addRow("%s", r.name) << QString::fromLatin1(r.name) << QRect(r.x, r.y, r.w, r.h);
}

void TestMainWindow::fixedGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    // The window is never shown here, so the rectangles come from its construction alone.
    MainWindow w;
    QWidget *widget = w.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), rect);
}

void TestMainWindow::richTextsOfOtherTabs()
{
    MainWindow w;
    // Comparison tab: two paragraphs with line breaks and a bold run.
    QTextDocument label3;
    label3.setHtml(w.label_3->text());
    QCOMPARE(label3.blockCount(), 2);
    QCOMPARE(label3.firstBlock().text() + QLatin1Char('\n') + label3.lastBlock().text(),
             QStringLiteral("功能：\u2028对比Excel文件第一列单词。\u2028\n操作步骤：\u2028将需要对"
                            "比的两组单词分别整理"
                            "\u2028到两个Excel文件的第一列。\u2028点击下面的按钮，在对话框中选择"
                            "\u2028需要对比的两个Excel文件即可。"));
    QVERIFY(w.label_3->text().contains(QStringLiteral("font-weight:600;\">两个Excel</span>")));
    QTextDocument label10;
    label10.setHtml(w.label_10->text());
    QCOMPARE(label10.blockCount(), 2);
    QVERIFY(QString(label10.firstBlock().text() + QLatin1Char('\n') + label10.lastBlock().text())
                .startsWith(QStringLiteral("功能：\u2028对比txt文件中单词。\u2028如果前面excel对比"
                                           "不好用，\u2028请用这个对比。\n\u2028操作步骤：")));
    QVERIFY(w.label_10->text().contains(QStringLiteral("font-weight:600;\">两个txt</span>")));
    for (QPushButton *b : {w.pushButton_duibi, w.pushButton_duibi_txt}) {
        QTextDocument tip;
        tip.setHtml(b->toolTip());
        QCOMPARE(tip.toPlainText(),
                 QStringLiteral(
                     "使用方法：直接单击对比，在弹出的对话框中选择需要对比的两个xls文件即可。"));
    }

    // Audio tab tips box.
    QCOMPARE(w.textEdit_6->minimumSize(), QSize(100, 0));
    QCOMPARE(w.textEdit_6->frameShape(), QFrame::Box);
    QCOMPARE(w.textEdit_6->frameShadow(), QFrame::Sunken);
    QCOMPARE(w.textEdit_6->lineWidth(), 0);
    QCOMPARE(w.textEdit_6->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTextDocument *tips = w.textEdit_6->document();
    QCOMPARE(tips->blockCount(), 2);
    QCOMPARE(tips->firstBlock().text(), QStringLiteral("小提示："));
    QCOMPARE(tips->lastBlock().text().split(QChar(0x2028)).size(), 3);
    QVERIFY(tips->lastBlock().text().startsWith(QStringLiteral("下载间隔时间：300以下的少量单词")));
    for (QTextEdit *field :
         {w.textEdit_dl_interval, w.textEdit_pl_interval, w.textEdit_repeat_time}) {
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(field->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // Resources tab usage text.
    QCOMPARE(w.plainTextEdit_2->toPlainText().split(QLatin1Char('\n')),
             QStringList({"功能：", "搜索网盘资源的下载链接。", "使用方法：",
                          "在上面的输入框中输入关键词，比如“英语教程”，点击“搜索资源”按钮即可。",
                          "注意：", "1.此功能需要联网。",
                          "2.不仅限于英语学习资源，电影、电子书等其他资源也可以搜索。"}));

    // Settings tab: two group boxes side by side, editors under both buttons.
    auto *grid = qobject_cast<QGridLayout *>(w.tab_setting->layout());
    QVERIFY(grid);
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(w.groupBox_dagang), &row, &col, &rs, &cs);
    QCOMPARE(QPoint(col, row), QPoint(1, 0));
    auto *inner = qobject_cast<QGridLayout *>(w.groupBox_cipin->layout());
    QVERIFY(inner);
    inner->getItemPosition(inner->indexOf(w.plainTextEdit), &row, &col, &rs, &cs);
    QCOMPARE(QList<int>({row, col, rs, cs}), QList<int>({1, 0, 1, 2}));
}

void TestMainWindow::helpText()
{
    MainWindow w;
    QTextDocument *doc = w.textEdit_4->document();
    QVERIFY(w.textEdit_4->minimumWidth() >= 600);
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        lines << b.text();
        QCOMPARE(b.blockFormat().topMargin(), 0.0);
        QCOMPARE(b.blockFormat().bottomMargin(), 0.0);
        const QTextCharFormat f = b.charFormat();
        if (!b.text().isEmpty()) {
            QTextCursor c(b);
            c.movePosition(QTextCursor::NextCharacter);
            QCOMPARE(c.charFormat().fontFamily(), QStringLiteral("SimSun"));
            QCOMPARE(c.charFormat().fontPointSize(), 9.0);
        }
    }
    QCOMPARE(lines.first(), QStringLiteral("软件功能："));
    const QString sep(79, QLatin1Char('='));
    QCOMPARE(lines.count(sep), 6);
    // Each heading opens the section that follows a separator, in this order.
    const QStringList headings = {"一.统计翻译",     "二.单词对比",         "三.单词转mp3",
                                  "四.电影字幕例句", "五.英语文章语料例句", "问题："};
    int at = 0;
    for (const QString &h : headings) {
        const int i = lines.indexOf(h, at);
        QVERIFY2(i > 0, qPrintable(h));
        QCOMPARE(lines[i - 1], sep);
        at = i + 1;
    }
    QVERIFY(lines.contains(QStringLiteral("1.为什么我使用的时候软件崩溃了呢？")));
    QVERIFY(lines.indexOf(QStringLiteral("功能介绍：")) <
            lines.indexOf(QStringLiteral("使用步骤：")));
}

void TestMainWindow::modeEntries_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pane");
    const QString docTitle = QStringLiteral("【文档导入】模式");
    const QString pasteTitle = QStringLiteral("【文本复制粘贴】模式");
    QTest::newRow("document entry while already in force")
        << QStringList{"doc"} << 0 << docTitle << QStringLiteral("导入文档") << kDocModeText;
    QTest::newRow("pasted-text entry")
        << QStringList{"cp"} << 1 << pasteTitle << QStringLiteral("开始统计") << kPasteModeText;
    QTest::newRow("pasted-text entry twice") << QStringList{"cp", "cp"} << 1 << pasteTitle
                                             << QStringLiteral("开始统计") << kPasteModeText;
    QTest::newRow("back to documents")
        << QStringList{"cp", "doc"} << 0 << docTitle << QStringLiteral("导入文档") << kDocModeText;
}

void TestMainWindow::modeEntries()
{
    QFETCH(QStringList, entries);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QString, pane);
    MainWindow w;
    // Text put in beforehand shows that choosing a mode replaces the pane's content. The toggles
    // behave differently and append to it.
    w.textEdit->setPlainText(QStringLiteral("pasted English text"));
    for (const QString &e : entries)
        (e == QLatin1String("doc") ? w.doc_in_action : w.cp_in_action)->trigger();
    QCOMPARE(w.in_mode_action, mode);
    QCOMPARE(w.doc_in_action->isChecked(), mode == 0);
    QCOMPARE(w.cp_in_action->isChecked(), mode == 1);
    QCOMPARE(w.menu->title(), title);
    QCOMPARE(w.btn_wordcount->text(), button);
    QCOMPARE(w.textEdit->toPlainText(), pane);
}

// Each toggle is pressed twice and must return to its first state. Every press also adds a blank
// line and a message to the pane, so four presses after "my text" leave four messages in the order
// of the presses.
void TestMainWindow::togglesFlipTwice()
{
    MainWindow w;
    w.textEdit->setPlainText(QStringLiteral("my text"));
    w.huanyuan_action->trigger();
    QCOMPARE(w.huanyuan_mode_action, 0);
    QVERIFY(!w.huanyuan_action->isChecked());
    w.huanyuan_action->trigger();
    QCOMPARE(w.huanyuan_mode_action, 1);
    QVERIFY(w.huanyuan_action->isChecked());
    w.cipintongji_action->trigger();
    QCOMPARE(w.cipintongji_mode_action, 0);
    QVERIFY(!w.cipintongji_action->isChecked());
    w.cipintongji_action->trigger();
    QCOMPARE(w.cipintongji_mode_action, 1);
    QCOMPARE(w.textEdit->toPlainText(),
             QStringLiteral("my text\n\n不进行词形还原\n\n词形还原\n\n不统计词频\n\n统计词频"));
    // Toggles reach a count only through the next press, not at once.
    w.huanyuan_action->trigger();
    // This is the third press of that toggle, yet the value used for counting still reads 1.
    QCOMPARE(w.huanyuan_mode, 1);
}

void TestMainWindow::toggleFollowsStoredStateNotCheckMark()
{
    MainWindow w;
    // A check mark changed from code calls no handler and does not decide.
    w.cipintongji_action->setChecked(false);
    QCOMPARE(w.cipintongji_mode_action, 1);
    // The mark is off and the stored value is 1. The press itself flips the mark on, but the
    // handler goes by the stored value, sets it to 0 and has to take the mark off again to agree
    // with it.
    w.cipintongji_action->trigger();
    QCOMPARE(w.cipintongji_mode_action, 0);
    QVERIFY(!w.cipintongji_action->isChecked());
    QVERIFY(w.textEdit->toPlainText().endsWith(QStringLiteral("\n\n不统计词频")));
}

void TestMainWindow::replacingWorkerWaitsWithoutBlocking()
{
    auto first_record = std::make_shared<HeldWorker::Record>();
    auto second_record = std::make_shared<HeldWorker::Record>();
    MainWindow w;
    auto first = std::make_unique<HeldWorker>(first_record);
    HeldWorker *first_raw = first.get();
    w.set_current_worker(std::move(first));
    QVERIFY(first_raw->isRunning()); // nothing before it: started at once
    auto second = std::make_unique<HeldWorker>(second_record);
    HeldWorker *second_raw = second.get();
    w.set_current_worker(std::move(second));

    // The call came back while the first job runs; the second waits its
    // turn, and the window's event loop keeps turning meanwhile.
    QVERIFY(first_raw->isRunning());
    QVERIFY(!second_raw->isRunning() && !second_raw->isFinished());
    QCOMPARE(w.thread.get(), static_cast<QThread *>(second_raw));
    QVERIFY(w.has_jobs());
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(first_record->completed.loadAcquire(), 0);
    QCOMPARE(second_record->started.loadAcquire(), 0);

    // Once the first has ended, the second starts.
    first_raw->release.release();
    QTRY_VERIFY(second_record->started.loadAcquire() == 1);
    QCOMPARE(first_record->completed.loadAcquire(), 1);
    QVERIFY(w.has_jobs());
    second_raw->release.release();
    QTRY_VERIFY(!w.has_jobs());
    QCOMPARE(second_record->completed.loadAcquire(), 1);
    QCOMPARE(first_record->stopped.loadAcquire() + second_record->stopped.loadAcquire(), 0);
}

void TestMainWindow::closingStopsRunningAndWaitingJobs_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("close event") << "close";
    QTest::addRow("关闭 button") << "button";
    QTest::addRow("window destroyed") << "destroy";
}

// Closing stops the running job at once (it does not run to its end) and
// the waiting one never starts.
void TestMainWindow::closingStopsRunningAndWaitingJobs()
{
    QFETCH(QString, how);
    auto running = std::make_shared<HeldWorker::Record>();
    auto waiting = std::make_shared<HeldWorker::Record>();
    auto w = std::make_unique<MainWindow>();
    w->set_current_worker(std::make_unique<HeldWorker>(running));
    w->set_current_worker(std::make_unique<HeldWorker>(waiting));
    QTRY_VERIFY(running->started.loadAcquire() == 1);
    if (how != QLatin1String("destroy")) {
        // Closed from the program's own event loop, which then ends.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        bool loop_ended_by_closing = true;
        QTimer::singleShot(0, w.get(), [&] {
            if (how == QLatin1String("close"))
                w->close();
            else
                w->pushButton_close->click();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&] {
            loop_ended_by_closing = false;
            QCoreApplication::quit();
        });
        watchdog.start(30000);
        QCoreApplication::exec();
        QVERIFY(loop_ended_by_closing);
        // Nothing started once the window was closing.
        QCOMPARE(waiting->started.loadAcquire(), 0);
    }
    w.reset();
    QCOMPARE(running->stopped.loadAcquire(), 1);
    QCOMPARE(running->completed.loadAcquire(), 0);
    QCOMPARE(waiting->started.loadAcquire(), 0);
}

void TestMainWindow::missingResourcesDoNotStopStartup()
{
    QTemporaryDir empty;
    QVERIFY(QDir(empty.path()).mkpath(QStringLiteral("data")));
    QFile bad(empty.path() + QStringLiteral("/data/c.ico"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not an icon");
    bad.close();
    qputenv("LEXMORA_RESOURCE_DIR", empty.path().toUtf8());

    prepare_process();
    MainWindow w;
    w.show();
    QVERIFY(!apply_window_icon(w));
    QVERIFY(!apply_style_sheet(w));
    QVERIFY(w.styleSheet().isEmpty());
    QVERIFY(CommonHelper::readQss(empty.path() + QStringLiteral("/data/blue.dll")).isEmpty());
    logging::shutdown_logging();

    QFile log(QStringLiteral("example.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral(":WARNING:window icon cannot be loaded:")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(":WARNING:style sheet not found:")), qPrintable(text));
}

// The macro creates the application object that the widgets need before any test runs. The include
// after it is required because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
