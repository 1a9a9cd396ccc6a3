// The corpus tab: a search started from the window, the batched message
// pane against appending one by one, and a limit that is not a number.

#include "app/mainwindow.h"
#include "corpus/movie_thread.h"
#include "corpus/search_word.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records the arguments of each request, then hands on to the real factory, so a search still runs
// in full. A test can thus tell a search that never started from one started with a wrong mode or
// limit.
class CountingWindow : public MainWindow
{
public:
    int started = 0;
    int last_mode = 0;
    int last_limit = 0;
    std::unique_ptr<MovieThread> make_movie_thread(int content_type, int sen_num) override
    {
        ++started;
        last_mode = content_type;
        last_limit = sen_num;
        return MainWindow::make_movie_thread(content_type, sen_num);
    }
};

// False when the file can't be opened or fewer bytes were taken than given. The QFile closes as it
// leaves scope, so the next reader of the path finds the content there.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What appending each text as a plain paragraph gives.
QString appended_one_by_one(const QStringList &texts)
{
    // A real widget serves as the reference, so its own treatment of empty texts, inner line
    // breaks and carriage returns sets the expected result and no rule is restated here.
    QPlainTextEdit reference;
    for (const QString &t : texts)
        reference.appendPlainText(t);
    return reference.toPlainText();
}

} // namespace

class TestCorpusWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void search_from_the_window_data();
    void search_from_the_window();
    void batched_pane_equals_appends();
    void second_search_drops_first_messages();
    void limit_not_a_number();

private:
    // Holds the resources and the working folder for the whole run. It is deleted with the test
    // object, after cleanupTestCase has moved the process out of it.
    QTemporaryDir m_dir;
    QString m_old_cwd;
};

void TestCorpusWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_old_cwd = QDir::currentPath();
    QDir root(m_dir.path());
    QVERIFY(root.mkpath(QStringLiteral("res/data")));
    QVERIFY(root.mkpath(QStringLiteral("work/电影字幕语料")));
    QVERIFY(root.mkpath(QStringLiteral("work/英语文章语料")));
    QVERIFY(write_file(root.filePath(QStringLiteral("res/data/lemma.en.r2a.csv")),
                       "after_word,real_word\nwent,go\n"));
    qputenv("LEXMORA_RESOURCE_DIR", root.filePath(QStringLiteral("res")).toUtf8());
    qputenv("LEXMORA_CORPUS_CONTACT", "contact");
    // The files below are written by relative path, so this must come first. The searches started
    // later resolve their paths against the same folder.
    QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("work"))));
    // Neither corpus contains "went", only "go", so in this fixture the lemma row above is what
    // links the first word to the sentences.
    QVERIFY(write_file(QStringLiteral("words.txt"), "went home"));
    QVERIFY(write_file(QStringLiteral("电影字幕语料/a.ass"),
                       "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,<i>I go home</i>\r\n"
                       "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,we go home now\r\n"));
    QVERIFY(write_file(QStringLiteral("英语文章语料/a.txt"), "We go home. They go. Go home"));
}

void TestCorpusWindow::cleanupTestCase()
{
    QDir::setCurrent(m_old_cwd);
}

void TestCorpusWindow::search_from_the_window_data()
{
    QTest::addColumn<bool>("subtitles");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::addRow("subtitles, default limit") << true << QStringLiteral("10") << 10;
    QTest::addRow("articles, limit with blanks") << false << QStringLiteral(" 1\n") << 1;
    // Zero is a number like any other: the search must still start, unlike with the text in
    // limit_not_a_number.
    QTest::addRow("limit 0") << true << QStringLiteral("0") << 0;
}

void TestCorpusWindow::search_from_the_window()
{
    QFETCH(bool, subtitles);
    QFETCH(QString, field);
    QFETCH(int, limit);
    CountingWindow w;
    QVERIFY(w.radioButton_movie->isChecked());
    (subtitles ? w.radioButton_movie : w.radioButton_article)->setChecked(true);
    w.textEdit_2->setPlainText(field);
    w.textEdit_3->setPlainText(QStringLiteral("old text"));
    QTest::mouseClick(w.pushButton_search, Qt::LeftButton);
    QCOMPARE(w.started, 1);
    QCOMPARE(w.last_mode, subtitles ? 1 : 2);
    QCOMPARE(w.last_limit, limit);
    QVERIFY(w.thread && w.thread->inherits("MovieThread"));
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    w.flush_movie_text_now();

    // The same job run directly gives the messages the pane must show.
    QStringList messages;
    search_word::SearchData data;
    QString error;
    QVERIFY(search_word::run_example_search(
        subtitles ? 1 : 2, limit, data, [&](const QString &m) { messages << m; },
        search_word::StopFn(), &error));
    QVERIFY(messages.size() > 8);
    QCOMPARE(w.textEdit_3->toPlainText(), appended_one_by_one(messages));
    // Markup from the corpus is shown as it stands.
    if (subtitles)
        QVERIFY(w.textEdit_3->toPlainText().contains(QStringLiteral("<i>I go home</i>")));
    for (const QString &f : QDir::current().entryList({QStringLiteral("*.xls")}, QDir::Files))
        QVERIFY(QFile::remove(f));
}

void TestCorpusWindow::batched_pane_equals_appends()
{
    MainWindow w;
    QStringList texts{QString(), QString(), QStringLiteral("first after empties")};
    for (int i = 0; i < 3000; ++i) {
        switch (i % 6) {
        case 0:
            texts << QStringLiteral("查找：  go  Dialogue: line %1\n").arg(i);
            break;
        case 1:
            texts << QStringLiteral("ends in a carriage return %1\r").arg(i);
            break;
        case 2:
            texts << QStringLiteral("<b>bold %1</b> &amp;").arg(i);
            break;
        case 3:
            texts << QString();
            break;
        case 4:
            texts << QStringLiteral("two\nlines %1").arg(i);
            break;
        default:
            texts << QStringLiteral("电影语料输出：go   你好   Go on %1").arg(i);
            break;
        }
    }
    for (int i = 0; i < texts.size(); ++i) {
        w.set_movie_text_show(texts.at(i));
        if (i % 97 == 0)
            QCoreApplication::processEvents();
    }
    // The timer delivers the rest.
    const QString expected = appended_one_by_one(texts);
    QTRY_VERIFY_WITH_TIMEOUT(w.textEdit_3->toPlainText().size() >= expected.size(), 20000);
    QCOMPARE(w.textEdit_3->toPlainText(), expected);
}

void TestCorpusWindow::second_search_drops_first_messages()
{
    MainWindow w;
    w.textEdit_2->setPlainText(QStringLiteral("10"));
    w.pushButton_search_clicked();
    // The second search waits for the first to end; what the first sends
    // belongs to the pane that the second click cleared.
    w.textEdit_2->setPlainText(QStringLiteral("1"));
    w.pushButton_search_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 60000);
    w.flush_movie_text_now();
    const QString pane = w.textEdit_3->toPlainText();
    QVERIFY(pane.startsWith(QStringLiteral("你已设置每个单词导出1个例句\n")));
    QVERIFY(!pane.contains(QStringLiteral("导出10个")));
    QCOMPARE(pane.count(QString(66, QLatin1Char('$'))), 2);
    for (const QString &f : QDir::current().entryList({QStringLiteral("*.xls")}, QDir::Files))
        QVERIFY(QFile::remove(f));
}

void TestCorpusWindow::limit_not_a_number()
{
    CountingWindow w;
    w.textEdit_2->setPlainText(QStringLiteral("ten"));
    w.textEdit_3->setPlainText(QStringLiteral("old text"));
    w.pushButton_search_clicked();
    // No worker is running, so a flush alone brings the message into the pane, with nothing to
    // wait for.
    w.flush_movie_text_now();
    QCOMPARE(w.started, 0);
    QVERIFY(!w.thread);
    QVERIFY(w.textEdit_3->toPlainText().startsWith(QStringLiteral("例句个数“ten”不是整数")));
    QVERIFY(!w.textEdit_3->toPlainText().contains(QStringLiteral("old text")));
}

QTEST_MAIN(TestCorpusWindow)
#include "tst_corpus_window.moc"
