// lexmora-cli deck as a user runs it: a separate process in a fresh working
// directory, its lines for the hand-worked deck, its options, its failures
// (no file left), and the sounds it fetches from a stand-in service on
// 127.0.0.1.

#include "audio_fixtures.h"
#include "cli_runner.h"
#include "deck_fixture.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

using cli_runner::Result;
using cli_runner::run_cli;

// The deck line names the package: the lines without that name, which the
// second it was written in decides.
QByteArray without_package_name(const QByteArray &out, QString *package)
{
    QByteArray lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("deck\t")) {
            QList<QByteArray> fields = line.split('\t');
            if (fields.size() > 1) {
                *package = QString::fromUtf8(fields.at(1));
                fields[1] = "PACKAGE";
            }
            lines += fields.join('\t') + '\n';
        } else if (!line.isEmpty()) {
            lines += line + '\n';
        }
    }
    return lines;
}

} // namespace

class TestCliDeck : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void options_as_documented();
    void failures_data();
    void failures();
    void fetched_sounds_data();
    void fetched_sounds();
};

void TestCliDeck::lines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray all = "note\t1\trun\t3\taudio\nnote\t2\tmouse\t3\t-\nnote\t3\tcat\t2\t-\n"
                           "note\t4\tb\t2\t-\nnote\t5\tdog\t1\t-\nnote\t6\tdo\t1\t-\n"
                           "note\t7\tzebra\t1\t-\n";
    QTest::addRow("document") << QStringList{"deck", "--known", "top:10", "text.txt"}
                              << all + "deck\tPACKAGE\t7\t1\n";
    QTest::addRow("two documents joined")
        << QStringList{"deck", "--known", "top:10", "text.txt", "more.txt"}
        << QByteArray("note\t1\trun\t3\taudio\nnote\t2\tmouse\t3\t-\nnote\t3\tcat\t2\t-\n"
                      "note\t4\tzebra\t2\t-\nnote\t5\tb\t2\t-\nnote\t6\tdog\t1\t-\n"
                      "note\t7\tdo\t1\t-\ndeck\tPACKAGE\t7\t1\n");
    QTest::addRow("standard input, at least 2, at most 3")
        << QStringList{"deck", "--stdin", "--known", "top:10", "--min-count", "2", "--limit", "3"}
        << QByteArray("note\t1\trun\t3\taudio\nnote\t2\tmouse\t3\t-\nnote\t3\tcat\t2\t-\n"
                      "deck\tPACKAGE\t3\t1\n");
    // The known-words list (Mice, ran, dogs: mouse, run, dog) with the top 10.
    QTest::addRow("known-words list")
        << QStringList{"deck", "--known", "top:10", "--known", "mine", "text.txt"}
        << QByteArray("note\t1\tcat\t2\t-\nnote\t2\tb\t2\t-\nnote\t3\tdo\t1\t-\n"
                      "note\t4\tzebra\t1\t-\ndeck\tPACKAGE\t4\t0\n");
    // "Mice" within a sentence is a name, never the lemma mouse.
    QTest::addRow("names known") << QStringList{"deck", "--known", "top:10", "names.txt"}
                                 << QByteArray("note\t1\tmouse\t2\t-\nnote\t2\tcat\t1\t-\n"
                                               "note\t3\tmet\t1\t-\nnote\t4\tthen\t1\t-\n"
                                               "note\t5\trun\t1\taudio\ndeck\tPACKAGE\t5\t1\n");
    QTest::addRow("names known, kept out")
        << QStringList{"deck", "--known", "top:10", "--names-known", "names.txt"}
        << QByteArray("note\t1\tcat\t1\t-\nnote\t2\tmet\t1\t-\nnote\t3\tthen\t1\t-\n"
                      "note\t4\trun\t1\taudio\ndeck\tPACKAGE\t4\t1\n");
    QTest::addRow("no lemmatization, two sets")
        << QStringList{"deck",    "--stdin",    "--no-lemmatize", "--known",  "top:10",
                       "--known", "level:高考", "--name",         "英语 阅读"}
        << QByteArray("note\t1\tcats\t2\t-\nnote\t2\tran\t2\t-\nnote\t3\tb\t2\t-\n"
                      "note\t4\tmice\t2\t-\nnote\t5\tdogs\t1\t-\nnote\t6\trun\t1\taudio\n"
                      "note\t7\tzebra\t1\t-\nnote\t8\tmouse\t1\t-\ndeck\tPACKAGE\t8\t1\n");
}

void TestCliDeck::lines()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, expected);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QVERIFY(fixtures::make_word_mp3(QStringLiteral("run"), QStringLiteral("mp3/00000run.mp3")));
    QVERIFY(ws.write_file(QStringLiteral("text.txt"), deck_fixture::kText));
    QVERIFY(ws.write_file(QStringLiteral("more.txt"), " zebras"));
    QVERIFY(ws.write_file(QStringLiteral("names.txt"), "The cats met Mice. Then Mice ran."));
    // Read only where a row asks for it.
    QVERIFY(ws.write_file(QStringLiteral("我的熟词.txt"), "Mice\nran dogs"));
    const Result r = run_cli(args, QByteArray(deck_fixture::kText));
    QVERIFY2(r.status == 0, r.err.constData());
    QString package;
    QCOMPARE(without_package_name(r.out, &package), expected);
    QVERIFY(QRegularExpression(
                QStringLiteral("^单词卡片\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d\\.apkg$"))
                .match(package)
                .hasMatch());
    QCOMPARE(deck_fixture::export_leftovers(),
             (QStringList{package, package.chopped(5) + QStringLiteral(".txt")}));
    const QJsonObject dump = deck_fixture::dump(package);
    QCOMPARE(dump.value(QStringLiteral("notes")).toArray().size(), expected.count("note\t"));
    const QString name = args.contains(QStringLiteral("--name"))
                             ? args.at(args.indexOf(QStringLiteral("--name")) + 1)
                             : QStringLiteral("Lexmora");
    const QJsonObject decks =
        dump.value(QStringLiteral("col")).toObject().value(QStringLiteral("decks")).toObject();
    QStringList names;
    for (const QJsonValue &deck : decks)
        names << deck.toObject().value(QStringLiteral("name")).toString();
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Default"), name}));
}

void TestCliDeck::options_as_documented()
{
    const Result r = run_cli({"deck", "--help"});
    QCOMPARE(r.status, 0);
    QSet<QString> options;
    const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    auto it = option.globalMatch(QString::fromUtf8(r.out));
    while (it.hasNext())
        options.insert(it.next().captured());
    QCOMPARE(options,
             (QSet<QString>{"--no-lemmatize", "--known", "--names-known", "--min-count", "--limit",
                            "--examples", "--download", "--name", "--stdin", "--help"}));
    QFile readme(QStringLiteral(LEXMORA_SOURCE_DIR "/src/cli/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readAll().contains(
        "lexmora-cli deck [--no-lemmatize] [--known SET]... [--names-known] [--min-count N]"));
}

void TestCliDeck::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::addRow("unknown set") << QStringList{"deck", "--known", "level:大学", "text.txt"}
                                 << "unknown level in level:大学";
    // Documents are refused as the count and the profile refuse them, every
    // one before the first is read.
    QTest::addRow("missing document")
        << QStringList{"deck", "gone.txt"} << "文档“gone.txt”不存在，未读取。";
    QTest::addRow("not a document") << QStringList{"deck", "words.xls"} << "is not a .txt";
    QTest::addRow("a folder, not a document")
        << QStringList{"deck", "text.txt", "folder.txt"} << "“folder.txt”不是普通文件，未读取。";
    // The deck holds the joined text: as much as the profile holds.
    QTest::addRow("documents together too large")
        << QStringList{"deck", "text.txt", "big1.txt", "big2.txt"}
        << "所选文档合计超过 256 MB，超出本程序一次能处理的大小，未读取。";
    QTest::addRow("syllabus missing")
        << QStringList{"deck", "--known", "syllabus", "text.txt"} << "syllabus file";
    QTest::addRow("limit 0") << QStringList{"deck", "--limit", "0", "text.txt"} << "--limit needs";
    QTest::addRow("minimum not a number")
        << QStringList{"deck", "--min-count", "two", "text.txt"} << "--min-count needs";
    QTest::addRow("empty deck name")
        << QStringList{"deck", "--name", " ", "text.txt"} << "--name needs";
    QTest::addRow("file and --stdin")
        << QStringList{"deck", "--stdin", "text.txt"} << "either --stdin";
    QTest::addRow("no dictionary") << QStringList{"deck", "text.txt"} << "Qt.dll";
}

void TestCliDeck::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(ws.write_file(QStringLiteral("text.txt"), deck_fixture::kText));
    QVERIFY(ws.write_file(QStringLiteral("words.xls"), "not a workbook"));
    QVERIFY(QDir().mkdir(QStringLiteral("folder.txt")));
    // Two documents of 130 MB each, holes that take no disk.
    for (const QString &name : {QStringLiteral("big1.txt"), QStringLiteral("big2.txt")}) {
        QFile big(name);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(130) << 20));
    }
    if (reason == QLatin1String("Qt.dll"))
        QVERIFY(QFile::remove(ws.small_dict_path()));
    const Result r = run_cli(args);
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("lexmora-cli: "), r.err.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(reason), r.err.constData());
    QCOMPARE(deck_fixture::export_leftovers(), QStringList());
}

void TestCliDeck::fetched_sounds_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("fetched");
    QTest::addRow("every missing sound")
        << QString()
        << QByteArray("note\t1\trun\t3\taudio\nnote\t2\tmouse\t3\taudio\nnote\t3\tcat\t2\taudio\n"
                      "deck\tPACKAGE\t3\t3\n")
        << QStringList() << QStringList{"00000mouse.mp3", "00001cat.mp3"};
    // A failure stops the fetching; the package still comes, with the
    // sounds it has, and the status says it was written.
    QTest::addRow("refused")
        << QStringLiteral("{\"status\": {\"1\": 404}}")
        << QByteArray("note\t1\trun\t3\taudio\nnote\t2\tmouse\t3\t-\nnote\t3\tcat\t2\t-\n"
                      "deck\tPACKAGE\t3\t1\n")
        << QStringList{QStringLiteral("网络请求过于频繁，请将网络请求时间调大再重试。"),
                       QStringLiteral(
                           "发音下载未完成：单词“mouse”的请求返回状态404，已下载0个单词，"
                           "其余单词没有发音。")}
        << QStringList();
}

void TestCliDeck::fetched_sounds()
{
    QFETCH(QString, plan);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, fetched);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QVERIFY(fixtures::make_word_mp3(QStringLiteral("run"), QStringLiteral("mp3/00000run.mp3")));
    QVERIFY(ws.write_file(QStringLiteral("text.txt"), deck_fixture::kText));
    fixtures::VoiceServer server(plan);
    QVERIFY(server.port() > 0);
    QVERIFY(fixtures::make_word_mp3(QStringLiteral("voice"), server.default_voice()));

    cli_runner::Options options;
    options.environment.insert(QStringLiteral("LEXMORA_VOICE_URL"), server.url());
    const Result r =
        run_cli({"deck", "--download", "--known", "top:10", "--limit", "3", "text.txt"}, options);
    QVERIFY2(r.status == 0, r.err.constData());
    QString package;
    QCOMPARE(without_package_name(r.out, &package), expected);
    for (const QString &message : messages)
        QVERIFY2(QString::fromUtf8(r.err).contains(message + QLatin1Char('\n')), r.err.constData());
    if (messages.isEmpty())
        QVERIFY2(!r.err.contains("发音"), r.err.constData());
    // Into the deck's own folder, never ./mp3.
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::Files), QStringList{"00000run.mp3"});
    const QString folder = package.chopped(5) + QStringLiteral("_mp3");
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), fetched);
    const QStringList made = deck_fixture::export_leftovers();
    QVERIFY(made.contains(package));
    QCOMPARE(made.contains(folder), !fetched.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliDeck)
#include "tst_cli_deck.moc"
