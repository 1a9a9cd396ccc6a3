// Word tokens, the word-list files and stop-word removal.

#include "stats/tokens.h"
#include "stats/word_lists.h"
#include "stats_workspace.h"

#include <QTextCodec>
#include <QtTest>

class TestWordLists : public QObject
{
    Q_OBJECT

private slots:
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
}

void TestWordLists::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(word_tokens(text), expected);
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

QTEST_GUILESS_MAIN(TestWordLists)
#include "tst_word_lists.moc"
