// Meanings taken from the count's result rows instead of a second lookup:
// which rows tell a meaning, that they win over the lookup, that the export
// gets the stored meanings back, and on a real-size count that the figures
// and meanings equal those of the plain lookup.

#include "common/resource_path.h"
#include "common/settings.h"
#include "profile/vocabulary_profile.h"
#include "profile_fixture.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace profile;

namespace {

// Takes the place of the workbook in a run: rows are dropped and finish() reports success. The
// test gets its rows from the row callback instead.
class NoWorkbook final : public StatisticsSink
{
public:
    void begin() override {}
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }
};

// Built from the settings note at call time, so the expected text follows whatever note is set
// there rather than a copy of it.
QString not_found_text()
{
    return QStringLiteral("牛津词典查无此词") + settings::dict_notfound_note();
}

// Flattens a profile to text lines, so that one QCOMPARE checks lengths, order and numbers
// together. Meanings are left out on purpose: two profiles with equal figures may still differ in
// them, and the tests compare those separately.
QStringList figures(const VocabularyProfile &p)
{
    QStringList out;
    out << QStringLiteral("%1 %2").arg(p.running_words).arg(p.distinct_lemmas);
    for (const BandRow &b : p.bands)
        out << QStringLiteral("%1 %2 %3").arg(b.label).arg(b.running).arg(b.lemmas);
    for (const LevelRow &l : p.levels)
        out << QStringLiteral("%1 %2 %3").arg(l.name).arg(l.running).arg(l.cumulative_running);
    out << QStringLiteral("known %1 %2").arg(p.known_running).arg(p.known_lemmas);
    for (const NextRow &n : p.next)
        out << QStringLiteral("%1 %2 %3").arg(n.lemma).arg(n.count).arg(n.covered_after);
    return out;
}

// Words of the shipped lemma map drawn with a Zipf-like law, with "don't".
QString zipf_text(int chars)
{
    QFile file(resource_path(QStringLiteral("./data/lemma.en.r2a.csv")));
    // An empty result makes the caller's size check fail, so a missing lemma map cannot pass
    // unnoticed.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList words;
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        words << QString::fromUtf8(fields.first());
        if (words.size() >= 40000)
            break;
    }
    QString text;
    // A fixed seed gives the same text on each run; the unsigned arithmetic below wraps at 32
    // bits, as the generator needs.
    quint32 x = 77;
    while (text.size() < chars) {
        x = x * 1103515245u + 12345u;
        // Drops the low 8 bits, which repeat soonest in such a generator, and scales the other 24
        // to 0 <= u < 1.
        const double u = (x >> 8) / double(1u << 24);
        // size^u favours the front of the list: with 40,000 words, u = 0.5 gives 200, thus rank
        // 199, so about half of all draws fall on the first 200 words.
        const int rank = std::min(int(std::pow(double(words.size()), u)), words.size()) - 1;
        text += words.at(std::max(rank, 0));
        // Five bits must be zero, so about one word in 32 ends a sentence; the six bits tested
        // below add "don't" after about one in 64.
        text += (x & 0x1F0) == 0 ? QStringLiteral(". The ") : QStringLiteral(" ");
        if ((x & 0x3F00) == 0)
            text += QStringLiteral("don't ");
    }
    return text;
}

} // namespace

class TestCountMeanings : public QObject
{
    Q_OBJECT

private slots:
    void rows_that_tell_a_meaning_data();
    void rows_that_tell_a_meaning();
    void rows_win_and_the_export_gets_stored_meanings();
    void real_size_count_gives_the_same_profile();
};

void TestCountMeanings::rows_that_tell_a_meaning_data()
{
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("collins");
    QTest::addColumn<QString>("dagang");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("meaning");
    QTest::addRow("built-in, found")
        << QStringLiteral("v. 跑  n. 奔跑") << QStringLiteral("-") << QStringLiteral("-") << true
        << QStringLiteral("v. 跑  n. 奔跑");
    QTest::addRow("built-in, not found")
        << not_found_text() << QStringLiteral("---") << QStringLiteral("---") << true << QString();
    QTest::addRow("large, found") << QStringLiteral("v. 跑") << QStringLiteral("3")
                                  << QStringLiteral("中考 高考") << false << QString();
    QTest::addRow("large, found, no stars or tags")
        << QStringLiteral("v. 跑") << QStringLiteral("None") << QStringLiteral("None") << false
        << QString();
    QTest::addRow("large, not found") << QStringLiteral("--") << QStringLiteral("---")
                                      << QStringLiteral("---") << false << QString();
}

void TestCountMeanings::rows_that_tell_a_meaning()
{
    QFETCH(QString, mean);
    QFETCH(QString, collins);
    QFETCH(QString, dagang);
    QFETCH(bool, used);
    QFETCH(QString, meaning);
    CountMeaning shown;
    QCOMPARE(count_meaning(QStringLiteral("run"), mean, collins, dagang, &shown), used);
    if (used) {
        QCOMPARE(shown.word, QStringLiteral("run"));
        QCOMPARE(shown.meaning, meaning);
    }
}

void TestCountMeanings::rows_win_and_the_export_gets_stored_meanings()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileInput input;
    QString error;
    // Leaves run, blorf, dog, a, zebra and odd to learn; "an" has no tag and counts as known by
    // its rank.
    QVERIFY(add_known_set(QStringLiteral("level:中考"), &input.known, &error));
    auto shown = std::make_shared<QVector<CountMeaning>>();
    // Made-up texts, so that a lookup cannot be mistaken for them.
    *shown << CountMeaning{QStringLiteral("run"), QStringLiteral("from the row")}
           << CountMeaning{QStringLiteral("dog"), QString()}
           << CountMeaning{QStringLiteral("the"), QStringLiteral("known, not listed")};
    input.count_meanings = shown;
    VocabularyProfile p;
    QVERIFY2(make_profile(QString::fromUtf8(profile_fixture::kText), input, &p, &error),
             qPrintable(error));
    QStringList meanings;
    for (const NextRow &n : p.next)
        meanings << n.lemma + QLatin1Char('=') + n.meaning;
    // Seven of the 16 running words are known, and 98% needs all 16, so all six lemmas are listed,
    // ties by first occurrence. The empty row for "dog" wins over the dictionary's text, "a" and
    // "zebra" have no row and are looked up, and "blorf" and "odd" are in neither.
    QCOMPARE(meanings, (QStringList{"run=from the row", "blorf=", "dog=", "a=art. 一",
                                    "zebra=n. 斑马", "odd="}));
    QVERIFY(p.meanings_from_count);

    // A copy, because p must keep its count meanings for the failing lookup at the end.
    VocabularyProfile exported = p;
    QVERIFY(look_up_meanings(&exported, QString(), &error));
    QVERIFY(!exported.meanings_from_count);
    QCOMPARE(exported.next.at(0).meaning, QStringLiteral("v. 跑\n n. 奔跑"));
    QCOMPARE(exported.next.at(2).meaning, QStringLiteral("n. 狗"));
    QCOMPARE(figures(exported), figures(p));

    // Without rows nothing is looked up again.
    input.count_meanings.reset();
    VocabularyProfile plain;
    QVERIFY(make_profile(QString::fromUtf8(profile_fixture::kText), input, &plain, &error));
    QVERIFY(!plain.meanings_from_count);
    // With the dictionary gone, the next call can succeed only by not opening it. This has to
    // follow the lookups above, which read the file.
    QVERIFY(QFile::remove(ws.small_dict_path()));
    QVERIFY(look_up_meanings(&plain, QString(), &error));
    // A lookup that fails says so.
    QVERIFY(!look_up_meanings(&p, QString(), &error));
    QVERIFY2(error.contains(ws.small_dict_path()), qPrintable(error));
}

void TestCountMeanings::real_size_count_gives_the_same_profile()
{
    // The shipped dictionary and lemma map, a count of about 1.5 MB as the
    // window runs it, and its rows as the dialog gets them.
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    QString error;
    QVERIFY(word_lists::ensure_stopword_file(&error));
    const QString text = zipf_text(1500000);
    QVERIFY(text.size() >= 1500000);
    RunCallbacks callbacks;
    QVector<ResultRow> rows;
    callbacks.row = [&rows](const ResultRow &row) { rows.append(row); };
    CountTokens handed;
    callbacks.tokens = [&handed](const CountTokens &tokens) { handed = tokens; };
    NoWorkbook sink;
    QVERIFY2(run_text_statistics(text, RunFlags(), sink, callbacks, &error), qPrintable(error));
    QVERIFY(handed.lemma_map);

    auto shown = std::make_shared<QVector<CountMeaning>>();
    for (const ResultRow &row : rows) {
        CountMeaning meaning;
        if (count_meaning(row.word, row.mean, row.collins, row.dagang, &meaning))
            shown->append(meaning);
    }
    QCOMPARE(shown->size(), rows.size());
    QSet<QString> in_rows;
    for (const ResultRow &row : rows)
        in_rows.insert(row.word);

    for (const QString &known :
         {QString(), QStringLiteral("level:高考"), QStringLiteral("top:2000")}) {
        ProfileInput input;
        if (!known.isEmpty())
            QVERIFY(add_known_set(known, &input.known, &error));
        VocabularyProfile plain;
        QVERIFY2(make_profile(handed.tokens, input, &plain, &error), qPrintable(error));
        input.lemma_map = handed.lemma_map;
        input.count_meanings = shown;
        VocabularyProfile from_rows;
        QVERIFY2(make_profile(handed.tokens, input, &from_rows, &error), qPrintable(error));

        QVERIFY(plain.next.size() > 1000);
        QCOMPARE(figures(from_rows), figures(plain));
        QVERIFY(from_rows.meanings_from_count);
        // A lemma the rows name shows their meaning, line feeds as spaces;
        // the others (stop words, n't verbs) are looked up.
        int with_line_feed = 0;
        int from_a_row = 0;
        for (int i = 0; i < plain.next.size(); ++i) {
            const QString &stored = plain.next.at(i).meaning;
            if (!in_rows.contains(plain.next.at(i).lemma)) {
                QCOMPARE(from_rows.next.at(i).meaning, stored);
                continue;
            }
            ++from_a_row;
            with_line_feed += stored.contains(QLatin1Char('\n'));
            QCOMPARE(from_rows.next.at(i).meaning,
                     QString(stored).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        QVERIFY(from_a_row > plain.next.size() * 9 / 10);
        QVERIFY(with_line_feed > 100);
        QVERIFY(look_up_meanings(&from_rows, QString(), &error));
        for (int i = 0; i < plain.next.size(); ++i)
            QCOMPARE(from_rows.next.at(i).meaning, plain.next.at(i).meaning);
    }
}

QTEST_GUILESS_MAIN(TestCountMeanings)
#include "tst_count_meanings.moc"
