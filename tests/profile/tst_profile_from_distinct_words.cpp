// The profile from distinct words against the same profile worked out token
// by token from the text order, on a real-size text with contractions,
// negation stems with and without a following "t", and ties.

#include "profile/vocabulary_profile.h"
#include "stats/lemma_map.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

using namespace profile;

namespace {

// The reference: every running word in text order, lemmatized one by one;
// lemmas in order of their first running word, so a stable sort by count
// breaks ties by first occurrence.
bool per_token_profile(const QString &text, const ProfileInput &input, VocabularyProfile *p,
                       QString *error)
{
    *p = VocabularyProfile();
    LemmaMap map;
    if (input.lemmatize && !map.load(LemmaMap::default_path(), error))
        return false;
    const auto lemma_of = [&](const QString &word) {
        return input.lemmatize ? map.lemma(word) : word;
    };
    QHash<QString, int> index;
    QStringList lemmas;
    QVector<int> counts;
    for (const QString &word : running_words(tokenize(text, Tokenizer::Order::Keep))) {
        const QString lemma = lemma_of(word);
        auto it = index.find(lemma);
        if (it == index.end()) {
            it = index.insert(lemma, lemmas.size());
            lemmas << lemma;
            counts << 0;
        }
        ++counts[it.value()];
        ++p->running_words;
    }
    QSet<QString> syllabus;
    for (const QString &entry : input.known.syllabus) {
        for (const QString &word : word_tokens(entry))
            syllabus.insert(lemma_of(word));
    }

    WordFacts dictionary(input.dictionary_path);
    p->distinct_lemmas = lemmas.size();
    p->bands.resize(kBandCount + 1);
    for (int b = 0; b <= kBandCount; ++b)
        p->bands[b].label = band_label(b);
    p->levels.resize(kLevelCount);
    for (int l = 0; l < kLevelCount; ++l)
        p->levels[l].name = level_name(l);
    QVector<int> at_lowest(kLevelCount, 0);
    QVector<int> unknown;
    for (int i = 0; i < lemmas.size(); ++i) {
        LemmaFacts facts;
        if (!dictionary.facts(lemmas.at(i), &facts, error))
            return false;
        const bool ranked = facts.rank >= 1 && facts.rank <= kBandCount * kBandSize;
        BandRow &band = p->bands[ranked ? (facts.rank - 1) / kBandSize : kBandCount];
        band.running += counts.at(i);
        ++band.lemmas;
        // The level is the lowest of the tags' bits.
        for (int l = 0; l < kLevelCount; ++l) {
            if (facts.levels & (1u << l)) {
                p->levels[l].running += counts.at(i);
                at_lowest[l] += counts.at(i);
                break;
            }
        }
        const KnownSet &set = input.known;
        const bool known =
            (set.level >= 0 && ((facts.level >= 0 && facts.level <= set.level) ||
                                (facts.rank >= 1 && facts.rank <= kAlwaysKnownRank))) ||
            (set.top > 0 && facts.rank >= 1 && facts.rank <= set.top) ||
            (set.use_syllabus && syllabus.contains(lemmas.at(i)));
        if (known) {
            p->known_running += counts.at(i);
            ++p->known_lemmas;
        } else {
            unknown << i;
        }
    }
    int cumulative = 0;
    for (BandRow &band : p->bands)
        band.cumulative_running = cumulative += band.running;
    cumulative = 0;
    for (int l = 0; l < kLevelCount; ++l)
        p->levels[l].cumulative_running = cumulative += at_lowest.at(l);

    std::stable_sort(unknown.begin(), unknown.end(),
                     [&](int a, int b) { return counts.at(a) > counts.at(b); });
    int covered = p->known_running;
    for (int i : unknown) {
        if (qint64(covered) * 100 >= qint64(p->running_words) * 98)
            break;
        covered += counts.at(i);
        NextRow row{lemmas.at(i), counts.at(i), covered, QString()};
        if (!dictionary.meaning(row.lemma, &row.meaning, error))
            return false;
        p->next << row;
    }
    return true;
}

QStringList profile_lines(const VocabularyProfile &p)
{
    QStringList out{QStringLiteral("summary %1 %2 known %3 %4")
                        .arg(p.running_words)
                        .arg(p.distinct_lemmas)
                        .arg(p.known_running)
                        .arg(p.known_lemmas)};
    for (const BandRow &b : p.bands)
        out << QStringLiteral("band %1 %2 %3 %4")
                   .arg(b.label)
                   .arg(b.running)
                   .arg(b.cumulative_running)
                   .arg(b.lemmas);
    for (const LevelRow &l : p.levels)
        out << QStringLiteral("level %1 %2 %3")
                   .arg(l.name)
                   .arg(l.running)
                   .arg(l.cumulative_running);
    for (const NextRow &n : p.next)
        out << QStringLiteral("next %1 %2 %3 %4")
                   .arg(n.lemma)
                   .arg(n.count)
                   .arg(n.covered_after)
                   .arg(n.meaning);
    return out;
}

// About 1.5 MB: common words and inflected forms drawn with a Zipf-like
// skew, contractions in either apostrophe, "Don" the name, "don t" with the
// apostrophe lost, stems alone and made-up words whose counts tie.
QString generated_text()
{
    const QStringList words =
        QStringLiteral(
            "the of and to a in he was that it his had she with for you not be as at him said they "
            "her on is but have all by so this from were one which we there would what an their "
            "when "
            "no been or could are if my up out more into then me them time went children took "
            "years "
            "thought city cats running dogs better mice women ran spoke written leaves geese "
            "don't Don don isn't isn’t doesn't didn't wasn't weren't haven't hasn't hadn't "
            "couldn't "
            "wouldn't shouldn't mustn't needn't aren't can't won't I'm it's we'll you've they're "
            "I'd "
            "haven hasn T t 't DON'T Isn't")
            .split(QLatin1Char(' '));
    QRandomGenerator random(161216);
    QString text = QStringLiteral("Needn't mustn't hadn't shouldn't. ");
    text.reserve(1600 * 1000);
    while (text.size() < 1500 * 1000) {
        const double u = random.generateDouble();
        const int pick = static_cast<int>(words.size() * u * u * u); // skewed to the front
        if (random.bounded(5) == 0) {
            // Made-up words, a few hundred, each some hundred times: their
            // counts tie, and they stand well inside 98% coverage. Some
            // occurrences are followed by "t", as "can't" or "won't" are.
            const int k = random.bounded(400);
            text += QStringLiteral("zq") + QChar('a' + k / 26) + QChar('a' + k % 26);
            if (random.bounded(3) == 0)
                text += QStringLiteral("'t");
        } else if (random.bounded(160) == 0) {
            // Negation stems, half of them standing alone. Each lone stem
            // comes after a made-up partner, which thus ties with the stem's
            // own part and precedes it; the stem's first occurrence with a
            // "t" (at the very start) must not be taken for that part's.
            const int stem = random.bounded(4);
            if (random.bounded(2) == 0)
                text += QStringList{"vvna ", "vvnb ", "vvnc ", "vvnd "}.at(stem) +
                        QStringList{"needn", "mustn", "hadn", "shouldn"}.at(stem) +
                        QStringLiteral(" and");
            else
                text += QStringList{"needn't", "mustn't", "hadn't", "shouldn't"}.at(stem);
        } else if (random.bounded(60) == 0) {
            text += QStringLiteral("don t"); // a lost apostrophe: still a negation
        } else {
            text += words.at(std::min(pick, words.size() - 1));
        }
        text += random.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

} // namespace

class TestProfileFromDistinctWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void same_as_per_token_data();
    void same_as_per_token();

private:
    QString m_text;
};

void TestProfileFromDistinctWords::initTestCase()
{
    m_text = generated_text();
    // The text holds what the comparison is about.
    const QStringList running = running_words(tokenize(m_text, Tokenizer::Order::Keep));
    QVERIFY(running.contains(QStringLiteral("don")));   // the name, and stems alone
    QVERIFY(running.contains(QStringLiteral("do")));    // don't, doesn't, don t
    QVERIFY(running.contains(QStringLiteral("haven"))); // a stem with no t after it
    QVERIFY(!running.contains(QStringLiteral("t")));
}

void TestProfileFromDistinctWords::same_as_per_token_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("syllabus");
    QTest::addColumn<bool>("lemmatize");
    QTest::addRow("nothing known") << QStringList() << QStringList() << true;
    QTest::addRow("level") << QStringList{"level:高考"} << QStringList() << true;
    QTest::addRow("top and syllabus") << QStringList{"top:300", "syllabus"}
                                      << QStringList{"zqa zqb", "Children", "do", "don"} << true;
    QTest::addRow("without lemmatization") << QStringList{"level:四级"} << QStringList() << false;
}

void TestProfileFromDistinctWords::same_as_per_token()
{
    QFETCH(QStringList, sets);
    QFETCH(QStringList, syllabus);
    QFETCH(bool, lemmatize);
    ProfileInput input;
    input.lemmatize = lemmatize;
    QString error;
    for (const QString &set_name : sets)
        QVERIFY(add_known_set(set_name, &input.known, &error));
    input.known.syllabus = syllabus;

    VocabularyProfile expected;
    QVERIFY2(per_token_profile(m_text, input, &expected, &error), qPrintable(error));
    // Ties in the list to learn next, so their order is put to the test.
    int ties = 0;
    for (int i = 1; i < expected.next.size(); ++i)
        ties += expected.next.at(i).count == expected.next.at(i - 1).count;
    QVERIFY(ties > 20);

    const QStringList lines = profile_lines(expected);
    VocabularyProfile p;
    QVERIFY2(make_profile(tokenize(m_text), input, &p, &error), qPrintable(error));
    QCOMPARE(profile_lines(p), lines);
    // Tokens with the order kept give the same (the order goes unused).
    QVERIFY2(make_profile(tokenize(m_text, Tokenizer::Order::Keep), input, &p, &error),
             qPrintable(error));
    QCOMPARE(profile_lines(p), lines);
    // Fed as UTF-8 bytes in slices, as the count reads a document.
    const QByteArray utf8 = m_text.toUtf8();
    Tokenizer sliced;
    for (int i = 0; i < utf8.size(); i += 4099)
        sliced.feed_utf8(utf8.constData() + i, std::min(4099, utf8.size() - i));
    const TokenList sliced_tokens = sliced.finish();
    QVERIFY2(make_profile(sliced_tokens, input, &p, &error), qPrintable(error));
    QCOMPARE(profile_lines(p), lines);
    if (lemmatize) {
        // With a map read already (the count's), no file is read for it.
        auto map = std::make_shared<LemmaMap>();
        QVERIFY(map->load(LemmaMap::default_path(), &error));
        input.lemma_map = map;
        input.lemma_map_path = QStringLiteral("/nonexistent/lemma.csv");
        QVERIFY2(make_profile(sliced_tokens, input, &p, &error), qPrintable(error));
        QCOMPARE(profile_lines(p), lines);
    }
}

QTEST_GUILESS_MAIN(TestProfileFromDistinctWords)
#include "tst_profile_from_distinct_words.moc"
