#include "app/mainwindow.h"
#include "app/variant_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextDocument>
#include <QtTest>

namespace {

class RecordingWindow : public MainWindow
{
public:
    QStringList messages;
    QStringList questions;
    bool answer = false;
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    bool ask_question(const QString &title, const QString &text) override
    {
        questions << title + QLatin1Char('|') + text;
        return answer;
    }
};

// A cursor reports the format of the character before it, hence position + 1: for character 0 the
// cursor stands at 1. Where no background is set this still returns the colour of an empty brush,
// so ask has_background() first when that matters.
QColor background_at(QTextDocument *doc, int position)
{
    QTextCursor c(doc);
    c.setPosition(position + 1);
    return c.charFormat().background().color();
}

bool has_background(QTextDocument *doc, int position)
{
    QTextCursor c(doc);
    c.setPosition(position + 1);
    return c.charFormat().hasProperty(QTextFormat::BackgroundBrush);
}

// Positions of the characters whose background is `colour`, as "from-to" runs.
QStringList coloured_runs(QTextDocument *doc, const QColor &colour)
{
    QStringList runs;
    // characterCount() includes the final paragraph separator: "word" counts 5, of which 4 are
    // text.
    const int n = doc->characterCount() - 1;
    int start = -1;
    // Goes one step past the text on purpose. At i == n nothing is read and the state is off,
    // which closes a run that reaches the end: in "Cat cats cat" n is 12, and the run 9-12 is
    // added at i = 12. The end of a run is exclusive.
    for (int i = 0; i <= n; ++i) {
        const bool on = i < n && has_background(doc, i) && background_at(doc, i) == colour;
        if (on && start < 0)
            start = i;
        if (!on && start >= 0) {
            runs << QStringLiteral("%1-%2").arg(start).arg(i);
            start = -1;
        }
    }
    return runs;
}

// QVERIFY returns from this helper only. If the file cannot be opened the test is marked as
// failed, but its caller carries on.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, which is a valid result of saving
    // an empty list.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// `lines` as the code-page text writer saves them: with the platform's line
// ends, CR LF on Windows (as Notepad reads them).
QByteArray saved_lines(QByteArray lines)
{
#ifdef Q_OS_WIN
    lines.replace('\n', "\r\n");
#endif
    return lines;
}

} // namespace

class TestStatisticsSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void variantLineSplitting_data();
    void variantLineSplitting();
    void colourCycle();
    void emptyCellDoesNothing();
    void wholeWordsIgnoringCase_data();
    void wholeWordsIgnoringCase();
    void missingVariantListColoursTextAlone();
    void correctedFormsColoured_data();
    void correctedFormsColoured();
    void clearingColours();
    void viewCreatesDefaults_data();
    void viewCreatesDefaults();
    void viewSplitsAtSpacesOnlyAndSavesAsTyped();
    void saveWithoutViewAsksFirst_data();
    void saveWithoutViewAsksFirst();
    void gbkCodePageRoundTrip();
    void unwritableFolderGivesMessageAndKeepsFile();

private:
    void click(RecordingWindow &w, const QString &cellText, int row = 0, int column = 1);

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_resources;
    QString m_oldCwd;
    QTextCodec *m_oldCodec = nullptr;
};

void TestStatisticsSettings::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_resources = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid() && m_resources->isValid());
    // Taken before the folder changes, so that cleanup() can go back to it.
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_work->path());
    m_oldCodec = QTextCodec::codecForLocale();
    QVERIFY(QDir(m_resources->path()).mkpath(QStringLiteral("data")));
    // Besides ordinary lines, the list has one with a trailing comma, one whose word is a number
    // and one without a count, since the colouring tests need each of these.
    write_bytes(m_resources->path() + QStringLiteral("/data/lemma.en.txt"),
                "be/9999 -> was,were,been,is,are\n"
                "go/500 -> went,gone,going,goes\n"
                "run/400 -> ran,running,\n"
                "3/1 -> three\n"
                "zymosis -> zymoses\n");
    qputenv("LEXMORA_RESOURCE_DIR", m_resources->path().toUtf8());
}

void TestStatisticsSettings::cleanup()
{
    qunsetenv("LEXMORA_RESOURCE_DIR");
    QTextCodec::setCodecForLocale(m_oldCodec);
    // The work folder has to be left before m_work.reset() deletes it.
    QDir::setCurrent(m_oldCwd);
    m_work.reset();
    m_resources.reset();
}

// Calls the handler directly instead of sending a mouse event. The table owns the new item and
// deletes the one it replaces, so a pointer to an earlier item in that cell must not be used
// afterwards.
void TestStatisticsSettings::click(RecordingWindow &w, const QString &cellText, int row, int column)
{
    w.tableWidget->setItem(row, column, new QTableWidgetItem(cellText));
    w.get_table_value(row, column);
}

void TestStatisticsSettings::variantLineSplitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("usual") << "go/500 -> went,gone\r\n" << QStringList{"go", "500", "went", "gone"};
    QTest::newRow("trailing comma") << "run/4 -> ran," << QStringList{"run", "4", "ran", ""};
    QTest::newRow("no forms") << "  solo/7  " << QStringList{"solo", "7"};
    QTest::newRow("arrow needs one blank each side") << "a/1->b,c" << QStringList{"a", "1->b", "c"};
    QTest::newRow("tab counts as the blank") << "a/1\t->\tb" << QStringList{"a", "1", "b"};
}

void TestStatisticsSettings::variantLineSplitting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);
    QCOMPARE(variant_list::split_line(line), pieces);
}

void TestStatisticsSettings::colourCycle()
{
    RecordingWindow w;
    w.textEdit->setPlainText(QStringLiteral("word"));
    QTextDocument *doc = w.textEdit->document();
    click(w, QStringLiteral("word"));
    // The counter goes up before the colour is chosen, so the first click takes index 1 and not 0.
    QCOMPARE(w.color_cnt, 1);
    QCOMPARE(background_at(doc, 0), QColor(241, 245, 140));
    QCOMPARE(w.tableWidget->item(0, 1)->background().color(), QColor(241, 245, 140));
    QCOMPARE(w.tableWidget->item(0, 1)->text(), QStringLiteral("word"));
    // Clicks 2 to 9 go once round the nine colours: 9 modulo 9 is 0, and the tenth click gives 1
    // again.
    for (int i = 2; i <= 9; ++i)
        click(w, QStringLiteral("word"));
    QCOMPARE(background_at(doc, 0), QColor(245, 174, 171)); // ninth click: index 0
    click(w, QStringLiteral("word"));
    QCOMPARE(background_at(doc, 0), QColor(241, 245, 140)); // tenth: index 1 again
    QVERIFY(w.tableWidget->selectedItems().isEmpty());
    // The last occurrence stays selected.
    QCOMPARE(w.textEdit->textCursor().selectedText(), QStringLiteral("word"));
}

void TestStatisticsSettings::emptyCellDoesNothing()
{
    RecordingWindow w;
    w.textEdit->setPlainText(QStringLiteral("word"));
    // No item was ever set here, so item(3, 2) is null. The handler must stop before it raises the
    // counter, and must not create an item either.
    w.get_table_value(3, 2); // one of the empty rows shown at start
    QCOMPARE(w.color_cnt, 0);
    QVERIFY(!has_background(w.textEdit->document(), 0));
    QVERIFY(!w.tableWidget->item(3, 2));
}

void TestStatisticsSettings::wholeWordsIgnoringCase_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<bool>("cellRepainted");
    // go: its forms went and gone, whole words, any case; not inside going/ago.
    QTest::newRow("lemma with forms")
        << "Go went, ago GO going gone."
        << "go" << QStringList{"0-2", "3-7", "13-15", "16-21", "22-26"} << true;
    QTest::newRow("count cell") << "3 apples, 300 pears"
                                << "3" << QStringList{"0-1"} << true;
    QTest::newRow("no lemma colours itself") << "Cat cats cat"
                                             << "cat" << QStringList{"0-3", "9-12"} << true;
    QTest::newRow("trailing comma still colours the word")
        << "run ran running"
        << "run" << QStringList{"0-3", "4-7", "8-15"} << true;
    QTest::newRow("line without a count field") << "zymosis zymoses"
                                                << "zymosis" << QStringList{"0-7", "8-15"} << true;
    QTest::newRow("no occurrence") << "nothing here"
                                   << "absent" << QStringList{} << false;
}

void TestStatisticsSettings::wholeWordsIgnoringCase()
{
    QFETCH(QString, pane);
    QFETCH(QString, cell);
    QFETCH(QStringList, runs);
    QFETCH(bool, cellRepainted);
    RecordingWindow w;
    w.textEdit->setPlainText(pane);
    auto *old = new QTableWidgetItem(cell);
    w.tableWidget->setItem(0, 1, old);
    w.get_table_value(0, 1);
    QCOMPARE(w.color_cnt, 1);
    QCOMPARE(coloured_runs(w.textEdit->document(), QColor(241, 245, 140)), runs);
    // The addresses alone are compared. The old item is not read, because the table has deleted it
    // if the cell was repainted.
    QCOMPARE(w.tableWidget->item(0, 1) != old, cellRepainted);
    // Only backgrounds change, never the letters' colour.
    QTextCursor c(w.textEdit->document());
    c.setPosition(1);
    QVERIFY(!c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

void TestStatisticsSettings::missingVariantListColoursTextAlone()
{
    // Without the list a word has no known forms, so "went" stays plain, but the word itself is
    // still found.
    QVERIFY(QFile::remove(m_resources->path() + QStringLiteral("/data/lemma.en.txt")));
    RecordingWindow w;
    w.textEdit->setPlainText(QStringLiteral("go went go"));
    click(w, QStringLiteral("go"));
    QCOMPARE(coloured_runs(w.textEdit->document(), QColor(241, 245, 140)),
             QStringList({"0-2", "8-10"}));
}

// The learner's lemma corrections (我的词形还原.txt) change which forms a
// lemma's click colours, as they changed the count.
void TestStatisticsSettings::correctedFormsColoured_data()
{
    QTest::addColumn<QByteArray>("corrections");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("runs");
    // Pane: "go went gone going ran run".
    QTest::newRow("a form split from its lemma")
        << QByteArray("gone,gone\n") << "go" << QStringList{"0-2", "3-7", "13-18"};
    QTest::newRow("the split form alone")
        << QByteArray("gone,gone\n") << "gone" << QStringList{"8-12"};
    QTest::newRow("a form joined to another lemma")
        << QByteArray("# ran is go\nran,go\n") << "go"
        << QStringList{"0-2", "3-7", "8-12", "13-18", "19-22"};
    QTest::newRow("the lemma it left") << QByteArray("ran,go\n") << "run" << QStringList{"23-26"};
    // A malformed file: the count has failed; the shipped forms are shown.
    QTest::newRow("malformed") << QByteArray("gone gone\n") << "go"
                               << QStringList{"0-2", "3-7", "8-12", "13-18"};
}

void TestStatisticsSettings::correctedFormsColoured()
{
    QFETCH(QByteArray, corrections);
    QFETCH(QString, cell);
    QFETCH(QStringList, runs);
    write_bytes(QStringLiteral("我的词形还原.txt"), corrections);
    RecordingWindow w;
    w.textEdit->setPlainText(QStringLiteral("go went gone going ran run"));
    click(w, cell);
    QCOMPARE(coloured_runs(w.textEdit->document(), QColor(241, 245, 140)), runs);
    QVERIFY(w.messages.isEmpty());
}

void TestStatisticsSettings::clearingColours()
{
    RecordingWindow w;
    w.textEdit->setPlainText(QStringLiteral("go went\nrun ran"));
    click(w, QStringLiteral("go"), 0, 1);
    click(w, QStringLiteral("run"), 1, 1);
    w.pushButton_clear_clicked();
    QTextDocument *doc = w.textEdit->document();
    for (int i = 0; i < doc->characterCount() - 1; ++i) {
        // The line break is character 7, and a cursor at 8 stands at the start of the second line,
        // where it reports the format of the "r" after it. The check would not be about the break
        // at all.
        if (doc->characterAt(i) == QChar::ParagraphSeparator)
            continue;
        // Clearing gives the whole text one uniform background and black letters; it does not
        // remove the formats.
        QCOMPARE(background_at(doc, i), QColor(173, 202, 232));
        QTextCursor c(doc);
        c.setPosition(i + 1);
        QCOMPARE(c.charFormat().foreground().color(), QColor(Qt::black));
    }
    QCOMPARE(w.textEdit->textCursor().selectedText().size(), doc->characterCount() - 1);
    // Clearing touches the text pane alone. The counter stays at 2, so the colours go on from
    // there, and the cell of the second click keeps its colour.
    QCOMPARE(w.color_cnt, 2);
    QCOMPARE(w.tableWidget->item(1, 1)->background().color(), QColor(182, 245, 140));
}

void TestStatisticsSettings::viewCreatesDefaults_data()
{
    QTest::addColumn<bool>("stopwords");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stop words") << true << "stopword.txt"
                                << "add stop words like the a and so on"
                                << "add\nstop\nwords\nlike\nthe\na\nand\nso\non";
    QTest::newRow("syllabus") << false << "我的大纲词汇.txt"
                              << "please paste your words here"
                              << "please\npaste\nyour\nwords\nhere";
}

void TestStatisticsSettings::viewCreatesDefaults()
{
    QFETCH(bool, stopwords);
    QFETCH(QString, file);
    QFETCH(QString, fileText);
    QFETCH(QString, shown);
    RecordingWindow w;
    (stopwords ? w.btn_show_stopword : w.btn_show_dagang)->click();
    QCOMPARE(QString::fromLocal8Bit(read_bytes(file)), fileText); // the file keeps its blanks
    QCOMPARE((stopwords ? w.plainTextEdit : w.plainTextEdit_dagang)->toPlainText(), shown);
    (stopwords ? w.btn_save_stopword : w.btn_save_dagang)->click();
    QCOMPARE(read_bytes(file), saved_lines(shown.toLocal8Bit()));
    QVERIFY(w.messages.isEmpty());
}

void TestStatisticsSettings::viewSplitsAtSpacesOnlyAndSavesAsTyped()
{
    write_bytes(QStringLiteral("stopword.txt"), "apple, pear\tplum");
    RecordingWindow w;
    w.btn_show_stopword->click();
    QCOMPARE(w.plainTextEdit->toPlainText(), QStringLiteral("apple,\npear\tplum"));
    w.plainTextEdit->setPlainText(QStringLiteral("Apple\nApple  pear"));
    w.btn_save_stopword->click();
    QCOMPARE(read_bytes(QStringLiteral("stopword.txt")), saved_lines("Apple\nApple  pear"));
}

void TestStatisticsSettings::saveWithoutViewAsksFirst_data()
{
    QTest::addColumn<bool>("stopwords");
    QTest::addColumn<QByteArray>("before"); // "<missing>": no file
    QTest::addColumn<QString>("steps");     // v view, t type, s save
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("after");
    const QByteArray list = QByteArray("the\nof\nand\n").repeated(40);
    QTest::newRow("stop words, kept") << true << list << "s" << false << 1 << list;
    QTest::newRow("syllabus, kept") << false << list << "s" << false << 1 << list;
    QTest::newRow("typed without viewing, kept") << true << list << "ts" << false << 1 << list;
    QTest::newRow("replacing confirmed")
        << false << list << "ts" << true << 1 << QByteArray("typed");
    QTest::newRow("asked once, then saved as loaded")
        << true << list << "ss" << true << 1 << QByteArray();
    QTest::newRow("viewed, then emptied") << true << list << "vs" << false << 0 << QByteArray();
    QTest::newRow("empty file") << false << QByteArray() << "ts" << false << 0
                                << QByteArray("typed");
    QTest::newRow("no file yet") << true << QByteArray("<missing>") << "ts" << false << 0
                                 << QByteArray("typed");
}

// Saving an editor that was never loaded from its file over a list that
// holds words asks first; "no" leaves the file as it was.
void TestStatisticsSettings::saveWithoutViewAsksFirst()
{
    QFETCH(bool, stopwords);
    QFETCH(QByteArray, before);
    QFETCH(QString, steps);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(QByteArray, after);
    const QString file =
        stopwords ? QStringLiteral("stopword.txt") : QStringLiteral("我的大纲词汇.txt");
    if (before != "<missing>")
        write_bytes(file, before);
    RecordingWindow w;
    w.answer = answer;
    QPlainTextEdit *editor = stopwords ? w.plainTextEdit : w.plainTextEdit_dagang;
    for (const QChar step : steps) {
        if (step == QLatin1Char('v')) {
            (stopwords ? w.btn_show_stopword : w.btn_show_dagang)->click();
            editor->clear(); // the user empties the list on purpose
        } else if (step == QLatin1Char('t')) {
            editor->setPlainText(QStringLiteral("typed"));
        } else {
            (stopwords ? w.btn_save_stopword : w.btn_save_dagang)->click();
        }
    }
    QCOMPARE(w.questions.size(), questions);
    if (questions > 0) {
        QVERIFY2(w.questions.first().startsWith(QStringLiteral("提示|")),
                 qPrintable(w.questions.first()));
        QVERIFY2(w.questions.first().contains(file), qPrintable(w.questions.first()));
    }
    QCOMPARE(read_bytes(file), after);
    QVERIFY(w.messages.isEmpty());
}

void TestStatisticsSettings::gbkCodePageRoundTrip()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    write_bytes(QStringLiteral("我的大纲词汇.txt"),
                "\xc6\xbb\xb9\xfb apple"); // "苹果 apple" in GBK
    RecordingWindow w;
    w.btn_show_dagang->click();
    QCOMPARE(w.plainTextEdit_dagang->toPlainText(), QStringLiteral("苹果\napple"));
    w.btn_save_dagang->click();
    QCOMPARE(read_bytes(QStringLiteral("我的大纲词汇.txt")),
             saved_lines("\xc6\xbb\xb9\xfb\napple"));
    // Text GBK cannot hold is refused with a message; the file keeps its words.
    w.plainTextEdit_dagang->setPlainText(QStringLiteral("naïve \U0001F600"));
    w.btn_save_dagang->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages.first().startsWith(QStringLiteral("提示|保存失败")));
    QCOMPARE(read_bytes(QStringLiteral("我的大纲词汇.txt")),
             saved_lines("\xc6\xbb\xb9\xfb\napple"));
}

void TestStatisticsSettings::unwritableFolderGivesMessageAndKeepsFile()
{
    // A folder standing where the list file should be: it can be neither
    // read nor replaced, whatever the user's rights.
    QVERIFY(QDir().mkdir(QStringLiteral("stopword.txt")));
    RecordingWindow w;
    w.plainTextEdit->setPlainText(QStringLiteral("typed"));
    w.btn_show_stopword->click();
    // A failed view leaves the typed text in the pane instead of clearing it.
    QCOMPARE(w.plainTextEdit->toPlainText(), QStringLiteral("typed"));
    w.btn_save_stopword->click();
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(w.messages[0].startsWith(QStringLiteral("提示|无法读取文件")));
    QVERIFY(w.messages[1].startsWith(QStringLiteral("提示|保存失败")));
    // The failed save must not have removed or renamed what stood in its way.
    QVERIFY(QFileInfo(QStringLiteral("stopword.txt")).isDir());
}

QTEST_MAIN(TestStatisticsSettings)
#include "tst_statistics_settings.moc"
