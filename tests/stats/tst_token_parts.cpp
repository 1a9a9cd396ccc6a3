// Tokens cut in parts and joined (Tokenizer::continuation / append), and
// .txt documents read in one pass and in two parts at once, against one
// tokenizer fed every byte in order.

#include "stats/document_reader.h"
#include "stats/tokens.h"
#include "stats_workspace.h"

#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <thread>

class TestTokenParts : public QObject
{
    Q_OBJECT

private slots:
    void append_matches_one_tokenizer_data();
    void append_matches_one_tokenizer();
    void documents_match_one_tokenizer_data();
    void documents_match_one_tokenizer();
    void not_utf8_late_leaves_the_tokenizer_alone();
    void utf16_is_left_to_read_file_data();
    void utf16_is_left_to_read_file();
    void real_size_keeps_order_and_every_field();
    void stop_is_asked_in_both_parts_data();
    void stop_is_asked_in_both_parts();
};

namespace {

// Every field of two token lists; a readable message for the first that differs.
QString difference(const TokenList &a, const TokenList &b)
{
    if (a.total != b.total)
        return QStringLiteral("total %1 against %2").arg(a.total).arg(b.total);
    if (a.words != b.words)
        return QStringLiteral("words differ: %1 / %2")
            .arg(a.words.mid(0, 20).join(QLatin1Char(' ')),
                 b.words.mid(0, 20).join(QLatin1Char(' ')));
    if (a.counts != b.counts)
        return QStringLiteral("counts differ");
    if (a.ids != b.ids)
        return QStringLiteral("ids differ");
    if (a.followed_by_t != b.followed_by_t)
        return QStringLiteral("followed_by_t differs");
    if (a.first_followed_by_t != b.first_followed_by_t)
        return QStringLiteral("first_followed_by_t differs");
    if (a.first_not_followed_by_t != b.first_not_followed_by_t)
        return QStringLiteral("first_not_followed_by_t differs");
    if (a.letters != b.letters || a.letter_offsets != b.letter_offsets)
        return QStringLiteral("letters differ");
    return QString();
}

#define COMPARE_TOKENS(actual, expected)                                                           \
    do {                                                                                           \
        const QString why = difference(actual, expected);                                          \
        QVERIFY2(why.isEmpty(), qPrintable(why));                                                  \
    } while (false)

// Documents of these tests are cut in two from this size on (the count's
// default is larger).
constexpr qint64 kTwoPartsFrom = 2 * Tokenizer::kSliceBytes;

TokenList plain(const QByteArray &bytes, Tokenizer::Order order)
{
    Tokenizer tokenizer(order);
    tokenizer.feed_utf8(bytes.constData(), bytes.size());
    return tokenizer.finish();
}

QByteArray bytes_of(const char *text)
{
    return QByteArray(text);
}

} // namespace

void TestTokenParts::append_matches_one_tokenizer_data()
{
    // The text is fed as: [0, a) to the tokenizer itself, [a, b) to its
    // continuation, [b, end) to a fresh one (b just after an ASCII byte that
    // is no letter, or b == end for no third part).
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    const QByteArray dont = "They don't know. I can't; t t don't. Won't it? Tea t";
    QTest::addRow("second part opens with t") << dont << 0 << dont.indexOf("'t know") + 1;
    QTest::addRow("cut after the word before t") << dont << 5 << dont.indexOf(" know") + 1;
    QTest::addRow("run goes on into the continuation") << dont << 8 << dont.indexOf("I can") + 2;
    QTest::addRow("first part ends in t, the next opens with t")
        << QByteArray("a t. t b t t") << 3 << 5;
    const QByteArray letters = "  xx" + QByteArray(300, 'q') + "abc " + QByteArray(300, 'q') +
                               "abd, " + QByteArray(300, 'q') + "abc";
    QTest::addRow("inside a long run of letters") << letters << 150 << letters.indexOf(',') + 1;
    const QByteArray spaces =
        "cat dog" + QByteArray(5000, ' ') + "dog cat" + QByteArray(3000, '\n') + "t cat";
    QTest::addRow("inside long runs of spaces") << spaces << 2000 << 6000;
    const QByteArray accents = "caf\xC3\xA9 na\xC3\xAFve \xC4\xB0stanbul \xE2\x84\xAA"
                               "elvin "
                               "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 \xE2\x84\xAA"
                               "ey t";
    QTest::addRow("next to non-ASCII letters") << accents << 3 << accents.indexOf(" \xC4\xB0") + 1;
    QTest::addRow("continuation joins a run cut by a Kelvin sign") << accents
                                                                   << accents.indexOf("\xE2\x84\xAA"
                                                                                      "elvin") +
                                                                          3
                                                                   << accents.indexOf("elvin ") + 6;
    QTest::addRow("no letters") << QByteArray("12 -- 34 \xE4\xB8\xAD ...") << 4 << 9;
    QTest::addRow("parts without tokens around one with") << QByteArray("--- word ---") << 2 << 9;
    QTest::addRow("empty first and last parts") << QByteArray("one two, one") << 0 << 12;
    QTest::addRow("empty middle part") << QByteArray("one two, one") << 4 << 4;
    const QByteArray longs = "internationally international internationalisation "
                             "interna internat internati internationally internat";
    QTest::addRow("long words sharing their first eight letters")
        << longs << 10 << longs.indexOf("interna ");
}

// Whatever the cuts, the parts joined give what one tokenizer gives, in
// every field, with and without the token order.
void TestTokenParts::append_matches_one_tokenizer()
{
    QFETCH(QByteArray, text);
    QFETCH(int, a);
    QFETCH(int, b);
    QVERIFY(a <= b && b <= text.size());
    QVERIFY2(b == text.size() ||
                 (uchar(text[b - 1]) < 0x80 && !QChar::isLetter(uchar(text[b - 1]))),
             "the third part must follow an ASCII byte that is no letter");
    for (const Tokenizer::Order order : {Tokenizer::Order::Keep, Tokenizer::Order::Drop}) {
        Tokenizer joined(order);
        joined.feed_utf8(text.constData(), a);
        QVERIFY(joined.can_continue_apart());
        Tokenizer second = joined.continuation();
        second.feed_utf8(text.constData() + a, b - a);
        Tokenizer third(order);
        third.feed_utf8(text.constData() + b, text.size() - b);
        joined.append(std::move(second));
        joined.append(std::move(third));
        // Joined, it goes on as one: more text after the parts.
        joined.feed_utf8("t tail", 6);
        const TokenList expected = plain(text + "t tail", order);
        COMPARE_TOKENS(joined.finish(), expected);
    }
}

namespace {

// The text of several megabytes: prose-like words sharing prefixes, long
// words, contractions, some non-ASCII, and a `middle` placed where a
// document is cut in two.
QByteArray generated_text(qint64 size, const QByteArray &middle, quint32 seed = 7)
{
    static const char *const stems[] = {"inter",      "internation",  "nation", "national", "re",
                                        "read",       "reader",       "t",      "don",      "can",
                                        "wo",         "the",          "a",      "un",       "under",
                                        "understand", "international"};
    static const char *const ends[] = {"", "s", "ed", "ing", "ally", "isation", "er"};
    static const char *const gaps[] = {" ",
                                       " ",
                                       " ",
                                       "'",
                                       ", ",
                                       ".\n",
                                       " \xE2\x80\x94 ",
                                       " caf\xC3\xA9 ",
                                       "\n\n",
                                       " \xE4\xB8\xAD "};
    QByteArray text;
    text.reserve(static_cast<int>(size + middle.size() + 64));
    quint32 state = seed;
    bool placed = middle.isEmpty();
    const auto next = [&state](quint32 n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    while (text.size() < size) {
        if (!placed && text.size() >= size / 2 - middle.size() / 2) {
            text += middle;
            placed = true;
            continue;
        }
        QByteArray word = stems[next(17)];
        word += ends[next(7)];
        if (next(9) == 0)
            word[0] = static_cast<char>(word[0] & ~0x20); // capitalised
        text += word;
        text += gaps[next(10)];
    }
    return text;
}

// Words of 1 to 20 letters from a three-letter alphabet in either case:
// hundreds of thousands of distinct words, thousands of them alike in their
// first eight letters, so that both parts' tables grow far and the join
// meets most words in both.
QByteArray many_words_text(qint64 size, quint32 seed)
{
    QByteArray text;
    text.reserve(static_cast<int>(size + 32));
    quint32 state = seed;
    const auto next = [&state](quint32 n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    while (text.size() < size) {
        const quint32 length = 1 + next(20);
        for (quint32 k = 0; k < length; ++k) {
            const char c = "abc"[next(3)];
            text += next(4) == 0 ? static_cast<char>(c & ~0x20) : c;
        }
        text += next(10) == 0 ? ", " : " ";
    }
    return text;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

void TestTokenParts::documents_match_one_tokenizer_data()
{
    // Documents counted one after another: each is fed by
    // feed_utf8_text_document (one pass, two parts at once from two slices
    // on), the same bytes joined go to one tokenizer.
    QTest::addColumn<QList<QByteArray>>("documents");
    const qint64 big = 3 * Tokenizer::kSliceBytes; // two parts
    QTest::addRow("cut near don't")
        << QList<QByteArray>{generated_text(big, QByteArray("don't ").repeated(2000))};
    QTest::addRow("cut inside a long run of letters")
        << QList<QByteArray>{generated_text(big, QByteArray(10000, 'x') + " t")};
    QTest::addRow("cut at a long run of spaces")
        << QList<QByteArray>{generated_text(big, QByteArray(10000, ' '))};
    QTest::addRow("cut at non-ASCII text") << QList<QByteArray>{generated_text(
        big, QByteArray("\xE4\xB8\xAD\xE6\x96\x87\xC4\xB0\xE2\x84\xAA").repeated(1500) + "x")};
    QTest::addRow("no cut near the middle: one part")
        << QList<QByteArray>{generated_text(big, QByteArray("\xE4\xB8\xAD").repeated(20000))};
    QTest::addRow("tilde and brace at the middle")
        << QList<QByteArray>{generated_text(big, QByteArray("~{~ {~~{").repeated(600))};
    // A NUL is a byte that is no letter, in either part and at the cut.
    QTest::addRow("NULs at the middle")
        << QList<QByteArray>{generated_text(big, QByteArray("a\0b \0\0c\0", 8).repeated(700))};
    QTest::addRow("NULs here and there")
        << QList<QByteArray>{generated_text(big, "").replace("don", QByteArray("d\0n", 3))};
    QTest::addRow("no letters") << QList<QByteArray>{
        QByteArray("12, 34; \xE4\xB8\xAD.\n").repeated(300000)};
    QTest::addRow("many distinct words, long ones alike")
        << QList<QByteArray>{many_words_text(3 * Tokenizer::kSliceBytes, 3)};
    QTest::addRow("as large as a count starts two parts at")
        << QList<QByteArray>{generated_text(kTwoPartDocumentBytes, "don't ", 9)};
    QTest::addRow("byte-order mark, one pass")
        << QList<QByteArray>{"\xEF\xBB\xBFthe" + generated_text(1'500'000, "", 3)};
    // The text read_document gives drops the first mark and one after it;
    // any other is a character, at the edge of a piece or a part too.
    QByteArray marks = generated_text(big, "", 6);
    for (const int at : {int(big / 2), 3 * 65536, 65536})
        marks.insert(at, "\xEF\xBB\xBF");
    QTest::addRow("byte-order marks twice at the start and inside")
        << QList<QByteArray>{"\xEF\xBB\xBF\xEF\xBB\xBF" + marks, "\xEF\xBB\xBFone"};
    QTest::addRow("several documents join as one text")
        << QList<QByteArray>{generated_text(big, "", 1) + "ca",
                             "t's " + generated_text(100000, "", 2) + "don",
                             "'t " + generated_text(1'200'000, "", 5) + "wo",
                             bytes_of("'t short one, wo"),
                             "n't" + generated_text(big, "", 4) + "t",
                             generated_text(big, "") + "\xE2\x84\xAA"};
}

void TestTokenParts::documents_match_one_tokenizer()
{
    QFETCH(QList<QByteArray>, documents);
    QTemporaryDir dir;
    QByteArray all;
    QStringList paths;
    for (int i = 0; i < documents.size(); ++i) {
        paths.append(write(dir, QStringLiteral("doc%1.txt").arg(i), documents.at(i)));
        QVERIFY(!paths.last().isEmpty());
        all +=
            documents.at(i).startsWith("\xEF\xBB\xBF") ? documents.at(i).mid(3) : documents.at(i);
    }
    // The text, when it is wanted, is the documents' texts as read_document
    // gives them, joined.
    QString whole_texts;
    for (const QString &path : paths)
        whole_texts += read_document(path).text;
    for (const Tokenizer::Order order : {Tokenizer::Order::Drop, Tokenizer::Order::Keep}) {
        // In one part, as a count reads these, and in two; with the text or
        // without it.
        for (const qint64 two_parts_from : {kTwoPartDocumentBytes, kTwoPartsFrom}) {
            for (const bool with_text : {false, true}) {
                Tokenizer tokenizer(order);
                QString text;
                for (const QString &path : paths) {
                    QString failure;
                    QCOMPARE(
                        int(feed_utf8_text_document(path, tokenizer, StopFn(), &failure,
                                                    two_parts_from, with_text ? &text : nullptr)),
                        int(FeedResult::Fed));
                    QVERIFY(failure.isEmpty());
                }
                const TokenList expected = plain(all, order);
                COMPARE_TOKENS(tokenizer.finish(), expected);
                if (with_text) {
                    QCOMPARE(text.size(), whole_texts.size());
                    QVERIFY(text == whole_texts);
                }
            }
        }
    }
}

// Bytes that are not UTF-8 far after the middle of a large document, found
// by the second part: the document is not taken, and the tokens already
// there are as they were, a run in progress included.
void TestTokenParts::not_utf8_late_leaves_the_tokenizer_alone()
{
    QTemporaryDir dir;
    QByteArray bad = generated_text(3 * Tokenizer::kSliceBytes, "");
    bad.insert(bad.size() - 1000, "caf\xE9"); // Latin-1
    const QString path = write(dir, QStringLiteral("latin.txt"), bad);
    Tokenizer tokenizer(Tokenizer::Order::Keep);
    tokenizer.feed_utf8("one two thr", 11);
    QCOMPARE(int(feed_utf8_text_document(path, tokenizer, StopFn(), nullptr, kTwoPartsFrom)),
             int(FeedResult::NotTaken));
    tokenizer.feed_utf8("ee t", 4);
    COMPARE_TOKENS(tokenizer.finish(), plain("one two three t", Tokenizer::Order::Keep));
}

void TestTokenParts::utf16_is_left_to_read_file_data()
{
    QTest::addColumn<bool>("big_endian");
    QTest::addRow("UTF-16LE") << false;
    // Its NUL at the middle (an even offset) is where the document is cut:
    // the second part starts at an odd offset.
    QTest::addRow("UTF-16BE") << true;
}

// UTF-16 of ASCII characters is valid UTF-8 with a NUL in every other byte:
// its NULs, counted by their side across both parts, leave it to read_file.
void TestTokenParts::utf16_is_left_to_read_file()
{
    QFETCH(bool, big_endian);
    QByteArray ascii;
    for (const char c : generated_text(3 * Tokenizer::kSliceBytes / 2, "")) {
        if (!(c & 0x80))
            ascii += c;
    }
    ascii.chop(ascii.size() % 2); // size a multiple of four once wide
    QByteArray wide(2 * ascii.size(), '\0');
    for (int i = 0; i < ascii.size(); ++i)
        wide[2 * i + (big_endian ? 1 : 0)] = ascii.at(i);
    QVERIFY(wide.size() > 2 * Tokenizer::kSliceBytes);
    QTemporaryDir dir;
    const QString path = write(dir, QStringLiteral("wide.txt"), wide);
    QVERIFY(!path.isEmpty());
    for (const qint64 two_parts_from : {kTwoPartDocumentBytes, kTwoPartsFrom}) {
        Tokenizer tokenizer(Tokenizer::Order::Keep);
        tokenizer.feed_utf8("one tw", 6);
        QCOMPARE(int(feed_utf8_text_document(path, tokenizer, StopFn(), nullptr, two_parts_from)),
                 int(FeedResult::NotTaken));
        tokenizer.feed_utf8("o", 1);
        COMPARE_TOKENS(tokenizer.finish(), plain("one two", Tokenizer::Order::Keep));
    }
    COMPARE_TOKENS(tokenize(read_file(path), Tokenizer::Order::Keep),
                   plain(ascii, Tokenizer::Order::Keep));
}

// Several megabytes in both orders against one tokenizer fed in odd slices.
void TestTokenParts::real_size_keeps_order_and_every_field()
{
    QTemporaryDir dir;
    const QByteArray text = generated_text(7'000'000, "", 11);
    const QString path = write(dir, QStringLiteral("big.txt"), text);
    for (const Tokenizer::Order order : {Tokenizer::Order::Keep, Tokenizer::Order::Drop}) {
        Tokenizer sliced(order);
        for (int at = 0; at < text.size(); at += 4099)
            sliced.feed_utf8(text.constData() + at, std::min(4099, text.size() - at));
        const TokenList expected = sliced.finish();
        QVERIFY(expected.total > 500'000);
        QVERIFY(expected.words.size() > 50);
        // As a count reads it, in one part and in two parts.
        for (const qint64 two_parts_from :
             {kTwoPartDocumentBytes, std::numeric_limits<qint64>::max(), kTwoPartsFrom}) {
            Tokenizer tokenizer(order);
            QCOMPARE(
                int(feed_utf8_text_document(path, tokenizer, StopFn(), nullptr, two_parts_from)),
                int(FeedResult::Fed));
            COMPARE_TOKENS(tokenizer.finish(), expected);
        }
    }
}

void TestTokenParts::stop_is_asked_in_both_parts_data()
{
    QTest::addColumn<bool>("mainSaysStop"); // else the other thread's asking says stop
    QTest::addRow("asked by the first part") << true;
    QTest::addRow("asked by the second part") << false;
}

// A stop asked in either part ends the feed with nothing handed over, and
// each part asks on its own thread.
void TestTokenParts::stop_is_asked_in_both_parts()
{
    QFETCH(bool, mainSaysStop);
    QTemporaryDir dir;
    const QString path =
        write(dir, QStringLiteral("big.txt"), generated_text(4 * Tokenizer::kSliceBytes, ""));
    const std::thread::id main = std::this_thread::get_id();
    QMutex mutex;
    QSet<QString> askers;
    const StopFn stop = [&] {
        const bool on_main = std::this_thread::get_id() == main;
        QMutexLocker lock(&mutex);
        askers.insert(on_main ? QStringLiteral("main") : QStringLiteral("other"));
        return on_main == mainSaysStop;
    };
    Tokenizer tokenizer;
    QCOMPARE(int(feed_utf8_text_document(path, tokenizer, stop, nullptr, kTwoPartsFrom)),
             int(FeedResult::Fed));
    QVERIFY(askers.contains(mainSaysStop ? QStringLiteral("main") : QStringLiteral("other")));
    QCOMPARE(tokenizer.finish().total, qint64(0));
}

QTEST_GUILESS_MAIN(TestTokenParts)
#include "tst_token_parts.moc"
