// What follows each distinct word: the counters the tokenizer keeps at token
// boundaries so that "don't" can be told from "don" without the text order.

#include "stats/tokens.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// "word followed_by_t first_followed_by_t first_not_followed_by_t" per
// distinct word, in order of first occurrence.
QStringList neighbour_lines(const TokenList &tokens)
{
    QStringList out;
    for (int i = 0; i < tokens.words.size(); ++i)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(tokens.words.at(i))
                   .arg(tokens.followed_by_t.value(i, -99))
                   .arg(tokens.first_followed_by_t.value(i, -99))
                   .arg(tokens.first_not_followed_by_t.value(i, -99));
    return out;
}

// The same counters worked out from the tokens in text order.
QStringList neighbour_lines_from_order(const TokenList &tokens)
{
    const QStringList order = tokens.to_list();
    QStringList words;
    QHash<QString, int> index;
    QVector<int> followed;
    QVector<qint64> first_t;
    QVector<qint64> first_other;
    for (int i = 0; i < order.size(); ++i) {
        int id = index.value(order.at(i), -1);
        if (id < 0) {
            id = words.size();
            index.insert(order.at(i), id);
            words << order.at(i);
            followed << 0;
            first_t << -1;
            first_other << -1;
        }
        const bool before_t = i + 1 < order.size() && order.at(i + 1) == QLatin1String("t");
        if (before_t) {
            ++followed[id];
            if (first_t[id] < 0)
                first_t[id] = i;
        } else if (first_other[id] < 0) {
            first_other[id] = i;
        }
    }
    QStringList out;
    for (int i = 0; i < words.size(); ++i)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(words.at(i))
                   .arg(followed.at(i))
                   .arg(first_t.at(i))
                   .arg(first_other.at(i));
    return out;
}

} // namespace

class TestTokenNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void counters_data();
    void counters();
    void real_size_text_in_random_slices();
};

void TestTokenNeighbours::counters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // don(0) don(1) t(2) don(3) t(4) x(5) don(6) t(7): a capital T after a
    // space is the token "t" as well.
    QTest::addRow("stems with and without t") << QStringLiteral("Don don't DON T x don't")
                                              << QStringList{"don 3 1 0", "t 0 -1 2", "x 0 -1 5"};
    QTest::addRow("t followed by t") << QStringLiteral("t t't") << QStringList{"t 2 0 2"};
    QTest::addRow("text opens with t")
        << QStringLiteral("'t is") << QStringList{"t 0 -1 0", "is 0 -1 1"};
    QTest::addRow("last token") << QStringLiteral("isn") << QStringList{"isn 0 -1 0"};
    QTest::addRow("other separators before t")
        << QStringLiteral("don\u2019t don\u2014t don5t") << QStringList{"don 3 0 -1", "t 0 -1 1"};
    // "tt" and "ta" are other words, not the token "t".
    QTest::addRow("longer words starting with t")
        << QStringLiteral("isn tt isn ta isn't")
        << QStringList{"isn 1 4 0", "tt 0 -1 1", "ta 0 -1 3", "t 0 -1 5"};
    QTest::addRow("no words") << QStringLiteral("12 -- \u4e2d") << QStringList{};
}

// The counters are the same however the text is fed: whole, a character or
// a byte at a time, with the order kept or dropped, or from a list of tokens.
void TestTokenNeighbours::counters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    QCOMPARE(neighbour_lines(tokenize(text)), expected);
    QCOMPARE(neighbour_lines(tokenize(text, Tokenizer::Order::Keep)), expected);
    QCOMPARE(neighbour_lines(TokenList::from_list(word_tokens(text))), expected);

    Tokenizer by_char;
    for (const QChar &c : text)
        by_char.feed(&c, 1);
    QCOMPARE(neighbour_lines(by_char.finish()), expected);

    const QByteArray utf8 = text.toUtf8();
    Tokenizer by_byte;
    for (const char &b : utf8)
        by_byte.feed_utf8(&b, 1);
    QCOMPARE(neighbour_lines(by_byte.finish()), expected);
}

void TestTokenNeighbours::real_size_text_in_random_slices()
{
    // About 2 MB of words, contractions, stems alone and lone t's, with
    // separators of every width, cut into slices at random places.
    const QStringList pieces = {
        QStringLiteral("don't"),  QStringLiteral("Don"),     QStringLiteral("isn\u2019t"),
        QStringLiteral("isn"),    QStringLiteral("t"),       QStringLiteral("T"),
        QStringLiteral("the"),    QStringLiteral("cat"),     QStringLiteral("caf\u00e9"),
        QStringLiteral("didn't"), QStringLiteral("tt"),      QStringLiteral("\u4e2d\u6587"),
        QStringLiteral("it's"),   QStringLiteral("we'll"),   QStringLiteral("\U0001F600t"),
        QStringLiteral("haven"),  QStringLiteral("haven't"), QStringLiteral("x")};
    const QStringList separators = {QStringLiteral(" "), QStringLiteral(", "), QStringLiteral("\n"),
                                    QStringLiteral("'"), QStringLiteral("\u3002")};
    QRandomGenerator random(20261216);
    QString text;
    while (text.size() < 2 * 1000 * 1000) {
        text += pieces.at(random.bounded(pieces.size()));
        text += separators.at(random.bounded(separators.size()));
        if (random.bounded(50) == 0)
            text += QStringLiteral("w%1").arg(random.bounded(3000)); // many distinct words
    }

    const TokenList ordered = tokenize(text, Tokenizer::Order::Keep);
    QVERIFY(ordered.total > 400000);
    const QStringList expected = neighbour_lines_from_order(ordered);
    QCOMPARE(neighbour_lines(ordered), expected);

    Tokenizer chars;
    for (qint64 i = 0; i < text.size();) {
        const qint64 n = std::min<qint64>(1 + random.bounded(5000), text.size() - i);
        chars.feed(text.constData() + i, n);
        i += n;
    }
    QCOMPARE(neighbour_lines(chars.finish()), expected);

    const QByteArray utf8 = text.toUtf8();
    Tokenizer bytes;
    for (qint64 i = 0; i < utf8.size();) {
        const qint64 n = std::min<qint64>(1 + random.bounded(5000), utf8.size() - i);
        bytes.feed_utf8(utf8.constData() + i, n);
        i += n;
    }
    QCOMPARE(neighbour_lines(bytes.finish()), expected);
}

QTEST_GUILESS_MAIN(TestTokenNeighbours)
#include "tst_token_neighbours.moc"
