// The vocabulary profile against a hand-worked example, contractions, texts
// without English words, the known sets and a real-size text.

#include "profile/known_words.h"
#include "profile/vocabulary_profile.h"
#include "profile_fixture.h"
#include "stats/word_lists.h"

#include <QtTest>

using namespace profile;

namespace {

VocabularyProfile profile_of(const QString &text, const QStringList &known_specs,
                             bool lemmatize = true)
{
    ProfileInput input;
    input.lemmatize = lemmatize;
    QString error;
    for (const QString &set_name : known_specs) {
        if (!add_known_set(set_name, &input.known, &error))
            qFatal("bad set_name %s", qPrintable(error));
    }
    if (input.known.use_syllabus)
        input.known.syllabus = get_my_dagang_words();
    if (input.known.use_mine)
        input.known.mine = read_known_words();
    VocabularyProfile result;
    if (!make_profile(text, input, &result, &error))
        qFatal("profile failed: %s", qPrintable(error));
    return result;
}

// One line per band: label, running words, share, cumulative share, lemmas, lemma share, as in
// "1-1000 7 43.75 43.75 5 45.45". The first two shares are of running words, the last one of
// distinct lemmas.
QStringList band_lines(const VocabularyProfile &p)
{
    QStringList out;
    for (const BandRow &b : p.bands) {
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(b.label)
                   .arg(b.running)
                   .arg(percent_text(p.share(b.running)),
                        percent_text(p.share(b.cumulative_running)))
                   .arg(b.lemmas)
                   .arg(percent_text(p.lemma_share(b.lemmas)));
    }
    return out;
}

// One line per level: name, running words with that tag, their share, cumulative share. The last
// figure is not the sum of the shares above it, because a word with several tags is counted in
// several rows but only once in the cumulative figure.
QStringList level_lines(const VocabularyProfile &p)
{
    QStringList out;
    for (const LevelRow &l : p.levels) {
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(l.name)
                   .arg(l.running)
                   .arg(percent_text(p.share(l.running)),
                        percent_text(p.share(l.cumulative_running)));
    }
    return out;
}

QStringList next_lines(const VocabularyProfile &p)
{
    QStringList out;
    for (const NextRow &n : p.next)
        out << QStringLiteral("%1 %2 %3")
                   .arg(n.lemma)
                   .arg(n.count)
                   .arg(percent_text(p.share(n.covered_after)));
    return out;
}

} // namespace

class TestVocabularyProfile : public QObject
{
    Q_OBJECT

private slots:
    void hand_worked_example();
    void known_sets_data();
    void known_sets();
    void contractions_data();
    void contractions();
    void no_english_words();
    void without_lemmatization();
    void known_spec_errors_data();
    void known_spec_errors();
    void missing_ranks_table_is_an_error();
    void real_size_text_stops_at_98_percent();
};

void TestVocabularyProfile::hand_worked_example()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const VocabularyProfile p =
        profile_of(QString::fromUtf8(profile_fixture::kText), {QStringLiteral("level:中考")});

    QCOMPARE(p.running_words, 16);
    QCOMPARE(p.distinct_lemmas, 11);

    // Ranks: the 1, be 2, do 18, an 30 (BNC only), run 800, cat 1500,
    // dog 2500 (BNC only), zebra 25000 and a, odd, blorf unranked: off-list.
    QStringList bands = {QStringLiteral("1-1000 7 43.75 43.75 5 45.45"),
                         QStringLiteral("1001-2000 2 12.50 56.25 1 9.09"),
                         QStringLiteral("2001-3000 2 12.50 68.75 1 9.09")};
    for (int b = 3; b < kBandCount; ++b)
        bands << QStringLiteral("%1 0 0.00 68.75 0 0.00").arg(band_label(b));
    bands << QStringLiteral("off-list 5 31.25 100.00 4 36.36");
    QCOMPARE(band_lines(p), bands);

    // A word counts at its lowest level only, whatever other tags it has
    // (the, be: zk gk; dog: gk cet4), so each level's own figures add up to
    // the cumulative ones.
    QCOMPARE(
        level_lines(p),
        (QStringList{QStringLiteral("中考 6 37.50 37.50"), QStringLiteral("高考 2 12.50 50.00"),
                     QStringLiteral("四级 2 12.50 62.50"), QStringLiteral("六级 0 0.00 62.50"),
                     QStringLiteral("考研 0 0.00 62.50"), QStringLiteral("托福 0 0.00 62.50"),
                     QStringLiteral("雅思 0 0.00 62.50"), QStringLiteral("GRE 1 6.25 68.75")}));

    // Known at 中考: the, cat, be, do by tag, an by its rank under 100.
    QCOMPARE(p.known_running, 7);
    QCOMPARE(p.known_lemmas, 5);
    // run, blorf and dog tie at 2: first occurrence (dog only as "dogs", after blorf).
    QCOMPARE(next_lines(p),
             (QStringList{QStringLiteral("run 2 56.25"), QStringLiteral("blorf 2 68.75"),
                          QStringLiteral("dog 2 81.25"), QStringLiteral("a 1 87.50"),
                          QStringLiteral("zebra 1 93.75"), QStringLiteral("odd 1 100.00")}));
    QCOMPARE(p.next_until(95.0), 6);
    QCOMPARE(p.next.at(0).meaning, QStringLiteral("v. 跑\n n. 奔跑"));
    QCOMPARE(p.next.at(1).meaning, QString());
}

void TestVocabularyProfile::known_sets_data()
{
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QString>("syllabus");
    QTest::addColumn<QString>("mine"); // the known-words list; null: no file
    QTest::addColumn<int>("known_running");
    QTest::addColumn<int>("known_lemmas");
    QTest::addColumn<QStringList>("next");

    QTest::addRow("nothing known")
        << QStringList() << QString() << QString() << 0 << 0
        << QStringList{"the", "cat", "run", "blorf", "dog", "do", "be", "a", "zebra", "an", "odd"};
    // the, be, do, run (800), an (30 via BNC), cat (1500), dog (2500 via BNC).
    QTest::addRow("top 3000") << QStringList{"top:3000"} << QString() << QString() << 11 << 7
                              << QStringList{"blorf", "a", "zebra", "odd"};
    QTest::addRow("top 2, level code")
        << QStringList{"top:2", "level:zk"} << QString() << QString() << 7 << 5
        << QStringList{"run", "blorf", "dog", "a", "zebra", "odd"};
    // A later level includes the earlier ones; the widest of two levels holds.
    QTest::addRow("levels widen") << QStringList{"level:四级", "level:高考"} << QString()
                                  << QString() << 11 << 7
                                  << QStringList{"blorf", "a", "zebra", "odd"};
    // Syllabus entries go through the lemma map: Running -> run, zebras -> zebra.
    QTest::addRow("syllabus with level")
        << QStringList{"level:中考", "syllabus"} << QStringLiteral("Running,zebras\nnope")
        << QString() << 10 << 7 << QStringList{"blorf", "dog", "a", "odd"};
    QTest::addRow("syllabus alone, double space")
        << QStringList{"syllabus"} << QStringLiteral("blorf  dog") << QString() << 4 << 2
        << QStringList{"the", "cat", "run", "do", "be", "a", "zebra", "an", "odd"};
    // The known-words list: a missing or empty one knows nothing; entries are
    // split and lemmatized like the syllabus (Cats -> cat, RAN -> run), and
    // a list nobody asked for plays no part.
    const QStringList all = {"the", "cat", "run",   "blorf", "dog", "do",
                             "be",  "a",   "zebra", "an",    "odd"};
    QTest::addRow("mine, no list")
        << QStringList{"mine"} << QString() << QString() << 0 << 0 << all;
    QTest::addRow("mine, empty list")
        << QStringList{"mine"} << QString() << QStringLiteral("") << 0 << 0 << all;
    QTest::addRow("mine, not asked for")
        << QStringList() << QString() << QStringLiteral("the cat") << 0 << 0 << all;
    QTest::addRow("mine, forms lemmatized")
        << QStringList{"mine"} << QString() << QStringLiteral("Cats\r\nRAN,,\tblorf\n") << 6 << 3
        << QStringList{"the", "dog", "do", "be", "a", "zebra", "an", "odd"};
    // United with the others: the level's the, be, do, cat, an; the
    // syllabus's dog; the list's blorf and odd.
    QTest::addRow("mine with level and syllabus")
        << QStringList{"mine", "level:中考", "syllabus"} << QStringLiteral("dogs")
        << QStringLiteral("blorf odd") << 12 << 8 << QStringList{"run", "a", "zebra"};
}

void TestVocabularyProfile::known_sets()
{
    QFETCH(QStringList, specs);
    QFETCH(QString, syllabus);
    QFETCH(QString, mine);
    QFETCH(int, known_running);
    QFETCH(int, known_lemmas);
    QFETCH(QStringList, next);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    if (!syllabus.isEmpty())
        QVERIFY(ws.write_file(word_lists::my_dagang_file(), syllabus.toLocal8Bit()));
    if (!mine.isNull())
        QVERIFY(ws.write_file(known_words_file(), mine.toLocal8Bit()));
    const VocabularyProfile p = profile_of(QString::fromUtf8(profile_fixture::kText), specs);
    QCOMPARE(p.known_running, known_running);
    QCOMPARE(p.known_lemmas, known_lemmas);
    QStringList lemmas;
    for (const NextRow &n : p.next)
        lemmas << n.lemma;
    QCOMPARE(lemmas, next);
    QCOMPARE(p.next.isEmpty() ? p.known_running : p.next.last().covered_after, 16);
}

void TestVocabularyProfile::contractions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("running");
    QTest::addRow("negations") << QStringLiteral(
                                      "Don't, doesn't, didn't; isn't aren't wasn't weren't")
                               << QStringList{"do", "do", "do", "be", "be", "be", "be"};
    QTest::addRow("have and modals")
        << QStringLiteral("haven't hasn't hadn't couldn't wouldn't shouldn't mustn't needn't")
        << QStringList{"have", "have", "have", "could", "would", "should", "must", "need"};
    QTest::addRow("pieces dropped") << QStringLiteral("I'd we'll you've they're it's I'm Tom's")
                                    << QStringList{"i", "we", "you", "they", "it", "i", "tom"};
    QTest::addRow("curly apostrophe") << QStringLiteral("isn\u2019t it") << QStringList{"be", "it"};
    // A stem not followed by t is a word of its own; other stems stay.
    QTest::addRow("not before t") << QStringLiteral("Don Quixote won't haven")
                                  << QStringList{"don", "quixote", "won", "haven"};
}

void TestVocabularyProfile::contractions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, running);
    // A stem is recognised by the t that follows it, so the tokens must come in text order. The
    // expected lists depend on that order too.
    QCOMPARE(running_words(tokenize(text, Tokenizer::Order::Keep)), running);

    // The profile counts the same running words, stems through the lemma map.
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const VocabularyProfile p = profile_of(text, {});
    // Merging into lemmas must not change the number of running words: the negations row keeps its
    // 7, though only do and be remain as lemmas.
    QCOMPARE(p.running_words, running.size());
}

void TestVocabularyProfile::no_english_words()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    for (const QString &text :
         {QString(), QStringLiteral("你好，世界！ 123 ——"), QStringLiteral("'s 't 'll")}) {
        const VocabularyProfile p = profile_of(text, {QStringLiteral("top:1000")});
        QCOMPARE(p.running_words, 0);
        QCOMPARE(p.distinct_lemmas, 0);
        QCOMPARE(p.bands.size(), kBandCount + 1);
        QCOMPARE(p.levels.size(), kLevelCount);
        QCOMPARE(percent_text(p.share(p.bands.last().cumulative_running)), QStringLiteral("0.00"));
        QCOMPARE(percent_text(p.lemma_share(p.known_lemmas)), QStringLiteral("0.00"));
        QVERIFY(p.next.isEmpty());
    }
}

void TestVocabularyProfile::without_lemmatization()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const VocabularyProfile p = profile_of(QString::fromUtf8(profile_fixture::kText), {}, false);
    // Turning off the lemma map changes how words are grouped, not how many there are.
    QCOMPARE(p.running_words, 16);
    // ran, cats, dogs stay apart (and unranked); stems still become their verbs.
    QCOMPARE(p.distinct_lemmas, 14);
    // The map had put 5 words off-list. ran, cats and dogs now add one each, since the dictionary
    // ranks only their base forms, and as lemmas of their own they raise 11 to 14.
    QCOMPARE(p.bands.last().running, 5 + 3);
    // Without the map, couldn't stays could instead of can.
    const VocabularyProfile q = profile_of(QStringLiteral("couldn't could"), {}, true);
    // Both words end as one lemma: couldn't gives could by its stem, and the map then turns each
    // could into can.
    QCOMPARE(q.distinct_lemmas, 1);
    QCOMPARE(q.next.at(0).lemma, QStringLiteral("can"));
    const VocabularyProfile r = profile_of(QStringLiteral("couldn't could"), {}, false);
    QCOMPARE(r.distinct_lemmas, 1);
    QCOMPARE(r.next.at(0).lemma, QStringLiteral("could"));
}

void TestVocabularyProfile::known_spec_errors_data()
{
    QTest::addColumn<QString>("set_name");
    QTest::addRow("unknown level") << QStringLiteral("level:小学");
    QTest::addRow("empty level") << QStringLiteral("level:");
    QTest::addRow("top zero") << QStringLiteral("top:0");
    QTest::addRow("top not a number") << QStringLiteral("top:3k");
    QTest::addRow("unknown kind") << QStringLiteral("band:3");
    QTest::addRow("syllabus with a colon") << QStringLiteral("syllabus:x");
    QTest::addRow("mine with a colon") << QStringLiteral("mine:x");
}

void TestVocabularyProfile::known_spec_errors()
{
    QFETCH(QString, set_name);
    KnownSet set;
    QString error;
    QVERIFY(!add_known_set(set_name, &set, &error));
    // The message has to quote the spec, so that someone who passed several can tell which one was
    // refused.
    QVERIFY(error.contains(set_name));
    // A refused spec must leave the set as it was, here still empty, so a caller cannot go on with
    // half of it.
    QVERIFY(set.empty());
}

void TestVocabularyProfile::missing_ranks_table_is_an_error()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    // Replaces the fixture's dictionary by one with a word entry but no wordranks table.
    QVERIFY(ws.make_small_dict(QStringLiteral("INSERT INTO englishwords VALUES ('a','ə','一');")));
    ProfileInput input;
    VocabularyProfile p;
    QString error;
    // Without ranks each word would land off-list and the profile would look valid, so this has to
    // be an error that names the table.
    QVERIFY(!make_profile(QStringLiteral("a cat"), input, &p, &error));
    QVERIFY2(error.contains(QStringLiteral("wordranks")), qPrintable(error));

    // The second case removes the file altogether, so it has to come after the one that needs it.
    // The message must then give the path that was looked for.
    QVERIFY(QFile::remove(ws.small_dict_path()));
    QVERIFY(!make_profile(QStringLiteral("a cat"), input, &p, &error));
    QVERIFY(error.contains(ws.small_dict_path()));
}

void TestVocabularyProfile::real_size_text_stops_at_98_percent()
{
    // The shipped dictionary and lemma map on a generated text of about a
    // megabyte: a Zipf-like mix of common words and made-up ones.
    const QStringList common =
        QStringLiteral(
            "the of and to in he was that it his had she with for you not be as at him said they "
            "her on is but have all by so this from were one which we there would what an their "
            "when no been or could are if my up out more into then me them time little little "
            "know house children went took years thought city")
            .split(QLatin1Char(' '));
    QString text;
    int n = 0;
    for (int i = 0; text.size() < 1000000; ++i) {
        text += common.at((i * 7919) % common.size()) + QLatin1Char(' ');
        ++n;
        if (i % 17 == 0) {
            text += QStringLiteral("zq%1 ").arg(QString::number((i / 17) % 1300, 26));
            ++n;
        }
        if (i % 13 == 0)
            text += QStringLiteral("don't ");
    }
    ProfileInput input;
    QString error;
    QVERIFY(add_known_set(QStringLiteral("level:中考"), &input.known, &error));
    VocabularyProfile p;
    QVERIFY2(make_profile(text, input, &p, &error), qPrintable(error));
    QVERIFY(p.running_words > n);

    int band_sum = 0;
    int band_lemmas = 0;
    for (const BandRow &b : p.bands) {
        band_sum += b.running;
        band_lemmas += b.lemmas;
    }
    QCOMPARE(band_sum, p.running_words);
    QCOMPARE(band_lemmas, p.distinct_lemmas);
    QVERIFY(p.bands.at(0).running > p.running_words / 2);
    QVERIFY(p.known_running > p.running_words * 8 / 10);
    // The shipped tags put most common words on several levels; each counts
    // at its lowest only, so the levels add up like the bands.
    int level_sum = 0;
    for (const LevelRow &l : p.levels) {
        level_sum += l.running;
        QCOMPARE(l.cumulative_running, level_sum);
    }
    QVERIFY(p.levels.at(0).running > p.running_words / 2);
    QVERIFY(level_sum <= p.running_words);

    // Minimal list: the last entry crosses 98%, the one before does not,
    // counts never rise, and the 95% point falls inside the list.
    QVERIFY(!p.next.isEmpty());
    QVERIFY(p.share(p.next.last().covered_after) >= 98.0);
    if (p.next.size() > 1)
        QVERIFY(p.share(p.next.at(p.next.size() - 2).covered_after) < 98.0);
    for (int i = 1; i < p.next.size(); ++i)
        QVERIFY(p.next.at(i).count <= p.next.at(i - 1).count);
    QVERIFY(p.next_until(95.0) <= p.next.size());
}

QTEST_GUILESS_MAIN(TestVocabularyProfile)
#include "tst_vocabulary_profile.moc"
