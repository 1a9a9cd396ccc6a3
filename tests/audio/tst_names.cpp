// Names built from outside text (a chosen path, a word of the word column)
// and the number fields' parsing.

#include "audio/audio_fields.h"
#include "audio/pronunciation_names.h"
#include "audio/user_agent_list.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Checks the helpers that turn outside text into file names, request addresses and numbers, mostly
// as tables of input and expected result. Qt Test pairs a slot with the slot of the same name
// ending in _data, which fills the table; the test slot then runs once per row and reads its
// columns with QFETCH. Two tests work without a table: one writes real files into a temporary
// folder, the other examines the user agent list. No members are shared, so the tests may run in
// any order.
class TestNames : public QObject
{
    Q_OBJECT

private slots:
    void workbook_path_test_data();
    void workbook_path_test();
    void file_names_data();
    void file_names();
    void file_names_stay_in_the_folder();
    void request_addresses_data();
    void request_addresses();
    void whole_numbers_data();
    void whole_numbers();
    void field_check_names_the_field_data();
    void field_check_names_the_field();
    void user_agent_list_has_its_duplicates();
};

void TestNames::workbook_path_test_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("xls") << "/home/u/words.xls" << true;
    QTest::addRow("xlsx") << "/home/u/words.xlsx" << true;
    // The file is a .txt, yet the "xls" in the folder name is enough: acceptance does not depend
    // on the extension alone.
    QTest::addRow("xls folder") << "C:/xls/list.txt" << true;
    // Matching is case-sensitive, and neither "lists" nor "WORDS.XLS" contains a lower-case "xls".
    QTest::addRow("upper case") << "C:/lists/WORDS.XLS" << false;
    QTest::addRow("cancelled") << "" << false;
    QTest::addRow("text") << "/home/u/words.txt" << false;
}

void TestNames::workbook_path_test()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(workbook_path_accepted(path), accepted);
}

void TestNames::file_names_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("name");
    QTest::addRow("plain") << 0 << "apple"
                           << "00000apple.mp3";
    QTest::addRow("space") << 12 << "ice cream"
                           << "00012ice cream.mp3";
    QTest::addRow("chinese") << 0 << "单词"
                             << "00000单词.mp3";
    QTest::addRow("empty") << 7 << ""
                           << "00007.mp3";
    QTest::addRow("five digits") << 99999 << "z"
                                 << "99999z.mp3";
    QTest::addRow("past five digits") << 123456 << "z"
                                      << "123456z.mp3";
    QTest::addRow("slash") << 3 << "a/b"
                           << "00003a_b.mp3";
    QTest::addRow("climbing") << 4 << "../../etc/x"
                              << "00004.._.._etc_x.mp3";
    QTest::addRow("dots only") << 5 << ".."
                               << "00005...mp3";
    QTest::addRow("windows") << 6 << "a\\b:c*d?e\"f<g>h|i"
                             << "00006a_b_c_d_e_f_g_h_i.mp3";
    QTest::addRow("control") << 8 << "tab\there\nnew"
                             << "00008tab_here_new.mp3";
    QTest::addRow("kept marks") << 9 << "o'clock, well-known (n.)"
                                << "00009o'clock, well-known (n.).mp3";
}

void TestNames::file_names()
{
    QFETCH(int, index);
    QFETCH(QString, word);
    QFETCH(QString, name);
    QCOMPARE(pronunciation_file_name(index, word), name);
}

// Written for real: every hostile word lands inside the folder, and the
// names sort in row order.
void TestNames::file_names_stay_in_the_folder()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("mp3")));
    const QString folder = root.filePath(QStringLiteral("mp3"));
    const QStringList words = {QStringLiteral("../up"), QStringLiteral("/abs"),
                               QStringLiteral("a\\b"),  QStringLiteral(".."),
                               QStringLiteral("c:d"),   QStringLiteral("zeta"),
                               QStringLiteral("alpha")};
    QStringList names;
    for (int i = 0; i < words.size(); ++i) {
        const QString name = pronunciation_file_name(i, words[i]);
        QFile f(QDir(folder).filePath(name));
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(name));
        names << name;
    }
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("mp3")});
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
}

void TestNames::request_addresses_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("url");
    QTest::addRow("space") << "http://127.0.0.1:8080"
                           << "ice cream"
                           << QByteArray(
                                  "http://127.0.0.1:8080/dictvoice?type=2&audio=ice%20cream");
    QTest::addRow("trailing slash") << "http://h/"
                                    << "go" << QByteArray("http://h/dictvoice?type=2&audio=go");
    QTest::addRow("query marks") << "http://h"
                                 << "a+b&c=d#e?"
                                 << QByteArray(
                                        "http://h/dictvoice?type=2&audio=a%2Bb%26c%3Dd%23e%3F");
    QTest::addRow("unreserved kept")
        << "http://h"
        << "A-z.0_9~" << QByteArray("http://h/dictvoice?type=2&audio=A-z.0_9~");
    QTest::addRow("utf-8") << "http://h"
                           << "单词 é"
                           << QByteArray(
                                  "http://h/dictvoice?type=2&audio=%E5%8D%95%E8%AF%8D%20%C3%A9");
    QTest::addRow("slash and percent")
        << "http://h"
        << "../50%" << QByteArray("http://h/dictvoice?type=2&audio=..%2F50%25");
}

void TestNames::request_addresses()
{
    QFETCH(QString, service);
    QFETCH(QString, word);
    QFETCH(QByteArray, url);
    QCOMPARE(voice_request_url(service, word), url);
}

void TestNames::whole_numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::addRow("plain") << "2" << true << 2;
    QTest::addRow("spaces and line end") << " 10 \n" << true << 10;
    QTest::addRow("plus") << "+3" << true << 3;
    QTest::addRow("minus") << "-1" << true << -1;
    QTest::addRow("zero") << "0" << true << 0;
    QTest::addRow("full-width") << "１２" << true << 12;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    QTest::addRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::addRow("empty") << "" << false << 0;
    QTest::addRow("blank") << "  " << false << 0;
    QTest::addRow("sign only") << "-" << false << 0;
    QTest::addRow("decimal") << "1.5" << false << 0;
    QTest::addRow("letters") << "abc" << false << 0;
    QTest::addRow("inner space") << "1 2" << false << 0;
    QTest::addRow("too large") << "2147483648" << false << 0;
    // Twenty nines exceed even 64 bits, so this row also catches a parser that reads a wider type
    // and checks only the int range afterwards.
    QTest::addRow("far too large") << "99999999999999999999" << false << 0;
}

void TestNames::whole_numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // No row expects 12345, so a parser that reports success without storing a value is caught.
    // After a refusal the stored value is not examined.
    int parsed = 12345;
    QCOMPARE(parse_whole_number(text, &parsed), ok);
    if (ok)
        QCOMPARE(parsed, value);
}

void TestNames::field_check_names_the_field_data()
{
    QTest::addColumn<QString>("dl");
    QTest::addColumn<QString>("pl");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("named");
    QTest::addRow("all good") << "2"
                              << "1"
                              << "1"
                              << "";
    QTest::addRow("no interval, no pause") << "0"
                                           << "0"
                                           << "1"
                                           << "";
    QTest::addRow("repeat 0") << "2"
                              << "1"
                              << "0"
                              << "单词重复次数须大于0";
    QTest::addRow("repeat negative") << "2"
                                     << "1"
                                     << "-3"
                                     << "单词重复次数";
    QTest::addRow("interval decimal") << "1.5"
                                      << "1"
                                      << "1"
                                      << "下载间隔时间";
    QTest::addRow("pause negative") << "2"
                                    << "-1"
                                    << "1"
                                    << "单词播放间隔";
    QTest::addRow("repeat empty") << "2"
                                  << "1"
                                  << ""
                                  << "单词重复次数";
    QTest::addRow("repeat letters") << "2"
                                    << "1"
                                    << "two"
                                    << "单词重复次数";
}

void TestNames::field_check_names_the_field()
{
    QFETCH(QString, dl);
    QFETCH(QString, pl);
    QFETCH(QString, repeat);
    QFETCH(QString, named);
    const QString message = check_audio_fields(dl, pl, repeat);
    if (named.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.contains(named), qPrintable(message));
}

void TestNames::user_agent_list_has_its_duplicates()
{
    // 35 positions, 19 texts: the repeated ones are drawn twice as often.
    QSet<QString> distinct;
    for (const char *text : user_agent_list)
        distinct.insert(QString::fromLatin1(text));
    QCOMPARE(distinct.size(), 19);
    // The number of distinct texts says nothing about their order, so two equal pairs and one
    // unequal pair of positions are pinned as well.
    QCOMPARE(QString::fromLatin1(user_agent_list[17]), QString::fromLatin1(user_agent_list[0]));
    QCOMPARE(QString::fromLatin1(user_agent_list[34]), QString::fromLatin1(user_agent_list[16]));
    QVERIFY(QString::fromLatin1(user_agent_list[29]) != QString::fromLatin1(user_agent_list[13]));
    // The draw is random, so the test can only ask that the result is one of the listed texts.
    QVERIFY(distinct.contains(random_user_agent()));
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
