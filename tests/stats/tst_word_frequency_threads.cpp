// The lemmatizing count decides a large token list's words on two threads
// and orders the final words with a counting sort. On hundreds of thousands
// of tokens it must give, row for row, what counting token by token gives:
// on one thread or two, with the second thread held up, and with the words'
// lemmas handed over instead of looked up.

#include "stats/lemma_map.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Progress = QVector<QVector<int>>;

const QString kShippedCsv = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");

// Forms whose lemmas are not ASCII: one UTF-16 unit (dropped as one
// letter), a surrogate pair (two units: kept), a stop word, several forms
// sharing one lemma, and a form whose lemma another form's lemma equals
// only as text (a decomposed and a composed é differ: kept apart).
const char kExtraPairs[] = "zzcup,\xE8\xAF\x8D\n"
                           "zzmug,\xE8\xAF\x8D\xE8\xAF\xAD\n"
                           "zzjar,\xE8\xAF\x8D\xE8\xAF\xAD\n"
                           "zzpot,\xF0\x9F\x98\x81\n"
                           "zzpan,\xF0\x9F\x98\x80\n"
                           "zzbin,caf\xC3\xA9\n"
                           "zzbox,caf\xC3\xA9\n"
                           "zzcan,cafe\xCC\x81\n";

// Stop words: "be", "go" and "of" are lemmas of words the first removal
// keeps ("was", "went", ...), so those are dropped only once lemmatized; the
// smiley is the lemma of zzpan.
const QStringList kStopwords = {"the", "be", "go", "of", "a", "\xF0\x9F\x98\x80"};

// About `tokens` words drawn from `vocabulary` with a strong skew toward its
// start, so that counts run from one (many ties) to thousands (above the
// counting sort's buckets). "zzomega" and then "zzalpha" come exactly 5,000
// times each: a tie of large counts, in first-occurrence order rather than
// alphabetical.
QByteArray generated_text(const QStringList &vocabulary, int tokens, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(tokens * 9);
    int omega = 0;
    int alpha = 0;
    for (int i = 0; i < tokens; ++i) {
        const double u = random.generateDouble();
        const int at = std::min(vocabulary.size() - 1, int(vocabulary.size() * u * u * u * u));
        text += vocabulary.at(at).toUtf8();
        text += (i % 17 == 0) ? ".\n" : " ";
        if (i % 97 == 5 && omega < 5000) {
            text += "zzomega ";
            ++omega;
        }
        if (i % 97 == 50 && alpha < 5000) {
            text += "ZZalpha, ";
            ++alpha;
        }
    }
    for (; omega < 5000; ++omega)
        text += " zzomega";
    for (; alpha < 5000; ++alpha)
        text += " zzalpha";
    return text;
}

// Token by token, on texts: each token that is no stop word and longer
// than one unit replaced by its lemma, which must pass the same test, then
// counted; ordered by count, highest first, ties in first-occurrence order.
WordList counted_token_by_token(const QStringList &tokens, const LemmaMap &map, qint64 *kept_tokens)
{
    const QSet<QString> stop(kStopwords.cbegin(), kStopwords.cend());
    QHash<QString, int> index;
    WordList words;
    *kept_tokens = 0;
    for (const QString &token : tokens) {
        if (!keeps_word(token, stop))
            continue;
        ++*kept_tokens;
        const QString lemma = map.lemma(token);
        if (!keeps_word(lemma, stop))
            continue;
        auto it = index.find(lemma);
        if (it == index.end()) {
            it = index.insert(lemma, words.size());
            words.append(WordCount{lemma, 0});
        }
        ++words[it.value()].count;
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const WordCount &a, const WordCount &b) { return a.count > b.count; });
    return words;
}

QString row_text(const WordCount &row)
{
    return QStringLiteral("%1 x%2").arg(row.word).arg(row.count);
}

} // namespace

class TestWordFrequencyThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void same_rows_as_token_by_token_data();
    void same_rows_as_token_by_token();

private:
    std::unique_ptr<StatsWorkspace> m_ws;
    std::shared_ptr<LemmaMap> m_map;
    TokenList m_large;
    TokenList m_small;
};

void TestWordFrequencyThreads::initTestCase()
{
    m_ws = std::make_unique<StatsWorkspace>();
    QVERIFY(m_ws->write_file(m_ws->lemma_map_path(),
                             StatsWorkspace::read_bytes(kShippedCsv) + kExtraPairs));
    m_map = std::make_shared<LemmaMap>();
    QString error;
    QVERIFY2(m_map->load(m_ws->lemma_map_path(), &error), qPrintable(error));

    QStringList vocabulary = StatsWorkspace::shipped_lemma_forms();
    QVERIFY(vocabulary.size() > 88'000);
    // The special words near the start, where the skew makes them occur.
    const QStringList special = {"zzcup", "zzmug", "zzjar", "zzpot", "zzpan", "zzbin", "zzbox",
                                 "zzcan", "the",   "was",   "went",  "of",    "t",     "i"};
    for (int i = 0; i < special.size(); ++i)
        vocabulary.insert(40 * i, special.at(i));
    const QByteArray text = generated_text(vocabulary, 600'000, 7u);
    Tokenizer large(Tokenizer::Order::Keep);
    large.feed_utf8(text.constData(), text.size());
    m_large = large.finish();
    QVERIFY(m_large.has_letters());
    QVERIFY(m_large.total > 600'000);
    QVERIFY(m_large.words.size() > 30'000); // many chunks for two threads

    // Below the size at which a second thread starts.
    const QByteArray few = generated_text(vocabulary.mid(0, 400), 50'000, 8u);
    Tokenizer small(Tokenizer::Order::Keep);
    small.feed_utf8(few.constData(), few.size());
    m_small = small.finish();
    QVERIFY(m_small.words.size() < 1'000);
}

void TestWordFrequencyThreads::cleanup()
{
    set_word_frequency_in_parallel(true);
    set_word_frequency_helper_hook({});
}

void TestWordFrequencyThreads::same_rows_as_token_by_token_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("in_parallel");
    QTest::addColumn<bool>("held_up");       // the second thread waits before each run
    QTest::addColumn<bool>("handed_lemmas"); // the words' lemmas given, not looked up
    QTest::addRow("two threads") << true << true << false << false;
    QTest::addRow("one thread") << true << false << false << false;
    QTest::addRow("second thread held up") << true << true << true << false;
    QTest::addRow("lemmas handed over, two threads") << true << true << false << true;
    QTest::addRow("lemmas handed over, held up") << true << true << true << true;
    QTest::addRow("few distinct words") << false << true << false << false;
}

void TestWordFrequencyThreads::same_rows_as_token_by_token()
{
    QFETCH(bool, large);
    QFETCH(bool, in_parallel);
    QFETCH(bool, held_up);
    QFETCH(bool, handed_lemmas);
    const TokenList &tokens = large ? m_large : m_small;
    set_word_frequency_in_parallel(in_parallel);
    std::atomic<int> waits{0};
    if (held_up) {
        // Long enough for this thread to take every other run first and
        // then decide the held one itself.
        set_word_frequency_helper_hook([&waits] {
            ++waits;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        });
    }
    const std::shared_ptr<const WordLemmas> lemmas =
        handed_lemmas ? std::make_shared<const WordLemmas>(tokens, m_map) : nullptr;

    FrequencyInputs inputs;
    inputs.lemma_map = m_map.get();
    inputs.word_lemmas = lemmas.get();
    inputs.stopwords = &kStopwords;
    Progress progress;
    WordList words;
    QString error;
    QVERIFY2(::word_frequency(
                 tokens, 1,
                 [&](int v, int m, int s) {
                     progress.append({v, m, s});
                 },
                 &words, &error, inputs),
             qPrintable(error));
    if (held_up)
        QVERIFY(waits > 0); // the second thread did take a run

    qint64 kept_tokens = 0;
    const WordList expected = counted_token_by_token(tokens.to_list(), *m_map, &kept_tokens);
    QVERIFY(expected.size() > (large ? 20'000 : 100));
    QCOMPARE(words.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (words.at(i).word != expected.at(i).word || words.at(i).count != expected.at(i).count)
            QFAIL(qPrintable(QStringLiteral("row %1: %2, expected %3")
                                 .arg(i)
                                 .arg(row_text(words.at(i)), row_text(expected.at(i)))));
    }
    Progress expected_progress;
    for (int i = 0; i < kept_tokens; i += 10)
        expected_progress.append({i, int(kept_tokens), 1});
    QCOMPARE(progress, expected_progress);

    if (!large)
        return;
    // The fixture holds what it is meant to: counts above the buckets, a
    // tie among them, the non-ASCII lemmas, and stop words as lemmas.
    QVERIFY(expected.at(0).count >= 4096);
    const auto row_of = [&expected](const QString &word) {
        for (int i = 0; i < expected.size(); ++i) {
            if (expected.at(i).word == word)
                return i;
        }
        return -1;
    };
    QVERIFY(row_of("zzomega") >= 0 && row_of("zzalpha") == row_of("zzomega") + 1);
    QCOMPARE(expected.at(row_of("zzalpha")).count, 5000);
    QVERIFY(row_of(QStringLiteral("词语")) >= 0);
    QVERIFY(row_of(QStringLiteral("café")) >= 0);
    QVERIFY(row_of(QStringLiteral("cafe\u0301")) >= 0);
    QVERIFY(row_of(QString::fromUcs4(U"\U0001F601")) >= 0);
    QCOMPARE(row_of(QStringLiteral("词")), -1);
    QCOMPARE(row_of(QString::fromUcs4(U"\U0001F600")), -1);
    QCOMPARE(row_of("be"), -1);
    QCOMPARE(row_of("go"), -1);
    QVERIFY(tokens.words.contains("was") && tokens.words.contains("went"));
}

QTEST_GUILESS_MAIN(TestWordFrequencyThreads)
#include "tst_word_frequency_threads.moc"
