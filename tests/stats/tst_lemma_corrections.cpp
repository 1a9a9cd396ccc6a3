// The learner's lemma corrections (我的词形还原.txt): the file's lines (a
// table of cases: comments, blanks, line ends, capitals, and every kind of
// malformed line with its number), the map they correct (a form split from
// its shipped lemma, two lemmas joined, the shipped ready-made table taken
// over whole), and the forms the window highlights.

#include "stats/lemma_corrections.h"
#include "stats/lemma_map.h"
#include "stats_workspace.h"

#include <QtTest>

namespace {

const QString kShippedCsv = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");

QStringList pairs_of(const std::vector<lemma_corrections::Correction> &corrections)
{
    QStringList out;
    for (const auto &c : corrections)
        out << QString::fromStdString(c.form + "," + c.lemma);
    return out;
}

QString lemma(const LemmaMap &map, const char *word)
{
    return map.lemma(QString::fromLatin1(word));
}

} // namespace

class TestLemmaCorrections : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void malformed_data();
    void malformed();
    void correct_the_map_data();
    void correct_the_map();
    void shipped_table_corrected_whole();
    void highlighted_forms_data();
    void highlighted_forms();
};

void TestLemmaCorrections::lines_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QStringList>("pairs");
    QTest::addRow("absent") << QByteArray() << QStringList();
    QTest::addRow("empty") << QByteArray("") << QStringList();
    // GBK "过去式" in a comment: only ASCII counts outside comments.
    QTest::addRow("comments and blank lines")
        << QByteArray("# \xb9\xfd\xc8\xa5\xca\xbd\n\n  \t\nleft,left # keep\n#x,y\n")
        << QStringList{"left,left"};
    QTest::addRow("line ends, blanks and capitals")
        << QByteArray("\xEF\xBB\xBF Left , LEFT \r\ncolour,color\rdata,datum")
        << QStringList{"left,left", "colour,color", "data,datum"};
    QTest::addRow("a later line over an earlier one")
        << QByteArray("left,leave\nleft,left\n") << QStringList{"left,leave", "left,left"};
}

void TestLemmaCorrections::lines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, pairs);
    StatsWorkspace ws;
    if (!file.isNull())
        QVERIFY(ws.write_file(lemma_corrections::file(), file));
    std::vector<lemma_corrections::Correction> corrections;
    QString error;
    QVERIFY2(lemma_corrections::read(&corrections, &error), qPrintable(error));
    QCOMPARE(pairs_of(corrections), pairs);
}

void TestLemmaCorrections::malformed_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addRow("one word") << QByteArray("left,left\nleave\n") << 2;
    QTest::addRow("three words") << QByteArray("a,b,c") << 1;
    QTest::addRow("no lemma") << QByteArray("# x\n\nleft,\n") << 3;
    QTest::addRow("no form") << QByteArray(",leave") << 1;
    QTest::addRow("two words in one") << QByteArray("ice cream,ice") << 1;
    QTest::addRow("an apostrophe") << QByteArray("don't,do") << 1;
    QTest::addRow("a digit") << QByteArray("a,b\r\nb2,b") << 2;
    QTest::addRow("a letter past a-z") << QByteArray("caf\xc3\xa9,cafe") << 1;
    QTest::addRow("a full-width comma") << QByteArray("left\xef\xbc\x8cleft") << 1;
    QTest::addRow("UTF-16") << QByteArray("\xff\xfel\0e\0f\0t\0", 10) << 1;
}

void TestLemmaCorrections::malformed()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("left,leave\n"));
    QVERIFY(ws.write_file(lemma_corrections::file(), file));
    std::vector<lemma_corrections::Correction> corrections;
    QString error;
    QVERIFY(!lemma_corrections::read(&corrections, &error));
    QVERIFY(corrections.empty());
    QVERIFY2(error.contains(QStringLiteral("我的词形还原.txt")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("第%1行").arg(line)), qPrintable(error));
    // Every job that loads the map fails the same way, and keeps no map.
    LemmaMap map;
    QString load_error;
    QVERIFY(!map.load(ws.lemma_map_path(), &load_error));
    QCOMPARE(load_error, error);
    QCOMPARE(map.size(), 0);
}

void TestLemmaCorrections::correct_the_map_data()
{
    QTest::addColumn<QByteArray>("file");    // null: no file
    QTest::addColumn<QStringList>("lemmas"); // of left leaves colour colours color data
    const QStringList shipped = {"leave", "leave", "colour", "colour", "color", "data"};
    QTest::addRow("absent") << QByteArray() << shipped;
    QTest::addRow("only comments") << QByteArray("# 无\n\n") << shipped;
    // left leaves its shipped lemma leave; leaves stays with it.
    QTest::addRow("a lemma split")
        << QByteArray("left,left\n")
        << QStringList{"left", "leave", "colour", "colour", "color", "data"};
    QTest::addRow("two lemmas joined")
        << QByteArray("colour,color\ncolours,color\n")
        << QStringList{"leave", "leave", "color", "color", "color", "data"};
    // A new form, and a lemma that is applied once only.
    QTest::addRow("a form the map lacks")
        << QByteArray("data,datum\nleft,data\n")
        << QStringList{"data", "leave", "colour", "colour", "color", "datum"};
}

void TestLemmaCorrections::correct_the_map()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lemmas);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("left,leave\nleaves,leave\ncolours,colour\n"));
    if (!file.isNull())
        QVERIFY(ws.write_file(lemma_corrections::file(), file));
    LemmaMap map;
    QString error;
    QVERIFY2(map.load(ws.lemma_map_path(), &error), qPrintable(error));
    QStringList got;
    for (const char *word : {"left", "leaves", "colour", "colours", "color", "data"})
        got << lemma(map, word);
    QCOMPARE(got, lemmas);
    // A form the corrections keep as itself is found as itself.
    if (file.contains("left,left"))
        QCOMPARE(QString::fromUtf8(map.find("left", 4)->data(), 4), QStringLiteral("left"));
}

// Over the shipped map, read from its ready-made table: every other form
// keeps its shipped lemma.
void TestLemmaCorrections::shipped_table_corrected_whole()
{
    StatsWorkspace ws;
    LemmaMap shipped;
    QString error;
    QVERIFY2(shipped.load(kShippedCsv, &error), qPrintable(error));
    QVERIFY(shipped.is_mapped());
    QCOMPARE(lemma(shipped, "left"), QStringLiteral("leave"));

    QVERIFY(ws.write_file(lemma_corrections::file(),
                          "left,left\ncolour,color\ncolours,color\nzzqx,zzq\n"));
    LemmaMap corrected;
    QVERIFY2(corrected.load(kShippedCsv, &error), qPrintable(error));
    QVERIFY(!corrected.is_mapped());
    QCOMPARE(corrected.size(), shipped.size() + 2); // colour and zzqx are new forms
    QCOMPARE(lemma(corrected, "left"), QStringLiteral("left"));
    QCOMPARE(lemma(corrected, "colours"), QStringLiteral("color"));
    QCOMPARE(lemma(corrected, "zzqx"), QStringLiteral("zzq"));
    int compared = 0;
    int different = 0;
    const QList<QByteArray> lines = StatsWorkspace::read_bytes(kShippedCsv).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray form = lines.at(i).split(',').value(0);
        if (form.isEmpty() || form == "left" || form == "colour" || form == "colours")
            continue;
        const auto a = shipped.find(form.constData(), std::size_t(form.size()));
        const auto b = corrected.find(form.constData(), std::size_t(form.size()));
        ++compared;
        if (!a || !b || *a != *b)
            ++different;
    }
    QVERIFY(compared > 88000);
    QCOMPARE(different, 0);
}

void TestLemmaCorrections::highlighted_forms_data()
{
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QStringList>("forms");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("shown");
    const QStringList leave = {"leaves", "left", "leaving"};
    QTest::addRow("none") << "leave" << leave << QByteArray() << leave;
    QTest::addRow("split: gone from its old lemma")
        << "leave" << leave << QByteArray("left,left") << QStringList{"leaves", "leaving"};
    QTest::addRow("split: the new lemma")
        << "left" << QStringList() << QByteArray("left,left") << QStringList();
    QTest::addRow("joined") << "color" << QStringList{"colors"}
                            << QByteArray("colour,color\ncolours,color\ncolor,color")
                            << QStringList{"colors", "colour", "colours"};
    QTest::addRow("the last line holds")
        << "leave" << leave << QByteArray("left,left\nleft,leave") << leave;
}

void TestLemmaCorrections::highlighted_forms()
{
    QFETCH(QString, lemma);
    QFETCH(QStringList, forms);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    StatsWorkspace ws;
    if (!file.isNull())
        QVERIFY(ws.write_file(lemma_corrections::file(), file));
    std::vector<lemma_corrections::Correction> corrections;
    QString error;
    QVERIFY(lemma_corrections::read(&corrections, &error));
    QCOMPARE(lemma_corrections::corrected_forms(lemma, forms, corrections), shown);
}

QTEST_GUILESS_MAIN(TestLemmaCorrections)
#include "tst_lemma_corrections.moc"
