// The tokenizer's distinct words and counts against a plain reading of the
// rule (the text lower-cased, every run of a-z a token), on a few megabytes
// of words that share long prefixes, fed whole and in odd slices.

#include "stats/tokens.h"

#include <QHash>
#include <QRandomGenerator>
#include <QtTest>

namespace {

struct Reference
{
    QStringList words; // in order of first occurrence
    QVector<int> counts;
};

Reference reference_tokens(const QString &text)
{
    Reference result;
    QHash<QString, int> index;
    const QString lower = text.toLower();
    int i = 0;
    const int n = lower.size();
    while (i < n) {
        if (lower.at(i) < QLatin1Char('a') || lower.at(i) > QLatin1Char('z')) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && lower.at(j) >= QLatin1Char('a') && lower.at(j) <= QLatin1Char('z'))
            ++j;
        const QString word = lower.mid(i, j - i);
        auto it = index.find(word);
        if (it == index.end()) {
            it = index.insert(word, result.words.size());
            result.words.append(word);
            result.counts.append(0);
        }
        ++result.counts[it.value()];
        i = j;
    }
    return result;
}

// Words from a three-letter alphabet in either case, 1 to 20 letters long,
// so that thousands of them agree in their first eight letters; between
// them ASCII separators and characters that are no a-z letters, and the
// Kelvin sign, which is one ('k').
QString mixed_text(int size)
{
    static const QString separators[] = {
        QStringLiteral(" "),      QStringLiteral(", "),     QStringLiteral("'"),
        QStringLiteral("\n"),     QStringLiteral("7"),      QStringLiteral("\u00E9"),
        QStringLiteral("\u4E2D"), QStringLiteral("\U0001F600"), QStringLiteral("\u212A"),
        QStringLiteral("\u0130 ")};
    QRandomGenerator random(15);
    QString text;
    while (text.size() < size) {
        const int length = 1 + random.bounded(20);
        for (int k = 0; k < length; ++k) {
            const char c = "abc"[random.bounded(3)];
            text += QLatin1Char(random.bounded(4) == 0 ? char(c - 'a' + 'A') : c);
        }
        text += separators[random.bounded(100) < 80 ? 0 : random.bounded(10)];
    }
    return text;
}

} // namespace

class TestTokenizerReference : public QObject
{
    Q_OBJECT

private slots:
    void same_words_and_counts_data();
    void same_words_and_counts();
};

void TestTokenizerReference::same_words_and_counts_data()
{
    QTest::addColumn<int>("slice"); // bytes per feed_utf8 call; 0: the text as QString
    QTest::addRow("UTF-8, whole") << 0x7FFFFFFF;
    QTest::addRow("UTF-8, slices of 7 bytes") << 7;
    QTest::addRow("UTF-8, slices of 4096 bytes") << 4096;
    QTest::addRow("text") << 0;
}

void TestTokenizerReference::same_words_and_counts()
{
    QFETCH(int, slice);
    const QString text = mixed_text(2'000'000);
    const Reference expected = reference_tokens(text);
    QVERIFY(expected.words.size() > 100'000);

    Tokenizer tokenizer;
    if (slice == 0) {
        tokenizer.feed(text);
    } else {
        const QByteArray utf8 = text.toUtf8();
        for (qint64 i = 0; i < utf8.size(); i += slice)
            tokenizer.feed_utf8(utf8.constData() + i, std::min<qint64>(slice, utf8.size() - i));
    }
    const TokenList tokens = tokenizer.finish();
    QCOMPARE(tokens.words.size(), expected.words.size());
    // The letters handed on for byte-wise steps spell the same words.
    QVERIFY(tokens.has_letters());
    for (int i = 0; i < expected.words.size(); ++i) {
        if (tokens.letters_of(i) != tokens.words.at(i).toStdString())
            QFAIL(qPrintable(QStringLiteral("letters of word %1 differ").arg(i)));
    }
    for (int i = 0; i < expected.words.size(); ++i) {
        if (tokens.words.at(i) != expected.words.at(i) ||
            tokens.counts.at(i) != expected.counts.at(i))
            QFAIL(qPrintable(QStringLiteral("word %1: %2 x%3, expected %4 x%5")
                                 .arg(i)
                                 .arg(tokens.words.at(i))
                                 .arg(tokens.counts.at(i))
                                 .arg(expected.words.at(i))
                                 .arg(expected.counts.at(i))));
    }
}

QTEST_GUILESS_MAIN(TestTokenizerReference)
#include "tst_tokenizer_reference.moc"
