// Word tokens, the word-list files and stop-word removal.

#include "formats/text_decoding.h"
#include "stats/document_reader.h"
#include "stats/tokens.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"
#include "text_read_fault.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>
#include <cstring>
#include <memory>

class TestWordLists : public QObject
{
    Q_OBJECT

private slots:
    void tokens_from_utf8_bytes_data();
    void tokens_from_utf8_bytes();
    void tokens_from_utf8_bytes_real_size();
    void charset_rule_data();
    void charset_rule();
    void feed_utf8_takes_any_bytes();
    void file_changed_between_passes_data();
    void file_changed_between_passes();
    void file_changed_while_tokens_are_read_data();
    void file_changed_while_tokens_are_read();
    void read_failure_fails_the_feed_data();
    void read_failure_fails_the_feed();
    void tokens_data();
    void tokens();
    void split_data();
    void split();
    void read_in_system_code_page();
    void undecodable_file_keeps_readable_entries();
    void missing_file_is_empty();
    void ensure_stopword_file_keeps_user_text();
    void remove_stopwords_data();
    void remove_stopwords();
};

void TestWordLists::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("case folding") << QStringLiteral("The the THE")
                                  << QStringList{"the", "the", "the"};
    QTest::addRow("apostrophe") << QStringLiteral("don't") << QStringList{"don", "t"};
    QTest::addRow("digits and hyphens")
        << QStringLiteral("x2y well-known 42") << QStringList{"x", "y", "well", "known"};
    QTest::addRow("accented letters split")
        << QStringLiteral("naïve Café") << QStringList{"na", "ve", "caf"};
    QTest::addRow("chinese separates") << QStringLiteral("中文word中文") << QStringList{"word"};
    // Full case mapping: U+0130 lower-cases to "i" + U+0307, the Kelvin sign to "k".
    QTest::addRow("dotted capital I") << QStringLiteral("\u0130T") << QStringList{"i", "t"};
    QTest::addRow("kelvin sign") << QStringLiteral("\u212Aey") << QStringList{"key"};
    QTest::addRow("full-width letters are not a-z")
        << QStringLiteral("\uFF21b") << QStringList{"b"};
    QTest::addRow("no words") << QStringLiteral("12 -- ！") << QStringList{};
    QTest::addRow("word at both ends") << QStringLiteral("a.b") << QStringList{"a", "b"};
    QTest::addRow("surrogate pairs and lone surrogates")
        << QStringLiteral("a😀b") + QChar(0xD800) + QStringLiteral("c") + QChar(0xDC00) +
               QStringLiteral("d") + QChar(0xD83D)
        << QStringList{"a", "b", "c", "d"};
}

// Fed in slices down to one character or one byte, the tokenizer joins what
// was cut and gives the same tokens.
void TestWordLists::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(word_tokens(text), expected);

    Tokenizer by_char(Tokenizer::Order::Keep);
    for (const QChar &c : text)
        by_char.feed(&c, 1);
    QCOMPARE(by_char.finish().to_list(), expected);

    // Lone surrogates have no UTF-8 form (they become "?", no letter either).
    const QByteArray utf8 = text.toUtf8();
    Tokenizer by_byte(Tokenizer::Order::Keep);
    for (const char &b : utf8)
        by_byte.feed_utf8(&b, 1);
    QCOMPARE(by_byte.finish().to_list(), expected);
    Tokenizer whole(Tokenizer::Order::Keep);
    whole.feed_utf8(utf8.constData(), utf8.size());
    QCOMPARE(whole.finish().to_list(), expected);
}

void TestWordLists::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("default stop words")
        << word_lists::default_stopword_text()
        << QStringList{"add", "stop", "words", "like", "the", "a", "and", "so", "on"};
    QTest::addRow("comma then space gives an empty entry")
        << QStringLiteral("apple, pear") << QStringList{"apple", "", "pear"};
    QTest::addRow("full-width comma is no separator")
        << QStringLiteral("apple，pear") << QStringList{"apple，pear"};
    QTest::addRow("ideographic space and no-break space")
        << QStringLiteral("a\u3000b\u00A0c") << QStringList{"a", "b", "c"};
    QTest::addRow("tab and line feed")
        << QStringLiteral("a\tb\nc\n") << QStringList{"a", "b", "c", ""};
    QTest::addRow("entries kept as typed")
        << QStringLiteral("The,THE") << QStringList{"The", "THE"};
}

void TestWordLists::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(word_lists::split_word_list(text), expected);
}

void TestWordLists::read_in_system_code_page()
{
    GbkLocale gbk;
    StatsWorkspace ws;
    // GBK bytes of "苹果,apple" and CR LF line ends, as Windows writes them.
    const QByteArray gbk_bytes = QByteArray("\xC6\xBB\xB9\xFB,apple\r\npear\r\n");
    QVERIFY(ws.write_file(word_lists::stopword_file(), gbk_bytes));
    const QStringList entries = get_stopwords();
    // CR LF is one line end: no empty entry between the lines.
    QCOMPARE(entries, (QStringList{"苹果", "apple", "pear", ""}));
}

void TestWordLists::undecodable_file_keeps_readable_entries()
{
    GbkLocale gbk;
    StatsWorkspace ws;
    // 0xFF is no GBK byte, 0x81 starts a pair that a space cannot end.
    QVERIFY(ws.write_file(word_lists::my_dagang_file(), QByteArray("apple \xFF \x81 pear")));
    const QStringList entries = get_my_dagang_words();
    QVERIFY(entries.contains(QStringLiteral("apple")));
    QVERIFY(entries.contains(QStringLiteral("pear")));
}

void TestWordLists::missing_file_is_empty()
{
    StatsWorkspace ws;
    QCOMPARE(get_my_dagang_words(), QStringList());
    QVERIFY(!QFile::exists(word_lists::my_dagang_file())); // reading creates nothing
}

void TestWordLists::ensure_stopword_file_keeps_user_text()
{
    StatsWorkspace ws;
    QVERIFY(word_lists::ensure_stopword_file());
    QCOMPARE(StatsWorkspace::read_bytes(word_lists::stopword_file()),
             QByteArray("add stop words like the a and so on"));
    QVERIFY(ws.write_file(word_lists::stopword_file(), "mine"));
    QVERIFY(word_lists::ensure_stopword_file());
    QCOMPARE(StatsWorkspace::read_bytes(word_lists::stopword_file()), QByteArray("mine"));
}

void TestWordLists::remove_stopwords_data()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("stopwords");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("logged");
    QTest::addRow("lower-case entry matches")
        << QStringList{"the", "cat", "the"} << QStringList{"the"} << QStringList{"cat"}
        << QStringLiteral("['the']");
    QTest::addRow("capitalised entry never matches")
        << QStringList{"the", "cat"} << QStringList{"The", "CAT"} << QStringList{"the", "cat"}
        << QStringLiteral("['The', 'CAT']");
    QTest::addRow("one-letter words always go") << QStringList{"a", "t", "on", "i"} << QStringList{}
                                                << QStringList{"on"} << QStringLiteral("[]");
    QTest::addRow("empty entries match nothing, order kept")
        << QStringList{"dog", "ox", "dog"} << QStringList{"", "ox", ""} << QStringList{"dog", "dog"}
        << QStringLiteral("['', 'ox', '']");
}

void TestWordLists::remove_stopwords()
{
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, stopwords);
    QFETCH(QStringList, expected);
    QFETCH(QString, logged);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(logged));
    QCOMPARE(removeStopwords(tokens, stopwords), expected);
}

namespace {

// The tokens of documents as a count without a text pane cuts them: from the
// bytes where it can, through read_file where it cannot. `fast` tells which
// documents went the byte way.
QStringList tokens_via_bytes(const QStringList &paths, QVector<bool> *fast = nullptr)
{
    Tokenizer tokenizer(Tokenizer::Order::Keep);
    for (const QString &path : paths) {
        const bool took = feed_utf8_text_document(path, tokenizer) == FeedResult::Fed;
        if (!took)
            tokenizer.feed(read_file(path));
        if (fast)
            fast->append(took);
    }
    return tokenizer.finish().to_list();
}

// The tokens of the same documents joined as text, as the window cuts them.
QStringList tokens_via_text(const QStringList &paths)
{
    QString joined;
    for (const QString &path : paths)
        joined += read_file(path);
    return word_tokens(joined);
}

} // namespace

void TestWordLists::tokens_from_utf8_bytes_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second"); // a second document, or none when empty
    QTest::addColumn<int>("fast"); // 1: the bytes are read as UTF-8 directly, 0: not, -1: either
    QTest::addRow("ASCII") << QByteArray("The CAT's don't x2y") << QByteArray() << 1;
    QTest::addRow("dotted capital I, U+0130")
        << QByteArray("\xC4\xB0STANBUL \xC4\xB0i x\xC4\xB0y") << QByteArray() << 1;
    QTest::addRow("Kelvin sign, U+212A") << QByteArray("\xE2\x84\xAA"
                                                       "ey \xE2\x84\xAA")
                                         << QByteArray() << 1;
    QTest::addRow("other letters that are not a-z")
        << QByteArray("na\xC3\xAFve Caf\xC3\xA9 \xEF\xBC\xA1"
                      "b \xC5\xBF"
                      "ong \xEF\xAC\x80"
                      "x")
        << QByteArray() << 1;
    QTest::addRow("four-byte characters and Chinese")
        << QStringLiteral("这是中文的句子，里面有英文words和表情😀too。").repeated(20).toUtf8()
        << QByteArray() << 1;
    // Valid UTF-8 is UTF-8 however short, whatever the detector would call it.
    QTest::addRow("valid UTF-8, too short for the detector to call UTF-8")
        << QByteArray("word\xF0\x9F\x98\x80word \xE4\xB8\xAD\xE6\x96\x87text") << QByteArray() << 1;
    QTest::addRow("byte-order mark") << QByteArray("\xEF\xBB\xBFhello world") << QByteArray() << 1;
    QTest::addRow("two documents join, the second with a byte-order mark")
        << QByteArray("the end") << QByteArray("\xEF\xBB\xBFstart here") << 1;
    QTest::addRow("noncharacters") << QByteArray("a\xEF\xBF\xBE"
                                                 "b\xEF\xB7\x90"
                                                 "c")
                                   << QByteArray() << 1;
    QTest::addRow("invalid: a lone 0xFF") << QByteArray("ab\xFF"
                                                        "cd")
                                          << QByteArray() << 0;
    QTest::addRow("invalid: overlong slash") << QByteArray("a\xC0\xAF"
                                                           "b")
                                             << QByteArray() << 0;
    QTest::addRow("invalid: surrogate") << QByteArray("a\xED\xA0\x80"
                                                      "b")
                                        << QByteArray() << 0;
    QTest::addRow("invalid: past U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                          "b")
                                            << QByteArray() << 0;
    QTest::addRow("invalid: cut off at the end") << QByteArray("abc \xE4\xB8") << QByteArray() << 0;
    QTest::addRow("GBK, then UTF-8")
        << QByteArray("\xD6\xD0\xCE\xC4 word \xD6\xD0\xCE\xC4 more\xD6\xD0")
        << QByteArray("tail \xC4\xB0") << 0;
    // ASCII bytes are ASCII text, escapes of the 7-bit encodings included.
    QTest::addRow("ISO-2022-JP escapes")
        << QByteArray("\x1B$B$3$s$K$A$O\x1B(B hello world, \x1B$B$3$s$K$A$O\x1B(B again")
               .repeated(5)
        << QByteArray() << 1;
    QTest::addRow("HZ")
        << QByteArray("~{<:Ky2;S{#,NpJ)l6HK!#~} hello world ~{<:Ky2;S{~}").repeated(5)
        << QByteArray() << 1;
    // A NUL is a character that is no letter; NULs in the pattern of UTF-16
    // are UTF-16.
    QTest::addRow("one NUL") << QByteArray("apple banana\0 cherry", 20) << QByteArray() << 1;
    QTest::addRow("NULs in both documents")
        << QByteArray("caf\xC3\xA9\0na\0", 10) << QByteArray("\0ive\0\0 t\0", 9) << 1;
    QByteArray utf16;
    for (const char c : QByteArray("plain English words here. ").repeated(10))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::addRow("UTF-16LE without a byte-order mark") << utf16 << QByteArray() << 0;
    QTest::addRow("UTF-16BE without a byte-order mark")
        << QByteArray(1, '\0') + utf16.left(utf16.size() - 1) << QByteArray() << 0;
    QTest::addRow("Latin-1") << QByteArray("caf\xE9 na\xEFve \xC9t\xE9") << QByteArray() << 0;
}

// Whatever the bytes, a count without a text pane gets the tokens the
// window's count gets from read_file's text, at every piece size.
void TestWordLists::tokens_from_utf8_bytes()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, fast);
    QTemporaryDir dir;
    QStringList paths{dir.filePath(QStringLiteral("one.txt"))};
    QVERIFY(StatsWorkspace::write_file(paths.first(), first));
    if (!second.isEmpty()) {
        paths.append(dir.filePath(QStringLiteral("two.txt")));
        QVERIFY(StatsWorkspace::write_file(paths.last(), second));
    }
    const QStringList expected = tokens_via_text(paths);
    QVERIFY(!expected.isEmpty() || fast != 1);
    QVector<bool> took;
    QCOMPARE(tokens_via_bytes(paths, &took), expected);
    if (fast >= 0)
        QCOMPARE(took.first(), fast == 1);
}

namespace {

// `text` in `charset`, written by iconv.
QByteArray iconv_bytes(const QString &text, const char *charset)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                          QStringLiteral("-t"), QString::fromLatin1(charset)});
    if (!iconv.waitForStarted())
        return QByteArray();
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished() || iconv.exitStatus() != QProcess::NormalExit ||
        iconv.exitCode() != 0)
        return QByteArray();
    return iconv.readAllStandardOutput();
}

// `unit` repeated to at least `bytes` bytes of UTF-8.
QString text_of_size(const QString &unit, int bytes)
{
    return unit.repeated(bytes / unit.toUtf8().size() + 1);
}

} // namespace

void TestWordLists::charset_rule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("settled"); // decide_charset's verdict; empty: the detector's
    QTest::addColumn<bool>("fast");          // the count feeds the bytes as UTF-8 directly
    QTest::addColumn<QString>("text");       // read_file's text

    const int kib64 = 64 * 1024;
    // Short English with one accented letter or curly apostrophe: the
    // detector (uchardet 0.0.7) calls these WINDOWS-1250, WINDOWS-1258,
    // IBM852 or ISO-8859-13, and read as such they came out as "cafĂ©" and
    // "itâ€™s".
    const struct
    {
        const char *name;
        QString text;
    } short_texts[] = {
        {"short, one accented letter", QStringLiteral("We met at the caf\u00E9 near the station.")},
        {"short, one curly apostrophe", QStringLiteral("And it\u2019s time to go home.")},
        {"short, curly quotes", QStringLiteral("\u201CYes,\u201D she said.")},
        {"one word", QStringLiteral("na\u00EFve")},
        {"short, a dash and a pound sign", QStringLiteral("Tea \u2014 \u00A32 a cup.\r\n")},
    };
    for (const auto &row : short_texts)
        QTest::addRow("%s", row.name)
            << row.text.toUtf8() << QByteArray("UTF-8") << true << row.text;
    const QString chinese = text_of_size(
        QStringLiteral("学生每天阅读英文文章，积累 vocabulary 和 grammar。\n"), 2 * kib64);
    QTest::addRow("over 64 KiB, Chinese")
        << chinese.toUtf8() << QByteArray("UTF-8") << true << chinese;
    const QString pound =
        text_of_size(QStringLiteral("The plain prose of a long English novel goes on. "), kib64) +
        QStringLiteral("It cost \u00A35.");
    QTest::addRow("over 64 KiB, one pound sign")
        << pound.toUtf8() << QByteArray("UTF-8") << true << pound;
    const QString folding =
        text_of_size(QStringLiteral("\u0130STANBUL and \u212Aelvin, x\u0130y \u212A. "), kib64);
    QTest::addRow("over 64 KiB, U+0130 and U+212A")
        << folding.toUtf8() << QByteArray("UTF-8") << true << folding;
    // No size limit on either side of 64 KiB, where the detector once
    // started to be skipped.
    const QByteArray at_limit =
        QByteArray("caf\xC3\xA9 ").repeated(kib64 / 6) + QByteArray("abcdef").left(kib64 % 6);
    QTest::addRow("exactly 64 KiB, valid UTF-8")
        << at_limit << QByteArray("UTF-8") << true << QString::fromUtf8(at_limit);
    QTest::addRow("64 KiB less one byte, valid UTF-8")
        << at_limit.left(kib64 - 1) << QByteArray("UTF-8") << true
        << QString::fromUtf8(at_limit.left(kib64 - 1));
    QTest::addRow("byte-order mark and one letter")
        << QByteArray("\xEF\xBB\xBF"
                      "caf\xC3\xA9")
        << QByteArray("UTF-8") << true << QStringLiteral("caf\u00E9");
    const QString gbk_text = text_of_size(
        QStringLiteral("我每天都学习英语单词 words，老师说读书 reading 很重要。"), 3000);
    QTest::addRow("short GBK") << iconv_bytes(gbk_text, "GBK") << QByteArray() << false << gbk_text;
    const QString long_gbk = text_of_size(gbk_text, 3 * kib64);
    QTest::addRow("over 64 KiB, GBK")
        << iconv_bytes(long_gbk, "GBK") << QByteArray() << false << long_gbk;
    const QString latin = text_of_size(
        QStringLiteral("Le caf\u00E9 na\u00EFf de la fa\u00E7ade co\u00FBte cher. "), 2 * kib64);
    QTest::addRow("over 64 KiB, Latin-1")
        << iconv_bytes(latin, "ISO-8859-1") << QByteArray() << false << latin;
    // ASCII stays ASCII: "~{" is not HZ, ESC not ISO-2022.
    const QByteArray hz("They wrote ~{ and ~} in the margins: ~{<:Ky2;S{~}.\n");
    QTest::addRow("ASCII with ~{ ~}")
        << hz << QByteArray("ASCII") << true << QString::fromLatin1(hz);
    const QByteArray iso2022 = iconv_bytes(
        text_of_size(QStringLiteral("こんにちは hello world. "), 2 * kib64), "ISO-2022-JP");
    QTest::addRow("over 64 KiB, ISO-2022-JP bytes")
        << iso2022 << QByteArray("ASCII") << true << QString::fromLatin1(iso2022);
    // A NUL among 8-bit text is a separator; NULs of UTF-16 are UTF-16.
    QTest::addRow("16 bytes with one NUL")
        << QByteArray("apple banana\0 ch", 16) << QByteArray("ASCII") << true
        << QString::fromLatin1("apple banana\0 ch", 16);
    QTest::addRow("one NUL beside an accented letter")
        << QByteArray("caf\xC3\xA9\0bar", 9) << QByteArray("UTF-8") << true
        << QString::fromUtf8("caf\xC3\xA9\0bar", 9);
    QTest::addRow("hello in UTF-16LE")
        << QByteArray("h\0e\0l\0l\0o\0", 10) << QByteArray("UTF-16LE") << false
        << QStringLiteral("hello");
    QTest::addRow("hello in UTF-16BE")
        << QByteArray("\0h\0e\0l\0l\0o", 10) << QByteArray("UTF-16BE") << false
        << QStringLiteral("hello");
}

// One rule decides the charset, and the window's reading and the count's
// byte reading follow it alike.
void TestWordLists::charset_rule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, settled);
    QFETCH(bool, fast);
    QFETCH(QString, text);
    QVERIFY(!bytes.isEmpty());
    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(bytes.constData(), bytes.size());
    // Settled by the bytes themselves, or the detector's to decide.
    QCOMPARE(scan.valid, !settled.isEmpty());
    if (!settled.isEmpty())
        QCOMPARE(text_decoding::decide_charset(scan, bytes), settled);
    QCOMPARE(text_decoding::reads_as_utf8(scan, bytes.size()), fast);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    QVERIFY(StatsWorkspace::write_file(path, bytes));
    QCOMPARE(read_file(path), text);
    const QStringList expected = tokens_via_text({path});
    QVERIFY(!expected.isEmpty());
    QVector<bool> took;
    QCOMPARE(tokens_via_bytes({path}, &took), expected);
    QCOMPARE(took.first(), fast);
}

// Whatever bytes reach it (a file may change between the check and the
// reading), feed_utf8 reads none outside them, and cuts them alike in
// pieces of any size.
void TestWordLists::feed_utf8_takes_any_bytes()
{
    QRandomGenerator random(15);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(random.bounded(1, 200), Qt::Uninitialized);
        for (char &b : bytes) {
            const int r = random.bounded(100);
            b = static_cast<char>(r < 30   ? 'a' + r % 26
                                  : r < 40 ? ' '
                                           : random.bounded(0x80, 0x100));
        }
        Tokenizer whole(Tokenizer::Order::Keep);
        whole.feed_utf8(bytes.constData(), bytes.size());
        Tokenizer sliced(Tokenizer::Order::Keep);
        for (int i = 0; i < bytes.size();) {
            const int n = std::min(random.bounded(1, 9), bytes.size() - i);
            // An exact-size copy, so that a read past the piece is caught.
            const std::unique_ptr<char[]> piece(new char[size_t(n)]);
            std::memcpy(piece.get(), bytes.constData() + i, size_t(n));
            sliced.feed_utf8(piece.get(), n);
            i += n;
        }
        const QStringList expected = whole.finish().to_list();
        QCOMPARE(sliced.finish().to_list(), expected);
    }
}

void TestWordLists::file_changed_between_passes_data()
{
    QTest::addColumn<QByteArray>("replacement"); // what the file holds once checked
    QTest::addColumn<bool>("fed"); // else Failed: the second reading is not the first's length
    QTest::addRow("emptied") << QByteArray() << false;
    QTest::addRow("cut inside a character")
        << QStringLiteral("中文 words ").repeated(100).toUtf8() + "\xE4\xB8" << false;
    QByteArray invalid;
    for (int i = 0; i < 3000; ++i)
        invalid += char(i * 37 % 256 == 0 ? 'x' : i * 37 % 256);
    QTest::addRow("wrong bytes throughout") << invalid + "word \xF4" << false;
    const QByteArray original = QStringLiteral("原文 original text ").repeated(20000).toUtf8();
    // Grown while checked: the check reads on to the new end.
    QTest::addRow("grown") << original + "appended words" << true;
    // Same length: nothing tells it from the checked file, and the bytes
    // that are not UTF-8 are cut as feed_utf8 cuts any bytes.
    QByteArray same = original;
    for (int i = 0; i < same.size(); i += 7)
        same[i] = char(i % 3 ? 'q' : 0xE9);
    QTest::addRow("same length, other bytes") << same << true;
}

// The count checks a document, then reads it again to cut it into tokens.
// A document that another program rewrites in between never crashes it; one
// that is not as long as it was checked fails the feed, since its tokens
// are of a text that was cut short, or whose end was never checked.
void TestWordLists::file_changed_between_passes()
{
    QFETCH(QByteArray, replacement);
    QFETCH(bool, fed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QByteArray original = QStringLiteral("原文 original text ").repeated(20000).toUtf8();
    QVERIFY(original.size() < Tokenizer::kSliceBytes); // checked in one slice
    QVERIFY(StatsWorkspace::write_file(path, original));
    bool rewritten = false;
    // The stop request is asked after each slice of the check.
    const StopFn rewrite = [&] {
        if (!rewritten)
            rewritten = StatsWorkspace::write_file(path, replacement);
        return false;
    };
    Tokenizer tokenizer(Tokenizer::Order::Keep);
    QString failure;
    const FeedResult result = feed_utf8_text_document(path, tokenizer, rewrite, &failure);
    QVERIFY(rewritten);
    if (!fed) {
        QCOMPARE(int(result), int(FeedResult::Failed));
        QVERIFY2(failure.contains(QStringLiteral("doc.txt")) &&
                     failure.contains(QStringLiteral("被改动")),
                 qPrintable(failure));
        return;
    }
    QCOMPARE(int(result), int(FeedResult::Fed));
    Tokenizer reference(Tokenizer::Order::Keep);
    reference.feed_utf8(replacement.constData(), replacement.size());
    QCOMPARE(tokenizer.finish().to_list(), reference.finish().to_list());
}

namespace {

// About 2.5 slices of valid UTF-8 prose with non-ASCII letters: taken as
// UTF-8 without the detector, read in three slices each time.
QByteArray three_slice_document()
{
    const QByteArray line = "The naïve café owner said: “résumé” — 中文 words again.\n";
    QByteArray text;
    while (text.size() < Tokenizer::kSliceBytes * 5 / 2)
        text += line;
    return text;
}

} // namespace

void TestWordLists::file_changed_while_tokens_are_read_data()
{
    QTest::addColumn<qint64>("offset"); // of the token read before which the file changes
    QTest::addColumn<qint64>("newSize");
    const qint64 slice = Tokenizer::kSliceBytes;
    const qint64 size = three_slice_document().size();
    QTest::addRow("cut to zero after the first slice") << slice << qint64(0);
    QTest::addRow("cut inside the last slice") << 2 * slice << 2 * slice + 10;
    QTest::addRow("cut at a slice's end") << 2 * slice << 2 * slice;
    QTest::addRow("grown before the end is probed") << size << size + 5000;
    QTest::addRow("grown in the middle") << slice << size + 1;
}

// Changes in the middle of the second reading: some tokens are already fed
// when the change shows, so only Failed keeps a partial text from passing
// for the whole document.
void TestWordLists::file_changed_while_tokens_are_read()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, newSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    const QByteArray text = three_slice_document();
    QVERIFY(StatsWorkspace::write_file(path, text));
    TextReadFault change(QStringLiteral("book.txt"), TextReading::Tokens, offset, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.resize(newSize))
            return QStringLiteral("could not change the fixture");
        return QString();
    });
    Tokenizer tokenizer;
    QString failure;
    QCOMPARE(int(feed_utf8_text_document(path, tokenizer, StopFn(), &failure)),
             int(FeedResult::Failed));
    QCOMPARE(change.hits(), 1);
    QCOMPARE(QFileInfo(path).size(), newSize);
    QVERIFY2(failure.contains(QStringLiteral("book.txt")) &&
                 failure.contains(QStringLiteral("被改动")),
             qPrintable(failure));
}

void TestWordLists::read_failure_fails_the_feed_data()
{
    QTest::addColumn<bool>("large");  // three slices, else a short file for the detector
    QTest::addColumn<int>("reading"); // the TextReading that fails
    QTest::addColumn<qint64>("offset");
    const qint64 slice = Tokenizer::kSliceBytes;
    const qint64 size = three_slice_document().size();
    QTest::addRow("first slice checked") << true << int(TextReading::Check) << qint64(0);
    QTest::addRow("last slice checked") << true << int(TextReading::Check) << 2 * slice;
    QTest::addRow("first slice cut") << true << int(TextReading::Tokens) << qint64(0);
    QTest::addRow("last slice cut") << true << int(TextReading::Tokens) << 2 * slice;
    QTest::addRow("end probed") << true << int(TextReading::Tokens) << size;
    QTest::addRow("short file checked") << false << int(TextReading::Check) << qint64(0);
    QTest::addRow("short file read whole") << false << int(TextReading::Tokens) << qint64(0);
}

// A read that fails in either pass fails the feed with the reason, never a
// count of what was read before it.
void TestWordLists::read_failure_fails_the_feed()
{
    QFETCH(bool, large);
    QFETCH(int, reading);
    QFETCH(qint64, offset);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    const QByteArray text =
        large ? three_slice_document() : QByteArray("plain words, short file\n");
    QVERIFY(StatsWorkspace::write_file(path, text));
    {
        // Without the fault the document is fed from its bytes.
        Tokenizer tokenizer;
        QCOMPARE(int(feed_utf8_text_document(path, tokenizer)), int(FeedResult::Fed));
        QVERIFY(tokenizer.finish().total > 0);
    }
    TextReadFault fault(QStringLiteral("book.txt"), TextReading(reading), offset,
                        QStringLiteral("设备 I/O 错误"));
    Tokenizer tokenizer;
    QString failure;
    QCOMPARE(int(feed_utf8_text_document(path, tokenizer, StopFn(), &failure)),
             int(FeedResult::Failed));
    QCOMPARE(fault.hits(), 1);
    QVERIFY2(failure.contains(QStringLiteral("book.txt")) &&
                 failure.contains(QStringLiteral("设备 I/O 错误")),
             qPrintable(failure));
}

void TestWordLists::tokens_from_utf8_bytes_real_size()
{
    // About 3 MB of prose-like UTF-8 with every kind of character above.
    const QByteArray pieces[] = {"The quick brown fox, ",
                                 "\xC4\xB0stanbul ",
                                 "\xE2\x84\xAA"
                                 "elvin ",
                                 "caf\xC3\xA9 ",
                                 "\xE4\xB8\xAD\xE6\x96\x87",
                                 "emoji\xF0\x9F\x98\x80s ",
                                 "don't ",
                                 "\n\n",
                                 "WORDS-like ",
                                 "\xEF\xBC\xA1Z "};
    QByteArray text;
    quint32 state = 15;
    while (text.size() < 3'000'000) {
        state = state * 1664525u + 1013904223u;
        text += pieces[(state >> 24) % (sizeof pieces / sizeof *pieces)];
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    QVERIFY(StatsWorkspace::write_file(path, text));
    const QStringList expected = tokens_via_text({path});
    QVERIFY(expected.size() > 300'000);
    QVector<bool> took;
    QCOMPARE(tokens_via_bytes({path}, &took), expected);
    QVERIFY(took.first());
}

QTEST_GUILESS_MAIN(TestWordLists)
#include "tst_word_lists.moc"
