// The comparison tab: the two buttons, the dialog seam, the worker they
// start and the boxes that report how the comparison ended.

#include "app/mainwindow.h"
#include "stats/run_thread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Presses the two comparison buttons of the real main window, with the file dialog replaced by a
// fixed answer and the message box by a log. Each worker the window asks for is noted with its id
// and paths and then built by the base class, so a comparison that starts runs for real. Input
// files go into a temporary folder that is also the current directory, and the result workbooks
// are counted there.
class ScriptedWindow : public MainWindow
{
public:
    QStringList answer;
    int dialogs = 0;
    // Grows together with startedPaths, one entry per worker, so equal indexes belong to the same
    // worker.
    QList<int> startedIds;
    QList<QStringList> startedPaths;
    QStringList messages;

    QStringList open_some_files() override
    {
        ++dialogs;
        return answer;
    }
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    std::unique_ptr<RunThread> make_run_thread(const QStringList &paths, const QString &text,
                                               int thread_id) override
    {
        startedIds << thread_id;
        startedPaths << paths;
        return MainWindow::make_run_thread(paths, text, thread_id);
    }
};

// Has a Python script write a workbook from a JSON list of cells. A script that cannot start,
// takes over 60 s or ends with another code than 0 gives false; its own output appears in the
// test's output.
bool make_list(const QString &path, const QByteArray &cells_json)
{
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/compare/make_list.py"), path,
                 QString::fromUtf8(cells_json)});
    return maker.waitForFinished(60000) && maker.exitCode() == 0;
}

// The file is flushed and closed when `file` goes out of scope, so it is complete once the caller
// goes on.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList comparison_files()
{
    return QDir::current().entryList({QStringLiteral("单词文件对比结果*.xls")}, QDir::Files);
}

} // namespace

class TestCompareWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyTwoPathsStartAWorker_data();
    void onlyTwoPathsStartAWorker();
    void comparisonEndsWithABox_data();
    void comparisonEndsWithABox();
    void completionBoxOnlyForOne();

private:
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_oldCwd;
};

void TestCompareWindow::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_oldCwd = QDir::currentPath();
    // Checked because results would otherwise be written to, and counted in, the folder the test
    // was started from.
    QVERIFY(QDir::setCurrent(m_work->path()));
}

void TestCompareWindow::cleanup()
{
    // Leave the folder before it is deleted, as some systems refuse to remove a current directory.
    QDir::setCurrent(m_oldCwd);
    m_work.reset();
}

// Tries 0, 1 and 3 paths, around the 2 that are needed. None of these files is created, since the
// number of paths alone decides.
void TestCompareWindow::onlyTwoPathsStartAWorker_data()
{
    QTest::addColumn<bool>("documents");
    QTest::addColumn<QStringList>("answer");
    QTest::addRow("cancelled") << false << QStringList{};
    QTest::addRow("one file") << true << QStringList{"a.xls"};
    QTest::addRow("three files") << false << QStringList{"a.xls", "b.xls", "c.xls"};
}

void TestCompareWindow::onlyTwoPathsStartAWorker()
{
    QFETCH(bool, documents);
    QFETCH(QStringList, answer);

    ScriptedWindow w;
    w.answer = answer;
    (documents ? w.pushButton_duibi_txt : w.pushButton_duibi)->click();
    // Shows that the press did reach the dialog, so the missing worker is due to the answer.
    QCOMPARE(w.dialogs, 1);
    QVERIFY(w.startedIds.isEmpty());
    QVERIFY(!w.thread);
    // Delivers anything still queued, so that a late message would be caught by the next check.
    QCoreApplication::processEvents();
    QVERIFY(w.messages.isEmpty());
}

void TestCompareWindow::comparisonEndsWithABox_data()
{
    QTest::addColumn<bool>("documents");
    QTest::addColumn<QByteArray>("cellsB"); // documents: the text of b.txt
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("workbooks");
    QTest::addColumn<QString>("nameB"); // documents: b.txt unless given
    // The message names b as the dialog gave it, or as the system shows
    // paths (with backslashes on Windows).
    QTest::addColumn<bool>("native");

    QTest::addRow("workbooks") << false << QByteArray(R"(["kiwi", "banana"])")
                               << "温馨提示|保存成功，快去软件所在目录看看吧！" << 1 << QString()
                               << false;
    QTest::addRow("documents") << true << QByteArray("kiwi banana")
                               << "温馨提示|保存成功，快去软件所在目录看看吧！" << 1 << QString()
                               << false;
    QTest::addRow("number cell") << false << QByteArray(R"(["kiwi", 3])")
                                 << "提示|单词表对比失败：“%1”第一列第 2 行是数字（3），不是文本"
                                 << 0 << QString() << false;
    // A document that cannot be read is no empty list: no "saved" box.
    QTest::addRow("documents, text named pdf")
        << true << QByteArray("kiwi banana")
        << "提示|单词表对比失败：无法读取 PDF 文档“%1”：文件已损坏、有密码保护，或不是 PDF 文档，"
           "未读取。"
        << 0 << "b.pdf" << true;
}

void TestCompareWindow::comparisonEndsWithABox()
{
    QFETCH(bool, documents);
    QFETCH(QByteArray, cellsB);
    QFETCH(QString, message);
    QFETCH(int, workbooks);
    QFETCH(QString, nameB);
    QFETCH(bool, native);

    const QDir here = QDir::current();
    QStringList paths;
    if (documents) {
        paths =
            QStringList{here.absoluteFilePath(QStringLiteral("a.txt")),
                        here.absoluteFilePath(nameB.isEmpty() ? QStringLiteral("b.txt") : nameB)};
        QVERIFY(write_file(paths.at(0), "pear kiwi"));
        QVERIFY(write_file(paths.at(1), cellsB));
    } else {
        paths = QStringList{here.absoluteFilePath(QStringLiteral("a.xlsx")),
                            here.absoluteFilePath(QStringLiteral("b.xls"))};
        QVERIFY(make_list(paths.at(0), R"(["pear", "kiwi"])"));
        QVERIFY(make_list(paths.at(1), cellsB));
    }

    ScriptedWindow w;
    w.answer = paths;
    (documents ? w.pushButton_duibi_txt : w.pushButton_duibi)->click();
    QCOMPARE(w.startedIds, QList<int>{documents ? 4 : 2});
    QCOMPARE(w.startedPaths, QList<QStringList>{paths});
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QTRY_COMPARE(w.messages.size(), 1);
    QCOMPARE(w.messages.first(),
             message.arg(native ? QDir::toNativeSeparators(paths.at(1)) : paths.at(1)));
    QCOMPARE(comparison_files().size(), workbooks);
}

// Calls the slot directly, without a worker: "0" and an empty string show nothing, while "1" shows
// the completion box.
void TestCompareWindow::completionBoxOnlyForOne()
{
    ScriptedWindow w;
    w.save_compare_file(QStringLiteral("0"));
    w.save_compare_file(QString());
    QVERIFY(w.messages.isEmpty());
    w.save_compare_file(QStringLiteral("1"));
    QCOMPARE(w.messages,
             QStringList{QStringLiteral("温馨提示|保存成功，快去软件所在目录看看吧！")});
}

QTEST_MAIN(TestCompareWindow)
#include "tst_compare_window.moc"
