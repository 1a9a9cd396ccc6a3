// The audio tab at work: both jobs started from their buttons against a
// stand-in service on 127.0.0.1, the file test, the field checks, the table.

#include "app/mainwindow.h"
#include "audio/ffmpeg_audio.h"
#include "audio/mp3_thread.h"
#include "audio_fixtures.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

// Drives the real main window through its audio buttons, with the file dialog replaced by a set
// answer, the message box by a log, and a counter put in front of the worker factory. A test sets
// `chosen` and the fields, clicks, lets finish() wait for the worker held in `thread`, then
// compares messages, table and files. Each test works in a temporary folder that init() makes the
// current directory, so relative paths such as mp3 resolve there. Tests that download point
// LEXMORA_VOICE_URL at a local VoiceServer before they build the window; cleanup() unsets it.
class ScriptedWindow : public MainWindow
{
public:
    // Read at the moment of the press, so a test can change it between two presses. Left empty, it
    // stands for a cancelled dialog.
    QString chosen;
    QStringList messages;
    // Stays 0 when a press is turned down before a worker is made, which tells a refused press
    // from a job that started and then failed.
    int workers = 0;

    QString MP3openfile() override { return chosen; }
    // Opens nothing, so a test never waits for somebody to close a box.
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    std::unique_ptr<MP3Thread> make_mp3_thread(const QString &path, int thread_id) override
    {
        ++workers;
        return MainWindow::make_mp3_thread(path, thread_id);
    }
};

QStringList row_texts(const QTableWidget *table, int row)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *item = table->item(row, c);
        cells << (item ? item->text() : QStringLiteral("<none>"));
    }
    return cells;
}

// Puts old0 to old2 in the first column. Afterwards the row count shows whether a press cut the
// table (1 row left) or kept it (3 rows).
void fill_table(QTableWidget *table)
{
    // The rows have to exist first: setItem() does not grow the table.
    table->setRowCount(3);
    for (int r = 0; r < 3; ++r)
        table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("old%1").arg(r)));
}

// Waits until every job has ended, a waiting one included, and all they
// sent has been handled.
void finish(MainWindow &w)
{
    QVERIFY(w.thread);
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 60000);
    QCoreApplication::processEvents();
    QTest::qWait(100);
    QCoreApplication::processEvents();
}

const QString done_download = QStringLiteral("提示|下载完成，请点击合并.");

} // namespace

// A slot ending in _data fills the rows for the slot it is named after. QtTest runs init() and
// cleanup() around each row, so rows share neither files nor a window.
class TestAudioWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void start_values();
    void download_fills_the_table();
    void replaced_download_rows_are_dropped();
    void file_test_data();
    void file_test();
    void bad_fields_start_no_job_data();
    void bad_fields_start_no_job();
    void compilation_from_the_tab();
    void compilation_without_the_audio_module();
    void closing_the_window_stops_a_download();
    void cut_table_takes_no_late_rows();

private:
    // Resetting this deletes the folder with all that the test wrote into it.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_old_cwd;
};

void TestAudioWindow::init()
{
    // Taken before the change below, because cleanup() has to return to the place the test program
    // was started from.
    m_old_cwd = QDir::currentPath();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QDir::setCurrent(m_work->path());
}

void TestAudioWindow::cleanup()
{
    // Leave the folder before removing it: some systems refuse to delete a current directory, and
    // the next init() would otherwise start from one that is gone.
    QDir::setCurrent(m_old_cwd);
    m_work.reset();
    qunsetenv("LEXMORA_VOICE_URL");
}

// file_test() leaves these three fields alone, so the starting values must pass the field check
// for its job to start.
void TestAudioWindow::start_values()
{
    ScriptedWindow w;
    QCOMPARE(w.textEdit_dl_interval->toPlainText(), QStringLiteral("2"));
    QCOMPARE(w.textEdit_pl_interval->toPlainText(), QStringLiteral("1"));
    QCOMPARE(w.textEdit_repeat_time->toPlainText(), QStringLiteral("1"));
    QCOMPARE(w.tableWidget_3->rowCount(), 0);
    QCOMPARE(w.tableWidget_3->columnCount(), 3);
}

// Rows 0, 1, 2 with the index, the word and 200, then one empty row; the
// old rows are gone and the completion box follows.
void TestAudioWindow::download_fills_the_table()
{
    VoiceServer server;
    QVERIFY(make_word_mp3(QStringLiteral("word"), server.default_voice()));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    // The heading counts as a word like the others, so this sheet gives three words, with indexes
    // 0 to 2.
    QVERIFY(write_sheet(QStringLiteral("words.xls"),
                        QStringLiteral("[['单词'], ['apple'], ['banana']]")));
    ScriptedWindow w;
    fill_table(w.tableWidget_3);
    w.chosen = QDir::current().filePath(QStringLiteral("words.xls"));
    // The blanks around the 0 must not make the field invalid, and an interval of 0 keeps the test
    // short.
    w.textEdit_dl_interval->setPlainText(QStringLiteral(" 0 "));
    w.btn_get_mp3->click();
    finish(w);

    QCOMPARE(w.messages, QStringList{done_download});
    // The cut leaves one row and each word adds one: 1 + 3 = 4.
    QCOMPARE(w.tableWidget_3->rowCount(), 4);
    QCOMPARE(row_texts(w.tableWidget_3, 0),
             (QStringList{QStringLiteral("0"), QStringLiteral("单词"), QStringLiteral("200")}));
    QCOMPARE(row_texts(w.tableWidget_3, 2),
             (QStringList{QStringLiteral("2"), QStringLiteral("banana"), QStringLiteral("200")}));
    QCOMPARE(row_texts(w.tableWidget_3, 3),
             (QStringList{QStringLiteral("<none>"), QStringLiteral("<none>"),
                          QStringLiteral("<none>")}));
    QCOMPARE(w.tableWidget_3->columnWidth(0), 50);
    QCOMPARE(w.tableWidget_3->columnWidth(1), 200);
    // The file name is the index in five digits followed by the word.
    QVERIFY(QFileInfo::exists(QStringLiteral("mp3/00000单词.mp3")));
}

// A second download waits for the first; the first's rows, sent after
// the table was cut, do not land in it, but its message is still shown.
void TestAudioWindow::replaced_download_rows_are_dropped()
{
    VoiceServer server;
    QVERIFY(make_word_mp3(QStringLiteral("word"), server.default_voice()));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    // The rows are given as a Python expression: 30 rows of one cell, w0 to w29.
    QVERIFY(write_sheet(QStringLiteral("many.xls"),
                        QStringLiteral("[['w%d' % i] for i in range(30)]")));
    QVERIFY(write_sheet(QStringLiteral("two.xls"), QStringLiteral("[['x'], ['y']]")));
    ScriptedWindow w;
    w.textEdit_dl_interval->setPlainText(QStringLiteral("0"));
    w.chosen = QDir::current().filePath(QStringLiteral("many.xls"));
    w.btn_get_mp3->click();
    w.chosen = QDir::current().filePath(QStringLiteral("two.xls"));
    // The test runs no event loop between the two clicks. From here `thread` is the second worker,
    // so finish() waits for that one.
    w.btn_get_mp3->click();
    finish(w);

    QCOMPARE(w.messages, (QStringList{done_download, done_download}));
    // One row left by the cut plus x and y make 3; rows of many.xls that slipped in would raise
    // this count.
    QCOMPARE(w.tableWidget_3->rowCount(), 3);
    QCOMPARE(row_texts(w.tableWidget_3, 0),
             (QStringList{QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("200")}));
    QCOMPARE(row_texts(w.tableWidget_3, 1),
             (QStringList{QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("200")}));
}

// The test for xls looks at the whole path and minds the case: WORDS.XLS is turned down, while a
// folder named xls is enough for list.txt to pass.
void TestAudioWindow::file_test_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("passes");
    QTest::addRow("cancelled") << "" << false;
    QTest::addRow("upper case") << "C:/lists/WORDS.XLS" << false;
    QTest::addRow("text file") << "/tmp/words.txt" << false;
    QTest::addRow("xls folder") << "C:/xls/list.txt" << true;
}

// A path without "xls" gives the file-type box and changes nothing; one with
// it cuts the table and starts the job (which then reports the bad file).
void TestAudioWindow::file_test()
{
    QFETCH(QString, path);
    QFETCH(bool, passes);
    VoiceServer server;
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    ScriptedWindow w;
    fill_table(w.tableWidget_3);
    w.chosen = path;
    w.btn_get_mp3->click();
    if (!passes) {
        QCOMPARE(w.messages, QStringList{QStringLiteral(
                                 "提示|文件类型错误，此功能支持Excel文件，请查看帮助了解详细。")});
        // Turned down before the factory is reached and before the cut, so all three old rows
        // stay.
        QCOMPARE(w.workers, 0);
        QVERIFY(!w.thread);
        QCOMPARE(w.tableWidget_3->rowCount(), 3);
        return;
    }
    finish(w);
    QCOMPARE(w.workers, 1);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith(QStringLiteral("提示|无法读取Excel文件")),
             qPrintable(w.messages[0]));
    // The cut happened at the press, before the worker failed, and it keeps the first old row.
    QCOMPARE(w.tableWidget_3->rowCount(), 1);
    QCOMPARE(row_texts(w.tableWidget_3, 0).at(0), QStringLiteral("old0"));
    // The workbook is read before a word is requested, so an unreadable one costs no request.
    QCOMPARE(server.requests().size(), 0);
}

void TestAudioWindow::bad_fields_start_no_job_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("dl");
    QTest::addColumn<QString>("pl");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("field");
    QTest::addRow("download, interval 1.5") << true << "1.5"
                                            << "1"
                                            << "1"
                                            << "下载间隔时间";
    QTest::addRow("download, empty repeat") << true << "2"
                                            << "1"
                                            << ""
                                            << "单词重复次数";
    QTest::addRow("compile, negative pause") << false << "2"
                                             << "-1"
                                             << "1"
                                             << "单词播放间隔";
    QTest::addRow("compile, letters") << false << "x"
                                      << "1"
                                      << "1"
                                      << "下载间隔时间";
    // The compilation's own rule: a word heard 0 times is not in the audio.
    QTest::addRow("compile, repeat 0") << false << "2"
                                       << "1"
                                       << "0"
                                       << "单词重复次数须大于0";
}

void TestAudioWindow::bad_fields_start_no_job()
{
    QFETCH(bool, download);
    QFETCH(QString, dl);
    QFETCH(QString, pl);
    QFETCH(QString, repeat);
    QFETCH(QString, field);
    ScriptedWindow w;
    fill_table(w.tableWidget_3);
    // Contains xls, so the download gets past the file test and reaches the field check.
    w.chosen = QStringLiteral("/somewhere/words.xls");
    w.textEdit_dl_interval->setPlainText(dl);
    w.textEdit_pl_interval->setPlainText(pl);
    w.textEdit_repeat_time->setPlainText(repeat);
    (download ? w.btn_get_mp3 : w.btn_comb_mp3)->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith(QStringLiteral("提示|")) && w.messages[0].contains(field),
             qPrintable(w.messages[0]));
    QCOMPARE(w.workers, 0);
    QVERIFY(!w.thread);
    // The download cuts the table before it reads the fields; the compilation never touches it.
    QCOMPARE(w.tableWidget_3->rowCount(), download ? 1 : 3);
    QVERIFY(!QFileInfo::exists(QStringLiteral("mp3")));
}

void TestAudioWindow::compilation_from_the_tab()
{
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(make_word_mp3(QStringLiteral("apple"), QStringLiteral("mp3/00000apple.mp3")));
    QVERIFY(make_word_mp3(QStringLiteral("banana"), QStringLiteral("mp3/00001banana.mp3")));
    ScriptedWindow w;
    fill_table(w.tableWidget_3);
    w.textEdit_pl_interval->setPlainText(QStringLiteral("1"));
    w.textEdit_repeat_time->setPlainText(QStringLiteral("2"));
    w.btn_comb_mp3->click();
    finish(w);
    QCOMPARE(w.messages,
             QStringList{QStringLiteral("提示|保存完成，请到软件目录查看合成的音频文件.")});
    const QStringList made = QDir().entryList({QStringLiteral("合成单词*.mp3")}, QDir::Files);
    QCOMPARE(made.size(), 1);
    const double seconds = probe(made.at(0))
                               .value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    const auto length = [](const QString &file) { return decode(file, 22050, 1).size() / 22050.0; };
    const double expected = 2 * (length(QStringLiteral("mp3/00000apple.mp3")) +
                                 length(QStringLiteral("mp3/00001banana.mp3"))) +
                            4;
    QVERIFY2(std::abs(seconds - expected) < 0.1,
             qPrintable(QStringLiteral("%1 s, expected %2 s").arg(seconds).arg(expected)));
    QCOMPARE(w.tableWidget_3->rowCount(), 3);
    QCOMPARE(row_texts(w.tableWidget_3, 2).at(0), QStringLiteral("old2"));
}

// Without the FFmpeg module the user is told which module could not be
// loaded and why; nothing is written.
void TestAudioWindow::compilation_without_the_audio_module()
{
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(make_word_mp3(QStringLiteral("apple"), QStringLiteral("mp3/00000apple.mp3")));
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    ffmpeg_audio::set_module_folder_for_tests(empty.path());
    // The module folder outlives this test, so the guard resets it even when a check returns
    // early. Being declared before the window, it runs after the window is destroyed.
    const auto restore = qScopeGuard([] { ffmpeg_audio::set_module_folder_for_tests(QString()); });
    ScriptedWindow w;
    w.btn_comb_mp3->click();
    finish(w);
    QCOMPARE(w.messages.size(), 1);
    const QString &message = w.messages.at(0);
    QVERIFY2(message.startsWith(QStringLiteral("提示|无法加载音频模块“") +
                                ffmpeg_audio::module_file_name()),
             qPrintable(message));
    QVERIFY2(message.contains(empty.path()), qPrintable(message));
    QCOMPARE(QDir().entryList({QStringLiteral("合成单词*")}, QDir::Files), QStringList());
}

// Closing the window during a long download interval ends the job at once
// instead of waiting out the interval; no further word is requested.
void TestAudioWindow::closing_the_window_stops_a_download()
{
    VoiceServer server;
    QVERIFY(make_word_mp3(QStringLiteral("word"), server.default_voice()));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    auto w = std::make_unique<ScriptedWindow>();
    w->textEdit_dl_interval->setPlainText(QStringLiteral("600"));
    w->chosen = QDir::current().filePath(QStringLiteral("w.xls"));
    w->btn_get_mp3->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->tableWidget_3->rowCount(), 2, 30000);
    w.reset();
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::Files),
             QStringList{QStringLiteral("00000a.mp3")});
}

// A press that cuts the table but starts no job (a bad field) still keeps
// the running download's later rows out of the cut table.
void TestAudioWindow::cut_table_takes_no_late_rows()
{
    VoiceServer server;
    QVERIFY(make_word_mp3(QStringLiteral("word"), server.default_voice()));
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    QVERIFY(write_sheet(QStringLiteral("w.xls"), QStringLiteral("[['a'], ['b'], ['c']]")));
    ScriptedWindow w;
    // One second between words leaves time for the second press while later words are still to
    // come.
    w.textEdit_dl_interval->setPlainText(QStringLiteral("1"));
    w.chosen = QDir::current().filePath(QStringLiteral("w.xls"));
    w.btn_get_mp3->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.tableWidget_3->rowCount(), 2, 30000);
    w.textEdit_dl_interval->setPlainText(QStringLiteral("x"));
    // The path still passes the file test, so this press cuts the table and only then fails on the
    // letter in the interval.
    w.btn_get_mp3->click();
    QCOMPARE(w.tableWidget_3->rowCount(), 1);
    // The refused press made no worker, so `thread` is still the first download.
    finish(w);
    QCOMPARE(w.workers, 1);
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(w.messages[0].contains(QStringLiteral("下载间隔时间")));
    QCOMPARE(w.messages[1], done_download);
    QCOMPARE(w.tableWidget_3->rowCount(), 1);
    // All three files exist: the download ran to its end, and only its rows were kept out of the
    // table.
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::Files).size(), 3);
}

// Supplies the QApplication that widgets need. The .moc include after it is required because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestAudioWindow)
#include "tst_audio_window.moc"
