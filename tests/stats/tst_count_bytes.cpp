// The count decides on the tokenizer's UTF-8 letters (stop words, the lemma
// table searched by bytes, lemmas told apart by bytes). On megabytes of text
// it must give exactly what deciding on the words' texts gives: the rows,
// their order, and the progress values.

#include "stats/lemma_map.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using Progress = QVector<QVector<int>>;

const QString kShippedCsv = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");

// Forms, lemmas, prefixes of them (words that share their first letters)
// and a few words that only separators made, in random case, between ASCII
// and non-ASCII separators and letters that fold to a-z.
QByteArray generated_text(const QStringList &vocabulary, int size, quint32 seed)
{
    static const char *const separators[] = {
        " ", " ", " ", ", ", ".\n", "'", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "7"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size + 64);
    while (text.size() < size) {
        QByteArray word = vocabulary.at(random.bounded(vocabulary.size())).toUtf8();
        switch (random.bounded(10)) {
        case 0:
            word = word.left(1 + random.bounded(word.size()));
            break;
        case 1:
            word = word.toUpper();
            break;
        case 2:
            word += "\xE2\x84\xAA"; // the Kelvin sign: one more letter k
            break;
        default:
            break;
        }
        text += word;
        text += separators[random.bounded(10)];
    }
    return text;
}

Progress recorded(Progress *progress, int value, int maximum, int stage)
{
    progress->append({value, maximum, stage});
    return *progress;
}

} // namespace

class TestCountBytes : public QObject
{
    Q_OBJECT

private slots:
    void lemma_by_bytes_matches_lemma_by_text();
    void same_rows_as_deciding_on_texts_data();
    void same_rows_as_deciding_on_texts();
    void hand_made_token_list_keeps_working();
};

// Every form of the shipped table (88,079), and each with one letter less,
// gives by its bytes the lemma that its text gives.
void TestCountBytes::lemma_by_bytes_matches_lemma_by_text()
{
    StatsWorkspace ws;
    QVERIFY(QFile::copy(kShippedCsv, ws.lemma_map_path()));
    QVERIFY(QFile::copy(LemmaMap::binary_path(kShippedCsv),
                        LemmaMap::binary_path(ws.lemma_map_path())));
    LemmaMap map;
    QString error;
    QVERIFY2(map.load(ws.lemma_map_path(), &error), qPrintable(error));
    QVERIFY(map.is_mapped());
    const QStringList forms = StatsWorkspace::shipped_lemma_forms();
    QVERIFY(forms.size() > 88'000);
    int found = 0;
    for (const QString &form : forms) {
        for (const QString &word : {form, form.left(form.size() - 1)}) {
            const QByteArray utf8 = word.toUtf8();
            const auto by_bytes = map.find(utf8.constData(), std::size_t(utf8.size()));
            const QString expected = map.lemma(word);
            const QString got =
                by_bytes ? QString::fromUtf8(by_bytes->data(), int(by_bytes->size())) : word;
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3").arg(word, got, expected)));
            found += by_bytes.has_value();
        }
    }
    QVERIFY(found >= forms.size());
}

void TestCountBytes::same_rows_as_deciding_on_texts_data()
{
    QTest::addColumn<bool>("shipped"); // the shipped (mapped) table, else an edited CSV
    QTest::addColumn<int>("huanyuan_mode");
    QTest::addColumn<QByteArray>("stopwords");
    const QByteArray stopwords = "the,and\nbe go\xE3\x80\x80of Was \xE8\xAF\x8D \xF0\x9F\x98\x80";
    QTest::addRow("shipped table, lemmatized") << true << 1 << stopwords;
    QTest::addRow("shipped table, not lemmatized") << true << 0 << stopwords;
    QTest::addRow("edited CSV, lemmatized") << false << 1 << stopwords;
    QTest::addRow("default stop words, lemmatized")
        << false << 1 << word_lists::default_stopword_text().toUtf8();
}

void TestCountBytes::same_rows_as_deciding_on_texts()
{
    QFETCH(bool, shipped);
    QFETCH(int, huanyuan_mode);
    QFETCH(QByteArray, stopwords);
    StatsWorkspace ws;
    QVERIFY(ws.write_file(word_lists::stopword_file(), stopwords));
    QByteArray csv = StatsWorkspace::read_bytes(kShippedCsv);
    QVERIFY(!csv.isEmpty());
    if (shipped) {
        QVERIFY(ws.write_file(ws.lemma_map_path(), csv));
        QVERIFY(QFile::copy(LemmaMap::binary_path(kShippedCsv),
                            LemmaMap::binary_path(ws.lemma_map_path())));
    } else {
        // Lemmas that are not ASCII: one UTF-16 unit (dropped as one
        // letter), a surrogate pair (two units: kept), a stop word, and
        // several forms sharing a non-ASCII lemma.
        csv +=
            "zzcup,\xE8\xAF\x8D\nzzmug,\xE8\xAF\x8D\xE8\xAF\xAD\nzzjar,\xE8\xAF\x8D\xE8\xAF\xAD\n"
            "zzpot,\xF0\x9F\x98\x81\nzzpan,\xF0\x9F\x98\x80\nzzbin,caf\xC3\xA9\n"
            "zzbox,caf\xC3\xA9\nzzkit,x\n";
        QVERIFY(ws.write_file(ws.lemma_map_path(), csv));
    }
    LemmaMap map;
    QString error;
    QVERIFY2(map.load(ws.lemma_map_path(), &error), qPrintable(error));
    QCOMPARE(map.is_mapped(), shipped);

    QStringList vocabulary = StatsWorkspace::shipped_lemma_forms();
    for (const char *word : {"zzcup", "zzmug", "zzjar", "zzpot", "zzpan", "zzbin", "zzbox", "zzkit",
                             "the", "be", "go", "was", "of", "t", "a"})
        vocabulary.append(QString::fromLatin1(word));
    const QByteArray text = generated_text(vocabulary, 3'000'000, shipped ? 15u : 16u);

    Tokenizer tokenizer(Tokenizer::Order::Keep);
    tokenizer.feed_utf8(text.constData(), text.size());
    const TokenList tokens = tokenizer.finish();
    QVERIFY(tokens.has_letters());
    QVERIFY(tokens.words.size() > 20'000);

    Progress progress;
    WordList words;
    QVERIFY2(::word_frequency(
                 tokens, huanyuan_mode, [&](int v, int m, int s) { recorded(&progress, v, m, s); },
                 &words, &error, &map),
             qPrintable(error));
    // The same tokens as texts only: every step compares QStrings.
    Progress expected_progress;
    WordList expected;
    QVERIFY2(::word_frequency(
                 tokens.to_list(), huanyuan_mode,
                 [&](int v, int m, int s) { recorded(&expected_progress, v, m, s); }, &expected,
                 &error),
             qPrintable(error));
    QVERIFY(expected.size() > 10'000);
    QCOMPARE(words.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (words.at(i).word != expected.at(i).word || words.at(i).count != expected.at(i).count)
            QFAIL(qPrintable(QStringLiteral("row %1: %2 x%3, expected %4 x%5")
                                 .arg(i)
                                 .arg(words.at(i).word)
                                 .arg(words.at(i).count)
                                 .arg(expected.at(i).word)
                                 .arg(expected.at(i).count)));
    }
    QCOMPARE(progress, expected_progress);
    if (huanyuan_mode == 1 && !shipped) {
        // The non-ASCII lemmas arrived as texts, merged where equal.
        const auto count_of = [&words](const QString &word) {
            for (const WordCount &entry : words) {
                if (entry.word == word)
                    return entry.count;
            }
            return 0;
        };
        QVERIFY(count_of(QStringLiteral("词语")) > 0);
        QVERIFY(count_of(QStringLiteral("café")) > 0);
        QVERIFY(count_of(QString::fromUcs4(U"\U0001F601")) > 0); // two units: kept
        QCOMPARE(count_of(QStringLiteral("词")), 0);             // one unit: dropped
        // A stop word only where the list names it.
        QCOMPARE(count_of(QString::fromUcs4(U"\U0001F600")) == 0,
                 stopwords.contains("\xF0\x9F\x98\x80"));
    }
}

// A token list built by hand carries no letters: the count still reads its
// words.
void TestCountBytes::hand_made_token_list_keeps_working()
{
    StatsWorkspace ws;
    QVERIFY(ws.write_file(word_lists::stopword_file(), "the"));
    QVERIFY(ws.write_lemma_map("cats,cat\nwent,go\n"));
    TokenList tokens = tokenize(QStringLiteral("The cats went, a cat went home."));
    QVERIFY(tokens.has_letters());
    tokens.words[0] = QStringLiteral("dogs"); // edited by hand: the letters no longer belong
    tokens.letters.clear();
    tokens.letter_offsets.clear();
    QVERIFY(!tokens.has_letters());
    WordList words;
    QString error;
    QVERIFY2(::word_frequency(tokens, 1, {}, &words, &error), qPrintable(error));
    QStringList got;
    for (const WordCount &entry : words)
        got.append(QStringLiteral("%1 %2").arg(entry.word).arg(entry.count));
    QCOMPARE(got, (QStringList{"cat 2", "go 2", "dogs 1", "home 1"}));
}

QTEST_GUILESS_MAIN(TestCountBytes)
#include "tst_count_bytes.moc"
