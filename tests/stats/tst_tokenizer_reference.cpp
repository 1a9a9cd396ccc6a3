// The tokenizer's distinct words and counts against a plain reading of the
// rule (the text lower-cased, every run of a-z a token), on a few megabytes
// of words that share long prefixes, fed whole and in odd slices; and the
// UTF-8 buffer of a word list (Utf8Words) against Qt's own encoder.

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
    static const QString separators[] = {QStringLiteral(" "),      QStringLiteral(", "),
                                         QStringLiteral("'"),      QStringLiteral("\n"),
                                         QStringLiteral("7"),      QStringLiteral("\u00E9"),
                                         QStringLiteral("\u4E2D"), QStringLiteral("\U0001F600"),
                                         QStringLiteral("\u212A"), QStringLiteral("\u0130 ")};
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
    void every_character_ends_a_run_data();
    void every_character_ends_a_run();
    void utf8_words_are_qt_utf8_data();
    void utf8_words_are_qt_utf8();
};

void TestTokenizerReference::same_words_and_counts_data()
{
    QTest::addColumn<int>("slice");    // bytes per feed_utf8 call; 0: the text as QString
    QTest::addColumn<int>("reserved"); // words Tokenizer::reserve makes room for first
    QTest::addRow("UTF-8, whole") << 0x7FFFFFFF << 0;
    QTest::addRow("UTF-8, slices of 7 bytes") << 7 << 0;
    QTest::addRow("UTF-8, slices of 4096 bytes") << 4096 << 0;
    QTest::addRow("text") << 0 << 0;
    // Room for far fewer words than come (the table grows past it), and for
    // more than come.
    QTest::addRow("UTF-8, whole, room for 20,000 words") << 0x7FFFFFFF << 20'000;
    QTest::addRow("UTF-8, slices of 4096 bytes, room for 400,000 words") << 4096 << 400'000;
}

void TestTokenizerReference::same_words_and_counts()
{
    QFETCH(int, slice);
    QFETCH(int, reserved);
    const QString text = mixed_text(2'000'000);
    const Reference expected = reference_tokens(text);
    QVERIFY(expected.words.size() > 100'000);

    Tokenizer tokenizer;
    tokenizer.reserve(static_cast<std::size_t>(reserved));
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

void TestTokenizerReference::every_character_ends_a_run_data()
{
    // Characters that follow runs of letters of every length, at every
    // distance from an eight-byte boundary, and end the text.
    QTest::addColumn<QVector<uint>>("characters");
    QVector<uint> ascii;
    for (uint c = 0; c < 0x80; ++c)
        ascii.append(c);
    QTest::addRow("every ASCII character") << ascii;
    // Lead bytes from the lowest to the highest, and the characters that
    // fold to a-z or around it.
    QTest::addRow("two-byte UTF-8")
        << QVector<uint>{0x80, 0xC0, 0xC1, 0xDA, 0xE0, 0xFA, 0xFF, 0x130, 0x131, 0x17F, 0x7FF};
    QTest::addRow("three-byte UTF-8") << QVector<uint>{0x800,  0x212A, 0x212B, 0x2C6F, 0x4E2D,
                                                       0xD7FF, 0xE000, 0xFF21, 0xFF41, 0xFFFD};
    QTest::addRow("four-byte UTF-8") << QVector<uint>{0x10000, 0x1D41A, 0x1F600, 0x10FFFF};
}

// Each character between and after runs of 1 to 20 letters that start at
// every offset from an eight-byte boundary: the tokens of the UTF-8 bytes,
// fed whole and in slices of 13 bytes, are those of the plain rule.
void TestTokenizerReference::every_character_ends_a_run()
{
    QFETCH(QVector<uint>, characters);
    for (const uint c : characters) {
        const QString character = QString::fromUcs4(&c, 1);
        QString text;
        for (int offset = 0; offset < 8; ++offset) {
            for (int length = 1; length <= 20; ++length) {
                text += QString(offset, QLatin1Char(' '));
                for (int k = 0; k < length; ++k)
                    text += QLatin1Char("aBcZyq"[(k + length) % 6]);
                text += character;
                text += QStringLiteral("zZ");
                text += character;
            }
        }
        for (int length = 1; length <= 20; ++length) {
            // A run that ends the bytes, after the character.
            const QString tail = text + character + QString(length, QLatin1Char('Q'));
            const Reference expected = reference_tokens(tail);
            const QByteArray utf8 = tail.toUtf8();
            for (const int slice : {int(utf8.size()), 13}) {
                Tokenizer tokenizer;
                for (int i = 0; i < utf8.size(); i += slice)
                    tokenizer.feed_utf8(utf8.constData() + i, std::min(slice, utf8.size() - i));
                const TokenList tokens = tokenizer.finish();
                if (tokens.words != expected.words || tokens.counts != expected.counts)
                    QFAIL(qPrintable(QStringLiteral("U+%1, a last run of %2, slices of %3: "
                                                    "%4 words, expected %5")
                                         .arg(c, 4, 16, QLatin1Char('0'))
                                         .arg(length)
                                         .arg(slice)
                                         .arg(tokens.words.size())
                                         .arg(expected.words.size())));
            }
        }
    }
}

void TestTokenizerReference::utf8_words_are_qt_utf8_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addRow("no words") << QStringList();
    QTest::addRow("empty words among others")
        << QStringList{QString(), QStringLiteral("a"), QString(), QString()};
    QTest::addRow("ASCII") << QStringList{QStringLiteral("lexicon"), QStringLiteral("a"),
                                          QStringLiteral("abcdefghijklmnopqrstuvwxyz")};
    // Three bytes for every UTF-16 unit: the buffer's whole room taken.
    QTest::addRow("CJK only") << QStringList{QStringLiteral("\u4E2D"),
                                             QStringLiteral("\u8BCD\u6C47\u8868"),
                                             QStringLiteral("\uFFFD\uFFFF")};
    QTest::addRow("surrogate pairs")
        << QStringList{QStringLiteral("\U0001F600"), QStringLiteral("a\U0001D41Ab\U0010FFFF")};
    QTest::addRow("lone surrogates")
        << QStringList{QString(QChar(0xD800)), QString(QChar(0xDC00)) + QLatin1Char('x'),
                       QStringLiteral("\u4E2D") + QChar(0xD83D), QString(3, QChar(0xDFFF))};
    // Real size: the pieces of the mixed text between spaces (ASCII, Latin,
    // CJK and emoji, short and long), then a run of CJK-only words.
    QStringList many = mixed_text(2'000'000).split(QLatin1Char(' '));
    for (int i = 0; i < 50'000; ++i)
        many.append(QString(1 + i % 9, QChar(0x4E00 + i % 0x5000)));
    QTest::addRow("real size, %d words", int(many.size())) << many;
}

// Every word's bytes in the buffer are what QString::toUtf8 makes of it,
// including the replacement a lone surrogate gets.
void TestTokenizerReference::utf8_words_are_qt_utf8()
{
    QFETCH(QStringList, words);
    const Utf8Words utf8(words);
    for (int i = 0; i < words.size(); ++i) {
        const QByteArray expected = words.at(i).toUtf8();
        if (utf8[i] != std::string_view(expected.constData(), std::size_t(expected.size())))
            QFAIL(qPrintable(QStringLiteral("word %1 (%2): %3 bytes, expected %4")
                                 .arg(i)
                                 .arg(words.at(i))
                                 .arg(utf8[i].size())
                                 .arg(expected.size())));
    }
}

QTEST_GUILESS_MAIN(TestTokenizerReference)
#include "tst_tokenizer_reference.moc"
