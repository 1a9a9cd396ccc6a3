// Files dropped on the statistics tab, offscreen: the readable documents are
// counted as the count button counts chosen files (their rows those of
// their texts saved as .txt and chosen in the dialog), the others named in
// one box, a running count replaced; drags of anything but files are left
// to the widgets. Books and subtitles come from tests/formats/make_books.py
// and make_subtitles.py (python3-ebooklib, pandoc, FFmpeg).

#include "app/mainwindow.h"
#include "stats/document_reader.h"
#include "stats/run_thread.h"

#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <utility>

namespace {

// Where a count that waits at its rows is: there, then asked to stop while
// it waited (a minute at most).
struct Waiting
{
    std::atomic<bool> reached{false};
    std::atomic<bool> stopped{false};
};

class WaitingSink final : public StatisticsSink
{
public:
    explicit WaitingSink(Waiting *waiting) : m_waiting(waiting) {}
    void begin() override
    {
        m_waiting->reached = true;
        QThread *self = QThread::currentThread();
        for (int i = 0; i < 6000 && !self->isInterruptionRequested(); ++i)
            QThread::msleep(10);
        m_waiting->stopped = self->isInterruptionRequested();
    }
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }

private:
    Waiting *m_waiting;
};

class RecordingWindow : public MainWindow
{
public:
    QList<QStringList> dialogAnswers;
    QStringList messages;
    int started = 0;
    // Set: the next count waits in a WaitingSink.
    Waiting *waiting = nullptr;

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
        ++started;
        Waiting *next = std::exchange(waiting, nullptr);
        if (!next)
            return MainWindow::make_run_thread(paths, text, thread_id);
        RunThread::SinkFactory sink = [next] { return std::make_unique<WaitingSink>(next); };
        if (thread_id == 3)
            return std::make_unique<RunThread>(text, thread_id, sink);
        return std::make_unique<RunThread>(paths, thread_id, sink);
    }
};

QStringList table_rows(const QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void finish(MainWindow &w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w.has_jobs(), 120000);
    QCoreApplication::processEvents();
    // The rows of an ended count still go in a slice per turn of the loop
    // (a large book's take several under the sanitizers).
    QTRY_VERIFY_WITH_TIMEOUT(!w.showing_count(), 120000);
    QCoreApplication::processEvents();
}

QWidget *target(MainWindow &w, const QString &name)
{
    return name == QLatin1String("table") ? w.tableWidget->viewport() : w.textEdit->viewport();
}

// A drag that enters, moves and drops; whether the drop was taken.
bool drag_and_drop(QWidget *widget, QMimeData *mime)
{
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

QMimeData *files(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

} // namespace

class TestFileDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dropCounts_data();
    void dropCounts();
    void dropReplacesRunningCount();
    void textDragsAreLeftToThePane();
    void dialogOffersEveryKind();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_oldCwd;
};

void TestFileDrop::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    for (const char *script : {"make_books.py", "make_subtitles.py"}) {
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/") + QLatin1String(script),
                     m_fixtures.path()});
        QVERIFY2(maker.waitForFinished(300000) && maker.exitCode() == 0, script);
    }
    QVERIFY(QDir(m_fixtures.path()).mkdir(QStringLiteral("folder")));
    QFile rtf(fixture(QStringLiteral("notes.rtf")));
    QVERIFY(rtf.open(QIODevice::WriteOnly) && rtf.write("{\\rtf1 notes}") > 0);
}

void TestFileDrop::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_work->path());
}

void TestFileDrop::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    m_work.reset();
}

void TestFileDrop::dropCounts_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("pasted_mode"); // the window in pasted-text mode
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("counted");
    QTest::addColumn<QStringList>("named"); // in the box; none: no box
    QTest::newRow("a book on the text pane") << "pane" << false << QStringList{"order.epub"}
                                             << QStringList{"order.epub"} << QStringList();
    QTest::newRow("subtitles and a book on the table")
        << "table" << false << QStringList{"two_hours.ass", "two_hours.vtt", "pandoc_epub2.epub"}
        << QStringList{"two_hours.ass", "two_hours.vtt", "pandoc_epub2.epub"} << QStringList();
    QTest::newRow("readable and not, in pasted-text mode")
        << "pane" << true << QStringList{"notes.rtf", "big.epub", "folder", "gbk.srt"}
        << QStringList{"big.epub", "gbk.srt"} << QStringList{"notes.rtf", "folder"};
    QTest::newRow("nothing readable") << "table" << false << QStringList{"notes.rtf", "folder"}
                                      << QStringList() << QStringList{"notes.rtf", "folder"};
}

void TestFileDrop::dropCounts()
{
    QFETCH(QString, where);
    QFETCH(bool, pasted_mode);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, counted);
    QFETCH(QStringList, named);

    // The same count from the dialog, of the texts saved as .txt.
    QStringList rows;
    QString pane;
    if (!counted.isEmpty()) {
        RecordingWindow chosen;
        QStringList saved;
        for (const QString &name : counted) {
            const DocumentText document = read_document(fixture(name));
            QCOMPARE(document.refused, QString());
            saved << m_work->filePath(name + QStringLiteral(".txt"));
            QFile file(saved.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(document.text.toUtf8());
        }
        chosen.dialogAnswers << saved;
        chosen.btn_wordcount->click();
        finish(chosen);
        rows = table_rows(chosen.tableWidget);
        pane = chosen.textEdit->toPlainText();
        QVERIFY(rows.size() > 10);
    }

    RecordingWindow w;
    if (pasted_mode)
        w.cp_in_action->trigger();
    const QStringList before = table_rows(w.tableWidget);
    QStringList paths;
    for (const QString &name : dropped)
        paths << fixture(name);
    QScopedPointer<QMimeData> mime(files(paths));
    QVERIFY(drag_and_drop(target(w, where), mime.data()));
    // Nothing happens inside the drop: the source program waits for it.
    QCOMPARE(w.started, 0);
    QVERIFY(w.messages.isEmpty());
    QTRY_COMPARE(w.started + w.messages.size(),
                 (counted.isEmpty() ? 0 : 1) + (named.isEmpty() ? 0 : 1));
    if (!counted.isEmpty()) {
        finish(w);
        QCOMPARE(table_rows(w.tableWidget), rows);
        QCOMPARE(w.textEdit->toPlainText(), pane);
    } else {
        QCOMPARE(table_rows(w.tableWidget), before);
    }
    if (named.isEmpty()) {
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(w.messages.size(), 1);
        QVERIFY(w.messages.first().startsWith(QStringLiteral("提示|")));
        for (const QString &name : dropped) {
            const bool in_box =
                w.messages.first().contains(QDir::toNativeSeparators(fixture(name)));
            QVERIFY2(in_box == named.contains(name), qPrintable(name));
        }
    }
}

// As a press of the count button: the running count is asked to stop, and
// the table shows the dropped files' rows only.
void TestFileDrop::dropReplacesRunningCount()
{
    RecordingWindow alone;
    alone.files_dropped({fixture(QStringLiteral("order.epub"))});
    finish(alone);
    const QStringList rows = table_rows(alone.tableWidget);

    RecordingWindow w;
    Waiting waiting;
    w.waiting = &waiting;
    w.cp_in_action->trigger();
    w.textEdit->setPlainText(QStringLiteral("cat dog run house"));
    w.btn_wordcount->click();
    QTRY_VERIFY(waiting.reached);
    QScopedPointer<QMimeData> mime(files({fixture(QStringLiteral("order.epub"))}));
    QVERIFY(drag_and_drop(target(w, QStringLiteral("table")), mime.data()));
    QTRY_COMPARE(w.started, 2);
    finish(w);
    QVERIFY(waiting.stopped);
    QCOMPARE(table_rows(w.tableWidget), rows);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join(QLatin1Char('\n'))));
}

// Text dragged on the pane in pasted-text mode is pasted there, as before.
void TestFileDrop::textDragsAreLeftToThePane()
{
    RecordingWindow w;
    w.cp_in_action->trigger();
    w.textEdit->clear();
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("dragged words"));
    QScopedPointer<QMimeData> owner(mime);
    drag_and_drop(w.textEdit->viewport(), mime);
    QCoreApplication::processEvents();
    QCOMPARE(w.textEdit->toPlainText(), QStringLiteral("dragged words"));
    QCOMPARE(w.started, 0);
}

// The filter that lists every kind names only kinds the count reads, and
// all of those in the fixtures.
void TestFileDrop::dialogOffersEveryKind()
{
    const QString filter = MainWindow::readable_documents_filter();
    const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    QStringList suffixes;
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1);
    for (const QString &suffix : suffixes)
        QVERIFY2(document_kind(QStringLiteral("a.") + suffix) != DocumentKind::None,
                 qPrintable(suffix));
    for (const char *kind :
         {"txt", "docx", "pdf", "epub", "srt", "vtt", "ass", "ssa", "html", "htm"})
        QVERIFY2(suffixes.contains(QLatin1String(kind)), kind);
}

QTEST_MAIN(TestFileDrop)
#include "tst_file_drop.moc"
