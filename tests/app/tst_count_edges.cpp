// The statistics tab at the edges of the engine: a refused document, a
// document whose reading fails, a malformed lemma-corrections file, a table
// cell too long for a workbook cell, and closing the window during a count.

#include "../formats/xls_dump.h"
#include "../stats/text_read_fault.h"
#include "app/mainwindow.h"
#include "stats/run_thread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the sinks of one count did, shared with the test thread.
struct SinkLog
{
    // Atomic because the worker thread counts up while the test thread polls.
    QAtomicInt rows;
    QAtomicInt finished;
};

// Holds the count at its first row until the job is asked to stop, as a
// count of a long text would still be running when the window closes.
class HoldingSink final : public StatisticsSink
{
public:
    // The log is borrowed, so it has to outlive the worker that owns this sink.
    explicit HoldingSink(SinkLog *log) : m_log(log) {}
    void begin() override {}
    void add_row(const ResultRow &) override
    {
        // Counted before the wait, so the test sees the row while the worker is still held here.
        m_log->rows.fetchAndAddOrdered(1);
        QThread *self = QThread::currentThread();
        // Polls the interruption flag of the calling worker every 10 ms. After 3000 rounds, about
        // 30 seconds, it gives up, so a stop request that never comes can't hang the run.
        for (int i = 0; i < 3000 && !self->isInterruptionRequested(); ++i)
            QThread::msleep(10);
    }
    bool finish(const QVector<ResultRow> &, QString *) override
    {
        m_log->finished.fetchAndAddOrdered(1);
        return true;
    }

private:
    SinkLog *m_log;
};

class ScriptedWindow : public MainWindow
{
public:
    // Taken from the front, one per dialog. Once the list is empty, the dialog returns no paths,
    // as a cancelled one does.
    QList<QStringList> dialogAnswers;
    QString exportPath;
    QStringList messages;
    // Null leaves the worker its usual sink.
    SinkLog *holding = nullptr;

    QString save_file_name() override { return exportPath; }
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    QStringList openfile(QWidget *) override
    {
        return dialogAnswers.isEmpty() ? QStringList() : dialogAnswers.takeFirst();
    }
    std::unique_ptr<RunThread> make_run_thread(const QStringList &paths, const QString &text,
                                               int thread_id) override
    {
        RunThread::SinkFactory sink;
        if (SinkLog *log = holding)
            sink = [log] { return std::make_unique<HoldingSink>(log); };
        if (thread_id == 3)
            return std::make_unique<RunThread>(text, thread_id, sink);
        return std::make_unique<RunThread>(paths, thread_id, sink);
    }
};

void finish_worker(MainWindow &w)
{
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());
}

} // namespace

class TestCountEdges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedDocumentEndsCount_data();
    void refusedDocumentEndsCount();
    void unreadableDocumentEndsCount();
    void malformedCorrectionsEndCount_data();
    void malformedCorrectionsEndCount();
    void exportShortensOverlongCells();
    void closingDuringCountStopsIt();

private:
    QTemporaryDir m_resources;
    // Held by pointer so that init can make a fresh folder for each test and cleanup can delete it
    // at a chosen moment.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_oldCwd;
};

void TestCountEdges::initTestCase()
{
    QVERIFY(m_resources.isValid());
    QVERIFY(QDir(m_resources.path()).mkpath(QStringLiteral("data")));
    const QString data = m_resources.path() + QStringLiteral("/data");
    QFile csv(data + QStringLiteral("/lemma.en.r2a.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("after_word,real_word\ncats,cat\n");
    csv.close();
    // Despite its name, Qt.dll is an SQLite database here, created by the script with the one
    // table and two entries the tests need. The exit code is checked so that a failed script stops
    // the run at this point.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3,sys\n"
                                 "db=sqlite3.connect(sys.argv[1])\n"
                                 "db.execute('create table englishwords(word text, phonetic "
                                 "text, meaning text)')\n"
                                 "db.executemany('insert into englishwords values(?,?,?)',"
                                 "[('cat','kæt','n. 猫'),('dog','dɒg','n. 狗')])\n"
                                 "db.commit()\n"),
                  data + QStringLiteral("/Qt.dll")});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    qputenv("LEXMORA_RESOURCE_DIR", m_resources.path().toUtf8());
}

void TestCountEdges::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // Saved before the change, for cleanup to restore. Relative names and the searches for *.xls
    // in a test then see only that test's files.
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_work->path());
}

void TestCountEdges::cleanup()
{
    // Leaves the folder before deleting it, so the process never stands in a removed directory.
    QDir::setCurrent(m_oldCwd);
    m_work.reset();
}

void TestCountEdges::refusedDocumentEndsCount_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the second path
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addRow("a folder") << "folder"
                              << "folder.txt"
                              << "不是普通文件";
    QTest::addRow("text named pdf") << "text"
                                    << "paper.pdf"
                                    << "无法读取 PDF 文档";
    QTest::addRow("text named docx") << "text"
                                     << "paper.docx"
                                     << "无法读取 Word 文档";
    QTest::addRow("missing") << "missing"
                             << "gone.txt"
                             << "不存在";
}

// A refused document ends the count with a box saying why; no rows, no
// workbook, and a progress bar that stops, even where an empty count before
// left it busy.
void TestCountEdges::refusedDocumentEndsCount()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFile a(QStringLiteral("a.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("dog cat cat");
    a.close();
    QFile empty(QStringLiteral("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == QLatin1String("text")) {
        QFile text(name);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("dog cat cat");
    }

    ScriptedWindow w;
    // A count of no words leaves the bar busy (a range of 0 to 0).
    w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("empty.txt"))};
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(w.progressBar->maximum(), 0);
    QCOMPARE(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files).size(), 1);

    w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("a.txt")),
                                   m_work->filePath(name)};
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().startsWith(QStringLiteral("提示|")) &&
                 w.messages.first().contains(name) && w.messages.first().contains(reason) &&
                 w.messages.first().contains(QStringLiteral("未导出结果")),
             qPrintable(w.messages.first()));
    QCOMPARE(w.tableWidget->rowCount(), 1);
    QVERIFY(!w.tableWidget->item(0, 1) || w.tableWidget->item(0, 1)->text().isEmpty());
    QCOMPARE(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files).size(), 1);
    QVERIFY(w.progressBar->maximum() > 0);
    QCOMPARE(w.progressBar->value(), 0);
    QVERIFY2(w.progressBar->format().contains(QStringLiteral("未导出结果")),
             qPrintable(w.progressBar->format()));
}

void TestCountEdges::unreadableDocumentEndsCount()
{
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile file(QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("dog cat cat");
    }
    // The window reads a UTF-8 .txt from its bytes, as lexmora-cli does.
    TextReadFault fault(QStringLiteral("b.txt"), TextReading::Check, 0,
                        QStringLiteral("Input/output error"));
    ScriptedWindow w;
    w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("a.txt")),
                                   m_work->filePath(QStringLiteral("b.txt"))};
    w.btn_wordcount->click();
    finish_worker(w);
    QCOMPARE(fault.hits(), 1);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().startsWith(QStringLiteral("提示|")) &&
                 w.messages.first().contains(QStringLiteral("b.txt")) &&
                 w.messages.first().contains(QStringLiteral("Input/output error")) &&
                 w.messages.first().contains(QStringLiteral("未导出结果")),
             qPrintable(w.messages.first()));
    // The count clears the table to one empty row and sends none.
    QCOMPARE(w.tableWidget->rowCount(), 1);
    QVERIFY(!w.tableWidget->item(0, 1) || w.tableWidget->item(0, 1)->text().isEmpty());
    QVERIFY(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files).isEmpty());
}

void TestCountEdges::malformedCorrectionsEndCount_data()
{
    QTest::addColumn<QString>("mode"); // how the count is started
    QTest::addColumn<bool>("reads");   // whether the count reads the lemma map
    QTest::addRow("document, counted") << "document" << true;
    QTest::addRow("document, listed without frequencies") << "listing" << true;
    QTest::addRow("pasted text") << "pasted" << true;
    QTest::addRow("document, not lemmatized") << "no lemmas" << false;
}

// A corrections file that cannot be taken ends a count that lemmatizes as a
// refused document does: a box with the file's name and line, no rows, no
// workbook. A count that reads no lemma map never looks at it.
void TestCountEdges::malformedCorrectionsEndCount()
{
    QFETCH(QString, mode);
    QFETCH(bool, reads);
    QFile a(QStringLiteral("a.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("dog cats cats");
    a.close();
    QFile corrections(QStringLiteral("我的词形还原.txt"));
    QVERIFY(corrections.open(QIODevice::WriteOnly));
    corrections.write("cats,cat\nnot a pair\n");
    corrections.close();

    ScriptedWindow w;
    if (mode == QLatin1String("listing"))
        w.cipintongji_action->trigger();
    if (mode == QLatin1String("no lemmas"))
        w.huanyuan_action->trigger();
    if (mode == QLatin1String("pasted")) {
        w.cp_in_action->trigger();
        w.textEdit->setPlainText(QStringLiteral("dog cats cats"));
    } else {
        w.dialogAnswers << QStringList{m_work->filePath(QStringLiteral("a.txt"))};
    }
    w.btn_wordcount->click();
    finish_worker(w);
    const QStringList workbooks = QDir().entryList({QStringLiteral("*.xls")}, QDir::Files);
    if (!reads) {
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join(QLatin1Char('\n'))));
        QCOMPARE(workbooks.size(), 1);
        return;
    }
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().startsWith(QStringLiteral("提示|")) &&
                 w.messages.first().contains(QStringLiteral("“我的词形还原.txt”第2行有误")) &&
                 w.messages.first().contains(QStringLiteral("未导出结果")),
             qPrintable(w.messages.first()));
    QCOMPARE(w.tableWidget->rowCount(), 1);
    QVERIFY(!w.tableWidget->item(0, 1) || w.tableWidget->item(0, 1)->text().isEmpty());
    QCOMPARE(workbooks, QStringList());
    QVERIFY2(w.progressBar->format().contains(QStringLiteral("未导出结果")),
             qPrintable(w.progressBar->format()));
}

void TestCountEdges::exportShortensOverlongCells()
{
    ScriptedWindow w;
    // A pasted base64 blob makes one "word" far longer than a cell holds.
    QString blob;
    // The repeating alphabet makes a cut at a wrong place visible: the last character kept has
    // index 32766 and is g (32766 % 26 = 6), the first one dropped is h.
    for (int i = 0; i < 40000; ++i)
        blob += QChar(QLatin1Char('a').unicode() + i % 26);
    // Filled by hand, without a count. The short words above and below the long one show that
    // shortening it leaves the neighbouring rows alone.
    w.tableWidget->setRowCount(3);
    w.tableWidget->setItem(0, 1, new QTableWidgetItem(QStringLiteral("dog")));
    w.tableWidget->setItem(1, 1, new QTableWidgetItem(blob));
    w.tableWidget->setItem(2, 1, new QTableWidgetItem(QStringLiteral("cat")));
    w.exportPath = m_work->filePath(QStringLiteral("export.xls"));
    // Has to be registered before the click. QtTest also fails the test if the expected warning
    // never appears.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("row 1, column 1 shortened to 32767")));
    w.pushButton_exfile->click();
    QVERIFY(w.messages.isEmpty());

    const XlsDump dump = dump_xls(w.exportPath);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.cell(0, 0, 1).at(3).toString(), QStringLiteral("dog"));
    QCOMPARE(dump.cell(0, 1, 1).at(3).toString(), blob.left(32767));
    QCOMPARE(dump.cell(0, 2, 1).at(3).toString(), QStringLiteral("cat"));
    // The table itself keeps the whole text.
    QCOMPARE(w.tableWidget->item(1, 1)->text().size(), 40000);
}

void TestCountEdges::closingDuringCountStopsIt()
{
    // Declared outside the inner block so that it outlives the window and its worker, which write
    // to it through a plain pointer.
    SinkLog log;
    {
        ScriptedWindow w;
        w.holding = &log;
        w.cp_in_action->trigger();
        // Four different words, so more rows would follow the first if the count went on.
        w.textEdit->setPlainText(QStringLiteral("cat dog cat owl emu"));
        w.btn_wordcount->click();
        // One row logged means the worker is now held inside add_row, which makes the close below
        // happen during the count.
        QTRY_COMPARE_WITH_TIMEOUT(log.rows.loadAcquire(), 1, 30000);
    } // closing the window asks the worker to stop and waits for it
    QCOMPARE(log.rows.loadAcquire(), 1);
    // A stopped count must not reach the saving step, and so leaves no workbook either.
    QCOMPARE(log.finished.loadAcquire(), 0);
    QVERIFY(QDir().entryList({QStringLiteral("*.xls")}, QDir::Files).isEmpty());
}

QTEST_MAIN(TestCountEdges)
#include "tst_count_edges.moc"
