// What a count hands over once its text is cut (RunCallbacks::tokens): the
// tokens, and the lemma map it counts with, which the count then uses itself.

#include "stats/statistics_run.h"
#include "stats_workspace.h"

#include <QtTest>

namespace {

class RowSink final : public StatisticsSink
{
public:
    QStringList rows;
    void begin() override {}
    void add_row(const ResultRow &row) override
    {
        rows << row.frequency + QLatin1Char(' ') + row.word;
    }
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }
};

// The outcome of one run. ok starts false, so a run that ends before counting reads as failed,
// with an empty error.
struct Count
{
    bool ok = false;
    QString error;
    QStringList rows;
    int handed_over = 0;
    CountTokens tokens;
};

// With `documents` set, the text goes through a.txt in the current directory, so a StatsWorkspace
// must be alive to keep that file in its temporary folder. Without `want_tokens` the callback
// stays unset.
Count run(const QString &text, bool documents, const RunFlags &flags, bool want_tokens)
{
    Count count;
    RunCallbacks callbacks;
    if (want_tokens) {
        callbacks.tokens = [&count](const CountTokens &tokens) {
            ++count.handed_over;
            // Copied so the test can look at the tokens and the map after the run has returned.
            count.tokens = tokens;
        };
    }
    RowSink sink;
    if (documents) {
        if (!StatsWorkspace::write_file(QStringLiteral("a.txt"), text.toUtf8()))
            return count;
        count.ok = run_document_statistics({QStringLiteral("a.txt")}, flags, sink, callbacks,
                                           &count.error);
    } else {
        count.ok = run_text_statistics(text, flags, sink, callbacks, &count.error);
    }
    count.rows = sink.rows;
    return count;
}

} // namespace

class TestCountHandOver : public QObject
{
    Q_OBJECT

private slots:
    void hand_over_data();
    void hand_over();
    void unreadable_lemma_map_fails_the_count();
};

// A map is expected only where huanyuan_mode and cipintongji_enable are both 1.
void TestCountHandOver::hand_over_data()
{
    QTest::addColumn<bool>("documents");
    QTest::addColumn<int>("huanyuan_mode");
    QTest::addColumn<int>("cipintongji_enable");
    QTest::addColumn<bool>("map_handed_over");
    QTest::addRow("pasted text, lemmatized") << false << 1 << 1 << true;
    QTest::addRow("document, lemmatized") << true << 1 << 1 << true;
    QTest::addRow("document, not lemmatized") << true << 0 << 1 << false;
    // The listing reads its own map, token by token.
    QTest::addRow("document, listing") << true << 1 << 0 << false;
}

void TestCountHandOver::hand_over()
{
    QFETCH(bool, documents);
    QFETCH(int, huanyuan_mode);
    QFETCH(int, cipintongji_enable);
    QFETCH(bool, map_handed_over);
    StatsWorkspace ws;
    // No INSERT statements: the dictionary table exists but has no rows.
    QVERIFY(ws.make_small_dict(QString()));
    QVERIFY(ws.write_lemma_map("cats,cat\nran,run\n"));
    const QString text = QStringLiteral("Cats ran; the cat doesn't run, cats");
    RunFlags flags;
    flags.huanyuan_mode = huanyuan_mode;
    flags.cipintongji_enable = cipintongji_enable;

    const Count plain = run(text, documents, flags, false);
    QVERIFY2(plain.ok, qPrintable(plain.error));
    QVERIFY(!plain.rows.isEmpty());
    const Count handed = run(text, documents, flags, true);
    QVERIFY2(handed.ok, qPrintable(handed.error));
    // The count gives the same rows whether or not it hands its map over.
    QCOMPARE(handed.rows, plain.rows);
    QCOMPARE(handed.handed_over, 1);
    // Lower-cased, in order of first appearance, and not yet lemmatized: "Cats" and "cats" merge
    // into a count of 2, while "cat" stays apart. The apostrophe splits "doesn't" into "doesn" and
    // "t".
    QCOMPARE(handed.tokens.tokens.words,
             (QStringList{"cats", "ran", "the", "cat", "doesn", "t", "run"}));
    QCOMPARE(handed.tokens.tokens.counts, (QVector<int>{2, 1, 1, 1, 1, 1, 1}));
    // Index 4 is "doesn", whose single occurrence comes right before "t".
    QCOMPARE(handed.tokens.tokens.followed_by_t.at(4), 1);
    QCOMPARE(bool(handed.tokens.lemma_map), map_handed_over);
    if (map_handed_over) {
        QCOMPARE(handed.tokens.lemma_map->lemma(QStringLiteral("ran")), QStringLiteral("run"));
        QCOMPARE(handed.tokens.lemma_map->size(), 2);
    }
}

// The workspace gets a dictionary but no lemma map file. The callback is set, so zero calls show
// that the count failed before handing anything over.
void TestCountHandOver::unreadable_lemma_map_fails_the_count()
{
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(QString()));
    RunFlags flags;
    const Count count = run(QStringLiteral("cats ran"), false, flags, true);
    QVERIFY(!count.ok);
    QVERIFY2(count.error.contains(QStringLiteral("lemma map")), qPrintable(count.error));
    QCOMPARE(count.handed_over, 0);
    QVERIFY(count.rows.isEmpty());
}

QTEST_GUILESS_MAIN(TestCountHandOver)
#include "tst_count_hand_over.moc"
