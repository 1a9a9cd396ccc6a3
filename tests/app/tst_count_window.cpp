#include "../formats/xls_dump.h"
#include "app/mainwindow.h"
#include "stats/run_thread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

// Accepts the rows without complaint and fails only at the end, so a test can see what the window
// keeps when the count worked but the save didn't.
class FailingSaveSink : public StatisticsSink
{
public:
    void begin() override {}
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *error) override
    {
        *error = QStringLiteral("disk full");
        return false;
    }
};

class ScriptedWindow : public MainWindow
{
public:
    // Makes the save of each worker fail for as long as it is set, unlike the counter below, which
    // runs out.
    bool failingSave = false;
    // The next this many workers fail to save their workbook.
    int failingSaves = 0;
    // The file dialog runs an event loop of its own: the running worker's
    // queued signals are delivered while it is open.
    bool runningCountSendsDuringDialog = false;
    // One entry per dialog, taken from the front; when none is left the dialog counts as
    // cancelled.
    QList<QStringList> dialogAnswers;
    // Holds the paths of the latest worker only, as each new one overwrites them.
    QStringList startedPaths;
    int started = 0;

    QString exportPath;
    QStringList messages;

    QString save_file_name() override { return exportPath; }
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    QStringList openfile(QWidget *) override
    {
        if (runningCountSendsDuringDialog && thread) {
            thread->wait();
            QCoreApplication::processEvents();
        }
        return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
    }
    std::unique_ptr<RunThread> make_run_thread(const QStringList &paths, const QString &text,
                                               int thread_id) override
    {
        ++started;
        startedPaths = paths;
        RunThread::SinkFactory sink;
        if (failingSave || failingSaves-- > 0)
            sink = [] { return std::make_unique<FailingSaveSink>(); };
        if (thread_id == 3)
            return std::make_unique<RunThread>(text, thread_id, sink);
        return std::make_unique<RunThread>(paths, thread_id, sink);
    }
};

// A window that also hands every statistics worker's one-by-one signals to
// `mirror`, as one connection per row and per progress value would show
// them: the row-by-row result that the window's batches must end as.
class MirroredWindow : public ScriptedWindow
{
public:
    MainWindow *mirror = nullptr;
    std::unique_ptr<RunThread> make_run_thread(const QStringList &paths, const QString &text,
                                               int thread_id) override
    {
        auto worker = ScriptedWindow::make_run_thread(paths, text, thread_id);
        mirror->tableWidget->clear();
        mirror->tableWidget->setRowCount(1);
        QObject::connect(worker.get(), &RunThread::words_signal, mirror,
                         &MainWindow::add_words_to_table);
        QObject::connect(worker.get(), &RunThread::proessbar_signal, mirror,
                         &MainWindow::set_progressbar_value);
        QObject::connect(worker.get(), &RunThread::set_text_show_signal, mirror,
                         &MainWindow::set_text_show);
        return worker;
    }
};

// `words` words from a vocabulary of `distinct` made-up words (and "dog"),
// a line every twelve words, ending in "dog end".
QByteArray made_up_text(int distinct, int words, quint32 seed)
{
    QRandomGenerator random(seed);
    QVector<QByteArray> vocabulary{"dog", "cats", "Dog"};
    while (vocabulary.size() < distinct) {
        QByteArray word;
        for (int n = 3 + int(random.bounded(6)); n > 0; --n)
            word += char('a' + random.bounded(26));
        vocabulary.append(word);
    }
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        text += vocabulary.at(int(random.bounded(vocabulary.size())));
        text += i % 12 == 11 ? "\n" : " ";
    }
    return text + "dog end\n";
}

// What the result table, the bar and the pane show.
QStringList shown_state(MainWindow &w)
{
    QStringList state;
    for (int r = 0; r < w.tableWidget->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < w.tableWidget->columnCount(); ++c) {
            const QTableWidgetItem *item = w.tableWidget->item(r, c);
            cells << (item ? item->text() : QStringLiteral("<none>"));
        }
        state << cells.join(QLatin1Char('|'));
    }
    const QProgressBar *bar = w.progressBar;
    state << QStringLiteral("bar %1 %2..%3 %4 [%5]")
                 .arg(bar->value())
                 .arg(bar->minimum())
                 .arg(bar->maximum())
                 .arg(bar->format(), bar->text());
    state << QStringLiteral("pane ") + QString::number(qHash(w.pane_text()));
    return state;
}

// Gives the texts of a row, with a marker for a cell that has no item, so that a missing cell and
// an empty one compare as different.
QStringList row_texts(const QTableWidget *table, int row)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *item = table->item(row, c);
        cells << (item ? item->text() : QStringLiteral("<none>"));
    }
    return cells;
}

void finish_worker(MainWindow &w)
{
    QVERIFY(w.thread);
    // Every job ended, a waiting one included, and its queued signals
    // delivered; then the coalesced scroll.
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 60000);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());
    QTest::qWait(100);
    QCoreApplication::processEvents();
}

} // namespace

class TestCountWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pastedTextCount();
    void countPastOneSheetShowsEveryRow();
    void failedSaveIsReported();
    void replacedWorkerRowsAreDropped();
    void pressDropsRunningCount_data();
    void pressDropsRunningCount();
    void newPaneTextStartsWithoutColour_data();
    void newPaneTextStartsWithoutColour();
    void resultCellsShowWholeTextAsTooltip();
    void documentCountShowsJoinedText();
    void cancelledDialogClearsTableOnly();
    void firstPathMarkerTest_data();
    void firstPathMarkerTest();
    void progressSequences_data();
    void progressSequences();
    void batchedProgressEndsAsOneByOne_data();
    void batchedProgressEndsAsOneByOne();
    void countEndsAsRowByRow_data();
    void countEndsAsRowByRow();
    void longDocumentInParts();
    void emptyPhoneticShowsBrackets();
    void exportBeforeAndAfterCount();
    void exportCancelledOrFailing();

private:
    QTemporaryDir m_resources;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_oldCwd;
};

void TestCountWindow::initTestCase()
{
    QVERIFY(m_resources.isValid());
    QVERIFY(QDir(m_resources.path()).mkpath(QStringLiteral("data")));
    const QString data = m_resources.path() + QStringLiteral("/data");
    QFile csv(data + QStringLiteral("/lemma.en.r2a.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("after_word,real_word\ncats,cat\nran,run\n");
    csv.close();
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sqlite3,sys\n"
             "db=sqlite3.connect(sys.argv[1])\n"
             "db.execute('create table englishwords(word text, phonetic text, meaning text)')\n"
             "db.executemany('insert into englishwords values(?,?,?)',"
             "[('cat','kæt','n. 猫\\nn. 猫科动物'),('dog','dɒg','n. 狗'),('run','','v. 跑')])\n"
             "db.commit()\n"),
         data + QStringLiteral("/Qt.dll")});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    qputenv("LEXMORA_RESOURCE_DIR", m_resources.path().toUtf8());
}

void TestCountWindow::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // Remembered before the change, so that cleanup can go back and then delete the folder.
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_work->path());
}

void TestCountWindow::cleanup()
{
    // The process must be out of the folder before it is removed.
    QDir::setCurrent(m_oldCwd);
    m_work.reset();
}

void TestCountWindow::pastedTextCount()
{
    ScriptedWindow w;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("The cats and a dog. Cats! 猫 cat"));
    w.btn_wordcount->click();
    QVERIFY(QFile::exists(QStringLiteral("stopword.txt")));
    finish_worker(w);

    // Stop words the/and/a gone, cats lemmatized to cat and counted with cat.
    QCOMPARE(w.tableWidget->rowCount(), 3);
    QCOMPARE(row_texts(w.tableWidget, 0),
             QStringList({"3", "cat", "[kæt]", "n. 猫 n. 猫科动物", "-", "-", "否"}));
    QCOMPARE(row_texts(w.tableWidget, 1),
             QStringList({"1", "dog", "[dɒg]", "n. 狗", "-", "-", "否"}));
    QCOMPARE(row_texts(w.tableWidget, 2), QVector<QString>(7, QStringLiteral("<none>")).toList());
    QCOMPARE(w.tableWidget->horizontalHeaderItem(5)->text(), QStringLiteral("词典大纲"));
    // The pane keeps the pasted text; the bar shows the completion text.
    QCOMPARE(w.textEdit->toPlainText(), QStringLiteral("The cats and a dog. Cats! 猫 cat"));
    QCOMPARE(w.progressBar->value(), 0);
    QCOMPARE(
        w.progressBar->format(),
        QStringLiteral("提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！"));
    QScrollBar *bar = w.tableWidget->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    // The count left its workbook in the working directory.
    const QStringList books = QDir().entryList({QStringLiteral("单词统计结果*.xls")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    XlsDump book = dump_xls(books.first());
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheet_names(), QStringList({"词频统计", "词汇分类"}));
    QVERIFY(book.cell_lines(0).contains(QStringLiteral("1,1=cat")));
    QVERIFY(w.messages.isEmpty());
}

// More distinct words than one .xls sheet holds: the table shows every row
// and the workbook goes on on further sheets.
void TestCountWindow::countPastOneSheetShowsEveryRow()
{
    const int count = 66000;
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString word = QStringLiteral("x");
        for (int n = i, k = 0; k < 4; ++k, n /= 26)
            word += QChar(QLatin1Char('a').unicode() + n % 26);
        words << word;
    }
    ScriptedWindow w;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(words.join(QLatin1Char(' ')));
    w.btn_wordcount->click();
    finish_worker(w);
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.tableWidget->rowCount(), count + 1);
    for (const int row : {0, 65534, 65535, count - 1})
        QCOMPARE(w.tableWidget->item(row, 1)->text(), words.at(row));
    QCOMPARE(
        w.progressBar->format(),
        QStringLiteral("提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！"));

    const QStringList books = QDir().entryList({QStringLiteral("单词统计结果*.xls")}, QDir::Files);
    QCOMPARE(books.size(), 1);
    const XlsDump book = dump_xls(books.first(), 3);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheet_names(), QStringList({"词频统计", "词频统计2", "词汇分类", "词汇分类2"}));
    QCOMPARE(book.sheet(1).value(QStringLiteral("nrows")).toInt(), count - 65535 + 1);
    QCOMPARE(book.cell(1, count - 65535, 1).at(3).toString(), words.last());
}

void TestCountWindow::failedSaveIsReported()
{
    ScriptedWindow w;
    w.failingSave = true;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("dog"));
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(w.tableWidget->item(0, 1)->text(), QStringLiteral("dog")); // rows sent stay
    // Compares the whole list, so a second box would fail the test as well.
    QCOMPARE(w.messages, QStringList{QStringLiteral("提示|统计结果保存失败：disk full")});
    QCOMPARE(w.progressBar->format(), QStringLiteral("提示：统计结果未能导出到软件文件夹！"));
    QVERIFY(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files).isEmpty());
}

void TestCountWindow::replacedWorkerRowsAreDropped()
{
    ScriptedWindow w;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("cat cat cat"));
    w.btn_wordcount->click();
    // The second press stops the first count and starts at once; what the
    // first still sends must not land in the table cleared for the second.
    w.textEdit->setPlainText(QStringLiteral("dog"));
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(w.tableWidget->rowCount(), 2);
    QCOMPARE(row_texts(w.tableWidget, 0),
             QStringList({"1", "dog", "[dɒg]", "n. 狗", "-", "-", "否"}));
}

void TestCountWindow::pressDropsRunningCount_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("dialog cancelled") << QStringList() << QStringList();
    QTest::newRow("small file chosen")
        << QStringList{QStringLiteral("small.txt")} << QStringList{QStringLiteral("dog")};
}

void TestCountWindow::pressDropsRunningCount()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, words);
    QFile small(QStringLiteral("small.txt"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("dog");
    small.close();

    ScriptedWindow w;
    w.failingSaves = 1;              // the running count fails to save: its box must not show
    w.cipintongji_action->trigger(); // one row per token
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("cat dog run ").repeated(200));
    w.btn_wordcount->click();

    w.doc_in_action->trigger();
    w.runningCountSendsDuringDialog = true;
    for (const QString &name : chosen)
        w.dialogAnswers << QStringList{m_work->filePath(name)};
    w.dialogAnswers << QStringList(); // anything after the first answer
    w.btn_wordcount->click();
    if (!chosen.isEmpty())
        finish_worker(w);
    QCoreApplication::processEvents();

    // Exactly the rows of the latest count, then the one empty row.
    QStringList shown;
    for (int r = 0; r < w.tableWidget->rowCount(); ++r) {
        const QTableWidgetItem *item = w.tableWidget->item(r, 1);
        shown << (item ? item->text() : QString());
    }
    QCOMPARE(shown, words + QStringList{QString()});
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join(QLatin1Char('\n'))));
    if (chosen.isEmpty()) // no progress of the dropped count either
        QCOMPARE(w.progressBar->format(), QStringLiteral("%p%"));
}

void TestCountWindow::newPaneTextStartsWithoutColour_data()
{
    QTest::addColumn<bool>("highlighting");
    QTest::addColumn<QString>("replacement");
    // Crosses two ways of colouring the pane with four ways of putting new text in it, eight rows
    // in all.
    for (bool highlighting : {true, false}) {
        for (const char *replacement : {"joined text", "document mode", "pasted mode", "toggle"}) {
            QTest::addRow("%s after %s", replacement, highlighting ? "highlight" : "clearing")
                << highlighting << QString::fromLatin1(replacement);
        }
    }
}

void TestCountWindow::newPaneTextStartsWithoutColour()
{
    QFETCH(bool, highlighting);
    QFETCH(QString, replacement);
    ScriptedWindow w;
    w.set_text_show(QStringLiteral("a dog and another dog"));
    w.tableWidget->setRowCount(1);
    w.tableWidget->setItem(0, 1, new QTableWidgetItem(QStringLiteral("dog")));
    if (highlighting)
        w.get_table_value(0, 1);
    else
        w.pushButton_clear->click();

    auto coloured_fragments = [&w](int first_block) {
        QStringList coloured;
        const QTextDocument *document = w.textEdit->document();
        for (QTextBlock block = document->findBlockByNumber(first_block); block.isValid();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.hasProperty(QTextFormat::BackgroundBrush) ||
                    format.hasProperty(QTextFormat::ForegroundBrush))
                    coloured << it.fragment().text();
            }
        }
        return coloured;
    };
    QVERIFY(!coloured_fragments(0).isEmpty()); // the colour is there to leak

    int first_new_block = 0;
    if (replacement == QLatin1String("joined text"))
        w.set_text_show(QStringLiteral("the next document"));
    else if (replacement == QLatin1String("document mode"))
        w.doc_in_action->trigger();
    else if (replacement == QLatin1String("pasted mode"))
        w.cp_in_action->trigger();
    else {
        first_new_block = w.textEdit->document()->blockCount();
        w.huanyuan_action->trigger(); // appends its paragraph
        QVERIFY(w.textEdit->toPlainText().endsWith(QStringLiteral("不进行词形还原")));
    }
    QCOMPARE(coloured_fragments(first_new_block), QStringList());
    // What the user types next is plain too.
    const QTextCharFormat typing = w.textEdit->currentCharFormat();
    QVERIFY(!typing.hasProperty(QTextFormat::BackgroundBrush));
}

void TestCountWindow::resultCellsShowWholeTextAsTooltip()
{
    MainWindow w;
    w.tableWidget->setRowCount(1);
    const QString mean = QStringLiteral("n. 标记<b>与</b>符号 & \"引号\"；") +
                         QString(300, QChar(0x4e49)) + QStringLiteral(" v. 加粗");
    w.add_words_to_table(0, QStringLiteral("12"), QStringLiteral("bold"), QStringLiteral("bəʊld"),
                         mean, QStringLiteral("★★★"), QString(), QStringLiteral("是"));
    const QStringList texts = {"12", "bold", "[bəʊld]", mean, "★★★", "", "是"};
    QAbstractItemModel *model = w.tableWidget->model();
    auto tip_text = [model](int row, int column) {
        const QVariant tip = model->data(model->index(row, column), Qt::ToolTipRole);
        return tip.isValid() ? QTextDocumentFragment::fromHtml(tip.toString()).toPlainText()
                             : QStringLiteral("<no tooltip>");
    };
    for (int column = 0; column < 7; ++column) {
        QCOMPARE(w.tableWidget->item(0, column)->text(), texts[column]); // cell text unchanged
        QCOMPARE(tip_text(0, column),
                 texts[column].isEmpty() ? QStringLiteral("<no tooltip>") : texts[column]);
    }

    // A highlighted cell is a new cell: it keeps its tooltip.
    w.textEdit->setPlainText(QStringLiteral("bold text"));
    w.get_table_value(0, 1);
    QVERIFY(w.tableWidget->item(0, 1)->background().style() != Qt::NoBrush);
    QCOMPARE(tip_text(0, 1), QStringLiteral("bold"));
}

void TestCountWindow::documentCountShowsJoinedText()
{
    QFile a(QStringLiteral("a.txt")), b(QStringLiteral("b.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("dog ran cats end");
    b.write("start dog");
    a.close();
    b.close();
    ScriptedWindow w;
    w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("a.txt")),
                                   m_work->filePath(QStringLiteral("b.txt"))};
    w.cipintongji_action->trigger(); // frequency off: one row per token, in text order
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(w.textEdit->toPlainText(), QStringLiteral("dog ran cats endstart dog"));
    QStringList words;
    for (int r = 0; r + 1 < w.tableWidget->rowCount(); ++r)
        words << w.tableWidget->item(r, 1)->text() + QLatin1Char('=') +
                     w.tableWidget->item(r, 0)->text();
    QCOMPARE(words, QStringList({"dog=1", "run=1", "cat=1", "endstart=1", "dog=1"}));
    QCOMPARE(w.tableWidget->item(1, 2)->text(), QStringLiteral("[]"));
}

void TestCountWindow::cancelledDialogClearsTableOnly()
{
    ScriptedWindow w;
    // Planted to show that the press empties the table even though no count follows. No dialog
    // answer is prepared, so the dialog counts as cancelled.
    w.tableWidget->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
    w.btn_wordcount->click();
    QCOMPARE(w.started, 0);
    // Still null: without chosen paths no worker is created.
    QVERIFY(!w.thread);
    QCOMPARE(w.tableWidget->rowCount(), 1);
    QVERIFY(!w.tableWidget->item(0, 0));
    QCOMPARE(w.tableWidget->horizontalHeaderItem(5)->text(), QStringLiteral("词典大纲"));
    QFile stop(QStringLiteral("stopword.txt"));
    QVERIFY(stop.open(QIODevice::ReadOnly));
    QCOMPARE(stop.readAll(), QByteArray("add stop words like the a and so on"));
}

void TestCountWindow::firstPathMarkerTest_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("starts");
    // The extension decides, in any case, as the reader chooses its reader.
    QTest::newRow("upper-case suffix") << QStringList{"/tmp/notes.TXT"} << true;
    QTest::newRow("mixed-case pdf") << QStringList{"/tmp/Paper.Pdf"} << true;
    QTest::newRow("marker in a folder name") << QStringList{"C:/my.txt.files/a.doc"} << false;
    QTest::newRow("only the first path is tested")
        << QStringList{"/tmp/a.txt", "/tmp/b.rtf"} << true;
    QTest::newRow("second path alone has a marker")
        << QStringList{"/tmp/a.rtf", "/tmp/b.txt"} << false;
    QTest::newRow("docx") << QStringList{"/tmp/r.docx"} << true;
    QTest::newRow("pdf") << QStringList{"/tmp/r.pdf"} << true;
}

void TestCountWindow::firstPathMarkerTest()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, starts);
    ScriptedWindow w;
    // Appends the list as a single answer, so all its paths come from one dialog.
    w.dialogAnswers << paths;
    w.btn_wordcount->click();
    QCOMPARE(w.started, starts ? 1 : 0);
    QCOMPARE(bool(w.thread), starts);
    if (starts) {
        QCOMPARE(w.startedPaths, paths);
        // The window keeps its worker through a more general type, so the cast is needed to read
        // the fields of RunThread.
        auto *worker = qobject_cast<RunThread *>(w.thread.get());
        QVERIFY(worker);
        QCOMPARE(worker->thread_id, 1);
        QCOMPARE(worker->file_path, paths);
        // Joined while the window and the working folder still exist, as the worker was really
        // started.
        finish_worker(w);
    }
}

void TestCountWindow::progressSequences_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QList<int>>("shown");
    const QString stage = QStringLiteral("正在进行词频统计中...");
    const QString done =
        QStringLiteral("提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！");
    // With a maximum of 3, the values 1 and 2 show the stage text and move the bar. The value 3
    // equals the maximum, so the completion text appears and the bar drops to 0. 4 is past the
    // maximum: the stage text returns and the bar stays at 0, until the final 3 brings the
    // completion text back.
    QTest::newRow("three words") << QList<int>{1, 2, 3, 4, 3} << 3
                                 << QStringList{stage, stage, done, stage, done}
                                 << QList<int>{1, 2, 0, 0, 0};
    // The first value already equals the maximum, so completion is shown at once.
    QTest::newRow("one word") << QList<int>{1, 2, 1} << 1 << QStringList{done, stage, done}
                              << QList<int>{0, 0, 0};
    // With nothing to count the maximum is 0, which QProgressBar shows as a busy indicator. -1 is
    // the value of a reset bar whose minimum is 0; the second value equals the maximum and
    // completes.
    QTest::newRow("no words") << QList<int>{1, 0} << 0 << QStringList{stage, done}
                              << QList<int>{-1, 0};
}

void TestCountWindow::progressSequences()
{
    QFETCH(QList<int>, values);
    QFETCH(int, maximum);
    QFETCH(QStringList, formats);
    QFETCH(QList<int>, shown);
    // One window takes the whole sequence, since what the bar shows can depend on the value
    // before.
    MainWindow w;
    for (int i = 0; i < values.size(); ++i) {
        // The last argument picks the stage: 2 is counting, and the 1 used at the end of this test
        // is lemmatizing.
        w.set_progressbar_value(values[i], maximum, 2);
        QCOMPARE(w.progressBar->format(), formats[i]);
        QCOMPARE(w.progressBar->value(), shown[i]);
        QCOMPARE(w.progressBar->maximum(), maximum);
    }
    if (maximum == 0)
        QCOMPARE(w.progressBar->text(), QString()); // busy indicator, no text
    // Lemmatizing shows its own stage text.
    w.set_progressbar_value(0, 25, 1);
    QCOMPARE(w.progressBar->format(), QStringLiteral("正在进行单词词形还原中..."));
}

void TestCountWindow::batchedProgressEndsAsOneByOne_data()
{
    // value, maximum, stage for each step; -1 as the value stands for a row.
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("three words, closing twice")
        << QList<int>{0, 5,  1, 3, 5, 1, 5, 5,  1, 1, 3, 2, -1, 0, 0, 2, 3,
                      2, -1, 0, 0, 3, 3, 2, -1, 0, 0, 4, 3, 2,  3, 3, 2};
    QTest::newRow("no words") << QList<int>{1, 0, 2, 0, 0, 2};
    // The value past the old maximum counts only once the new maximum is set.
    QTest::newRow("a new maximum, then a value past the old one")
        << QList<int>{4, 5, 2, 2, 9, 2, 7, 9, 2};
    QTest::newRow("out of range and back")
        << QList<int>{1, 9, 2, 12, 9, 2, 4, 9, 2, -2, 9, 2, 5, 9, 2, 6, 4, 2, 3, 4, 2};
    // Seeded runs of every kind of step, rows among them.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        QRandomGenerator random(seed);
        QList<int> steps;
        int maximum = 1 + int(random.bounded(50));
        int stage = 1;
        for (int i = 0; i < 3000; ++i) {
            switch (random.bounded(40)) {
            case 0:
                maximum = int(random.bounded(60));
                break;
            case 1:
                stage = int(random.bounded(4));
                break;
            case 2:
            case 3:
                steps << maximum << maximum << stage; // a closing value
                continue;
            default:
                break;
            }
            if (random.bounded(2) == 0)
                steps << -1 << 0 << 0;
            else
                steps << int(random.bounded(maximum + 3)) - 1 << maximum << stage;
        }
        QTest::addRow("seeded %u", seed) << steps;
    }
}

// The window's batches end the bar exactly where the values one by one do.
void TestCountWindow::batchedProgressEndsAsOneByOne()
{
    QFETCH(QList<int>, steps);
    MainWindow batched;
    MainWindow one_by_one;
    batched.tableWidget->setRowCount(1);
    one_by_one.tableWidget->setRowCount(1);
    CountStepBatcher batcher([&batched](const CountSteps &s) { batched.add_count_steps(s); });
    int line = 0;
    for (int i = 0; i + 2 < steps.size(); i += 3) {
        if (steps[i] == -1 && steps[i + 1] == 0) {
            ResultRow row;
            row.line = line++;
            row.word = QStringLiteral("w%1").arg(row.line);
            batcher.add_row(row);
            one_by_one.add_words_to_table(row.line, row.frequency, row.word, row.yinbiao, row.mean,
                                          row.collins, row.dagang, row.my_dagang);
        } else {
            batcher.add_progress(steps[i], steps[i + 1], steps[i + 2]);
            one_by_one.set_progressbar_value(steps[i], steps[i + 1], steps[i + 2]);
        }
        if (i % 300 == 0)
            batcher.flush(); // batches end anywhere
    }
    batcher.flush();
    QTRY_VERIFY(!batched.showing_count());
    QCOMPARE(shown_state(batched), shown_state(one_by_one));

    // Rows that come in quick succession wait for the next paint (the
    // table's updates are off meanwhile); once the closing value is shown
    // the table paints again.
    for (int i = 0; i < 3; ++i) {
        ResultRow row;
        row.line = line++;
        batcher.add_row(row);
        batcher.flush();
    }
    batcher.add_progress(5, 5, 2);
    QTRY_VERIFY(!batched.showing_count());
    QVERIFY(batched.tableWidget->updatesEnabled());
    QCOMPARE(batched.tableWidget->rowCount(), line + 1);
}

void TestCountWindow::countEndsAsRowByRow_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("frequencies");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<int>("words");
    QTest::newRow("document, thousands of rows, text in parts") << false << true << 6000 << 200000;
    QTest::newRow("document listed, a row per word") << false << false << 500 << 12000;
    QTest::newRow("pasted text") << true << true << 3000 << 20000;
}

// A count in the window ends exactly as its signals one by one would leave a
// window: the table, the bar and the pane.
void TestCountWindow::countEndsAsRowByRow()
{
    QFETCH(bool, pasted);
    QFETCH(bool, frequencies);
    QFETCH(int, distinct);
    QFETCH(int, words);
    const QByteArray text = made_up_text(distinct, words, quint32(words));
    QFile file(QStringLiteral("book.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), qint64(text.size()));
    file.close();

    MainWindow mirror;
    MirroredWindow w;
    w.mirror = &mirror;
    w.show();
    if (!frequencies) {
        w.cipintongji_action->trigger();
        mirror.cipintongji_action->trigger();
    }
    if (pasted) {
        w.cp_in_action->trigger();
        w.textEdit->setPlainText(QString::fromUtf8(text));
        mirror.cp_in_action->trigger();
        mirror.textEdit->setPlainText(QString::fromUtf8(text));
    } else {
        w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("book.txt"))};
    }
    w.btn_wordcount->click();
    finish_worker(w);
    QCoreApplication::processEvents(); // the mirror's signals
    const QStringList shown = shown_state(w);
    QVERIFY2(shown.size() > (frequencies ? distinct / 2 : words),
             qPrintable(QString::number(shown.size())));
    QCOMPARE(shown, shown_state(mirror));
    QCOMPARE(
        w.progressBar->format(),
        QStringLiteral("提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！"));
    if (!pasted)
        QCOMPARE(w.pane_text(), QString::fromUtf8(text).remove(QLatin1Char('\r')));
}

// A document's text too long to lay out whole is shown in parts; a click,
// the clearing and a toggle still work on all of it.
void TestCountWindow::longDocumentInParts()
{
    const QByteArray text = made_up_text(2000, 150000, 7);
    QFile file(QStringLiteral("book.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), qint64(text.size()));
    file.close();
    ScriptedWindow w;
    w.show();
    w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("book.txt"))};
    w.btn_wordcount->click();
    finish_worker(w);
    const QString whole = QString::fromUtf8(text);
    QCOMPARE(w.pane_text(), whole);
    QVERIFY(w.textEdit->isReadOnly());
    QVERIFY(w.textEdit->toPlainText().size() < whole.size() / 4); // a part of it laid out
    QVERIFY(whole.startsWith(w.textEdit->toPlainText()));

    // The dictionary's "dog": every occurrence, "Dog" too, and the last one,
    // in the text's last line, selected and shown.
    int row = 0;
    while (row < w.tableWidget->rowCount() &&
           !(w.tableWidget->item(row, 1) && w.tableWidget->item(row, 1)->text() == "dog"))
        ++row;
    QVERIFY(row < w.tableWidget->rowCount());
    w.get_table_value(row, 1);
    QCOMPARE(w.color_cnt, 1);
    QCOMPARE(w.tableWidget->item(row, 1)->background().color(), QColor(241, 245, 140));
    const QTextCursor selected = w.textEdit->textCursor();
    QCOMPARE(selected.selectedText(), QStringLiteral("dog"));
    QVERIFY(w.textEdit->toPlainText().endsWith(QStringLiteral("dog end\n")));
    QCOMPARE(selected.selectionStart(),
             w.textEdit->toPlainText().size() - int(strlen("dog end\n")));
    QVERIFY(w.textEdit->viewport()->rect().intersects(w.textEdit->cursorRect(selected)));
    QTextCharFormat format = selected.charFormat();
    QCOMPARE(format.background().color(), QColor(241, 245, 140));

    // Cleared: the window shown is all selected, in the clearing colour.
    w.pushButton_clear->click();
    QCOMPARE(w.textEdit->textCursor().selectedText().size(),
             w.textEdit->document()->characterCount() - 1);
    QTextCursor first(w.textEdit->document());
    first.setPosition(1);
    QCOMPARE(first.charFormat().background().color(), QColor(173, 202, 232));

    // A toggle appends its paragraph after the whole text.
    w.huanyuan_action->trigger();
    QVERIFY(w.pane_text().endsWith(QStringLiteral("dog end\n\n\n不进行词形还原")));
    // A mode switch sets the pane's own text: the parts are gone.
    w.cp_in_action->trigger();
    QVERIFY(!w.textEdit->isReadOnly());
    QVERIFY(w.pane_text().startsWith(QStringLiteral("当前操作模式已切换为【文本复制粘贴】模式")));
}

void TestCountWindow::emptyPhoneticShowsBrackets()
{
    MainWindow w;
    w.tableWidget->setRowCount(1);
    w.add_words_to_table(0, QStringLiteral("2"), QStringLiteral("run"), QString(),
                         QStringLiteral("v. 跑"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("否"));
    QCOMPARE(row_texts(w.tableWidget, 0), QStringList({"2", "run", "[]", "v. 跑", "-", "-", "否"}));
    // Filling the last row adds a new empty one below it, so the table is ready for the next call.
    QCOMPARE(w.tableWidget->rowCount(), 2);
}

void TestCountWindow::exportBeforeAndAfterCount()
{
    ScriptedWindow w;
    w.exportPath = m_work->filePath(QStringLiteral("before.xls"));
    w.pushButton_exfile->click();
    XlsDump before = dump_xls(w.exportPath);
    QVERIFY2(before.error.isEmpty(), qPrintable(before.error));
    QCOMPARE(before.sheet_names(), QStringList{QStringLiteral("词频统计")});
    QVERIFY(before.cell_lines(0).isEmpty());

    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("dog cat cat"));
    w.btn_wordcount->click();
    finish_worker(w);
    // The path is used exactly as returned: no suffix is added.
    w.exportPath = m_work->filePath(QStringLiteral("after"));
    w.pushButton_exfile->click();
    XlsDump after = dump_xls(w.exportPath);
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
    QCOMPARE(after.cell_lines(0),
             QStringList({"0,0=2", "0,1=cat", "0,2=[kæt]", "0,3=n. 猫 n. 猫科动物", "0,4=-",
                          "0,5=-", "0,6=否", "1,0=1", "1,1=dog", "1,2=[dɒg]", "1,3=n. 狗", "1,4=-",
                          "1,5=-", "1,6=否"}));
    QCOMPARE(after.cell(0, 0, 0).at(2).toString(), QStringLiteral("text"));
    QVERIFY(w.messages.isEmpty());
}

void TestCountWindow::exportCancelledOrFailing()
{
    ScriptedWindow w;
    w.pushButton_exfile->click(); // cancelled: empty path
    QVERIFY(QDir(m_work->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(w.messages.isEmpty());
    // A directory already has the target name, so no file can be opened there, whatever rights the
    // test runs with.
    QVERIFY(QDir().mkdir(QStringLiteral("taken.xls")));
    w.exportPath = m_work->filePath(QStringLiteral("taken.xls"));
    w.pushButton_exfile->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages.first().startsWith(QStringLiteral("提示|导出失败")));
}

QTEST_MAIN(TestCountWindow)
#include "tst_count_window.moc"
