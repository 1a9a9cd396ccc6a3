// The lemmas a count finds for its words and hands over with its tokens:
// the count's rows are the same as without them, and the profile made from
// them is the same as the profile that lemmatizes on its own and as one
// worked out token by token, on real-size texts.

#include "common/resource_path.h"
#include "profile/vocabulary_profile.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace profile;

namespace {

class RowSink final : public StatisticsSink
{
public:
    QStringList rows;
    void begin() override {}
    void add_row(const ResultRow &row) override
    {
        rows << row.frequency + QLatin1Char(' ') + row.word + QLatin1Char(' ') + row.mean;
    }
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }
};

struct Count
{
    bool ok = false;
    QString error;
    QStringList rows;
    CountTokens handed;
};

Count run_count(const QString &text, bool document, int huanyuan_mode, bool take_tokens)
{
    Count count;
    RunFlags flags;
    flags.huanyuan_mode = huanyuan_mode;
    RunCallbacks callbacks;
    if (take_tokens)
        callbacks.tokens = [&count](const CountTokens &tokens) { count.handed = tokens; };
    RowSink sink;
    if (document) {
        QFile file(QStringLiteral("text.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return count;
        file.close();
        count.ok = run_document_statistics({file.fileName()}, flags, sink, callbacks, &count.error);
    } else {
        count.ok = run_text_statistics(text, flags, sink, callbacks, &count.error);
    }
    count.rows = sink.rows;
    return count;
}

// The forms and lemmas of the shipped lemma map drawn with a Zipf-like law,
// with stop words, contractions in both apostrophes, negation stems with
// and without their "t", capitals and the name "Don".
QString real_size_text(int chars)
{
    QFile file(resource_path(QStringLiteral("./data/lemma.en.r2a.csv")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList words;
    file.readLine();
    while (!file.atEnd() && words.size() < 60000) {
        for (const QByteArray &field : file.readLine().trimmed().split(','))
            words << QString::fromUtf8(field);
    }
    const QStringList extra =
        QStringLiteral(
            "The of and to a in was it is be had have DON'T don't Don isn't isn’t doesn't didn't "
            "wasn't weren't haven't hasn't hadn't couldn't wouldn't shouldn't mustn't needn't "
            "aren't can't won't I'm it's we'll you've they're I'd haven hasn don t Isn T")
            .split(QLatin1Char(' '));
    QString text;
    text.reserve(chars + 64);
    quint32 x = 1612;
    while (text.size() < chars) {
        x = x * 1103515245u + 12345u;
        if ((x & 0x700) == 0) {
            text += extra.at(int((x >> 16) % quint32(extra.size())));
        } else {
            const double u = (x >> 8) / double(1u << 24);
            const int rank = std::min(int(std::pow(double(words.size()), u)), words.size()) - 1;
            text += words.at(std::max(rank, 0));
        }
        text += (x & 0x1F0) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

// Running word, lemma by lemma in order of first occurrence: each token's
// lemma found on its own, from the text order.
struct TokenByToken
{
    int running = 0;
    QStringList lemmas;
    QVector<int> counts;
};

TokenByToken token_by_token(const QString &text, const LemmaMap *map)
{
    TokenByToken out;
    QHash<QString, int> index;
    for (const QString &word : running_words(tokenize(text, Tokenizer::Order::Keep))) {
        const QString lemma = map ? map->lemma(word) : word;
        auto it = index.find(lemma);
        if (it == index.end()) {
            it = index.insert(lemma, out.lemmas.size());
            out.lemmas << lemma;
            out.counts << 0;
        }
        ++out.counts[it.value()];
        ++out.running;
    }
    return out;
}

QStringList figures(const VocabularyProfile &p)
{
    QStringList out{QStringLiteral("%1 %2 known %3 %4")
                        .arg(p.running_words)
                        .arg(p.distinct_lemmas)
                        .arg(p.known_running)
                        .arg(p.known_lemmas)};
    for (const BandRow &b : p.bands)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(b.label)
                   .arg(b.running)
                   .arg(b.lemmas)
                   .arg(b.cumulative_running);
    for (const LevelRow &l : p.levels)
        out << QStringLiteral("%1 %2 %3").arg(l.name).arg(l.running).arg(l.cumulative_running);
    for (const NextRow &n : p.next)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(n.lemma)
                   .arg(n.count)
                   .arg(n.covered_after)
                   .arg(n.meaning);
    return out;
}

} // namespace

class TestHandedLemmas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void count_rows_unchanged_data();
    void count_rows_unchanged();
    void profile_from_handed_lemmas_data();
    void profile_from_handed_lemmas();
    void learn_next_cut_data();
    void learn_next_cut();

private:
    QTemporaryDir m_work;
    QString m_old_dir;
    QString m_text;
};

void TestHandedLemmas::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_old_dir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work.path()));
    QString error;
    QVERIFY(word_lists::ensure_stopword_file(&error));
    m_text = real_size_text(1200 * 1000);
    QVERIFY(m_text.size() >= 1200 * 1000);
}

void TestHandedLemmas::cleanupTestCase()
{
    QDir::setCurrent(m_old_dir);
}

void TestHandedLemmas::count_rows_unchanged_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("own_map");
    QTest::addRow("pasted text, shipped map") << false << false;
    QTest::addRow("document, shipped map") << true << false;
    // Lemmas that are stop words or one letter long, a non-ASCII lemma,
    // forms sharing a lemma with a word of the text, a lemma that is itself
    // a form (applied once), and a form that is a stop word.
    QTest::addRow("document, hand-made map") << true << true;
}

void TestHandedLemmas::count_rows_unchanged()
{
    QFETCH(bool, document);
    QFETCH(bool, own_map);
    std::unique_ptr<StatsWorkspace> ws;
    QString text = m_text;
    if (own_map) {
        ws = std::make_unique<StatsWorkspace>();
        QVERIFY(ws->make_small_dict(QString()));
        QVERIFY(ws->write_lemma_map("cats,cat\nran,run\nrunning,ran\nis,be\nwas,be\nthem,x\n"
                                    "cafes,caf\xc3\xa9\nnaive,na\xc3\xafve\nnaiver,na\xc3\xafve\n"
                                    "the,thee\nmice,mouse\nmouse,rodent\ncat,feline\n"));
        text = QStringLiteral("Cats ran; the cat doesn't run. cafes naive naiver mice mouse is "
                              "was them x ")
                   .repeated(5000) +
               m_text.left(200 * 1000);
    }
    const Count plain = run_count(text, document, 1, false);
    QVERIFY2(plain.ok, qPrintable(plain.error));
    const Count handed = run_count(text, document, 1, true);
    QVERIFY2(handed.ok, qPrintable(handed.error));
    QVERIFY(handed.handed.word_lemmas);
    QCOMPARE(handed.handed.word_lemmas->word_count(), handed.handed.tokens.words.size());
    QVERIFY(plain.rows.size() > (own_map ? 1000 : 10000));
    QCOMPARE(handed.rows, plain.rows);
    if (own_map) {
        const WordLemmas &lemmas = *handed.handed.word_lemmas;
        const int naive = handed.handed.tokens.words.indexOf(QStringLiteral("naive"));
        const int naiver = handed.handed.tokens.words.indexOf(QStringLiteral("naiver"));
        QVERIFY(naive >= 0 && naiver >= 0);
        QCOMPARE(lemmas.lemma_of(naive), lemmas.lemma_of(naiver));
        QVERIFY(lemmas.mapped(naive));
        QCOMPARE(QString::fromUtf8(lemmas.lemma(lemmas.lemma_of(naive)).data(),
                                   int(lemmas.lemma(lemmas.lemma_of(naive)).size())),
                 QStringLiteral("naïve"));
        // A stop word has its lemma too; a word the map lacks is its own.
        const int the = handed.handed.tokens.words.indexOf(QStringLiteral("the"));
        QVERIFY(lemmas.mapped(the));
        QCOMPARE(lemmas.lemma(lemmas.lemma_of(the)), std::string_view("thee"));
        const int x = handed.handed.tokens.words.indexOf(QStringLiteral("x"));
        QVERIFY(!lemmas.mapped(x));
        QCOMPARE(lemmas.lemma_of(x),
                 lemmas.lemma_of(handed.handed.tokens.words.indexOf(QStringLiteral("them"))));
        QCOMPARE(lemmas.find("mouse"),
                 lemmas.lemma_of(handed.handed.tokens.words.indexOf(QStringLiteral("mice"))));
        QCOMPARE(lemmas.find("rodent"),
                 lemmas.lemma_of(handed.handed.tokens.words.indexOf(QStringLiteral("mouse"))));
        QCOMPARE(lemmas.find("zzzz"), -1);
    }
}

void TestHandedLemmas::profile_from_handed_lemmas_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("lemmatize");
    QTest::addColumn<QString>("known");
    QTest::addRow("pasted text, nothing known") << false << true << QString();
    QTest::addRow("document, 高考 known") << true << true << QStringLiteral("level:高考");
    QTest::addRow("document, top 3000 known") << true << true << QStringLiteral("top:3000");
    QTest::addRow("not lemmatized, nothing known") << true << false << QString();
}

void TestHandedLemmas::profile_from_handed_lemmas()
{
    QFETCH(bool, document);
    QFETCH(bool, lemmatize);
    QFETCH(QString, known);
    const Count count = run_count(m_text, document, lemmatize ? 1 : 0, true);
    QVERIFY2(count.ok, qPrintable(count.error));
    QCOMPARE(bool(count.handed.word_lemmas), lemmatize);
    const TokenList &tokens = count.handed.tokens;
    QVERIFY(tokens.words.size() > 10000);

    QString error;
    ProfileInput own;
    own.lemmatize = lemmatize;
    if (!known.isEmpty())
        QVERIFY(add_known_set(known, &own.known, &error));
    VocabularyProfile by_itself;
    QVERIFY2(make_profile(tokens, own, &by_itself, &error), qPrintable(error));

    ProfileInput from_count = own;
    from_count.lemma_map = count.handed.lemma_map;
    from_count.word_lemmas = count.handed.word_lemmas;
    if (!lemmatize) {
        // Lemmas of a lemmatizing count do not belong to a profile that
        // takes the words as they stand: they are left alone.
        const Count lemmatizing = run_count(m_text, document, 1, true);
        QVERIFY(lemmatizing.ok);
        from_count.word_lemmas = lemmatizing.handed.word_lemmas;
    }
    VocabularyProfile handed;
    QVERIFY2(make_profile(tokens, from_count, &handed, &error), qPrintable(error));
    QCOMPARE(figures(handed), figures(by_itself));

    // Token by token, from the text order: with nothing known, the lemmas to
    // learn are the most frequent ones, ties in order of first occurrence.
    if (!known.isEmpty())
        return;
    LemmaMap map;
    QVERIFY(map.load(LemmaMap::default_path(), &error));
    const TokenByToken reference = token_by_token(m_text, lemmatize ? &map : nullptr);
    QCOMPARE(handed.running_words, reference.running);
    QCOMPARE(handed.distinct_lemmas, reference.lemmas.size());
    QVector<int> order(reference.lemmas.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return reference.counts.at(a) > reference.counts.at(b); });
    QVERIFY(handed.next.size() > 1000);
    for (int i = 0; i < handed.next.size(); ++i) {
        QCOMPARE(handed.next.at(i).lemma, reference.lemmas.at(order.at(i)));
        QCOMPARE(handed.next.at(i).count, reference.counts.at(order.at(i)));
    }
}

void TestHandedLemmas::learn_next_cut_data()
{
    // Words and how often each comes; the text takes them in turns, so that
    // first occurrences follow the order given here only where it says so.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QVector<int>>("times");
    QStringList rare;
    QVector<int> once;
    for (int i = 0; i < 100; ++i) {
        rare << QStringLiteral("zr") + QChar('a' + i / 26) + QChar('a' + i % 26);
        once << 1;
    }
    // 98% is reached among words of 4,096 and more.
    QTest::addRow("ends among frequent words") << (QStringList{"alpha", "beta", "gamma"} + rare)
                                               << (QVector<int>{6000, 5000, 4500} + once);
    // Just under and at 4,096.
    QTest::addRow("ends at 4,095")
        << (QStringList{"alpha", "beta"} + rare) << (QVector<int>{4096, 4095} + once);
    // Many words of one count around the end of the list: ties by first
    // occurrence, which the turns give in reverse.
    QStringList tied;
    QVector<int> thirty;
    for (int i = 0; i < 300; ++i) {
        tied << QStringLiteral("zt") + QChar('a' + i / 26) + QChar('a' + i % 26);
        thirty << 30 + (i % 7 == 0 ? 1 : 0);
    }
    QTest::addRow("ties at the end") << (tied + rare) << (thirty + once);
    // Never reached: every word is listed.
    QTest::addRow("all listed") << rare << once;
}

void TestHandedLemmas::learn_next_cut()
{
    QFETCH(QStringList, words);
    QFETCH(QVector<int>, times);
    QString text;
    QVector<int> left = times;
    for (bool more = true; more;) {
        more = false;
        for (int i = words.size() - 1; i >= 0; --i) {
            if (left[i] > 0) {
                text += words.at(i) + QLatin1Char(' ');
                more |= --left[i] > 0;
            }
        }
    }
    ProfileInput input;
    input.lemmatize = false;
    VocabularyProfile p;
    QString error;
    QVERIFY2(make_profile(text, input, &p, &error), qPrintable(error));
    const TokenByToken reference = token_by_token(text, nullptr);
    QVector<int> order(reference.lemmas.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return reference.counts.at(a) > reference.counts.at(b); });
    QStringList expected;
    int covered = 0;
    for (const int i : order) {
        if (qint64(covered) * 100 >= qint64(reference.running) * 98)
            break;
        covered += reference.counts.at(i);
        expected << QStringLiteral("%1 %2 %3")
                        .arg(reference.lemmas.at(i))
                        .arg(reference.counts.at(i))
                        .arg(covered);
    }
    QStringList listed;
    for (const NextRow &n : p.next)
        listed << QStringLiteral("%1 %2 %3").arg(n.lemma).arg(n.count).arg(n.covered_after);
    QVERIFY(expected.size() > 1);
    QCOMPARE(listed, expected);
}

QTEST_GUILESS_MAIN(TestHandedLemmas)
#include "tst_handed_lemmas.moc"
