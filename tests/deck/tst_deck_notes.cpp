// The notes of a study deck: a text worked out by hand (order, ties, every
// field, tags), the choice of notes by the options, the sentence around a
// word (ends, blanks, escaping, cuts), the tokens' places against the
// count's tokenizer, the pronunciation files a note takes, corpus examples.

#include "corpus/search_word.h"
#include "deck/corpus_examples.h"
#include "deck/deck_notes.h"
#include "deck/pronunciations.h"
#include "deck/text_sentences.h"
#include "deck_fixture.h"
#include "profile/known_words.h"
#include "profile/vocabulary_profile.h"
#include "stats/tokens.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace deck;

namespace {

QVector<DeckNote> notes_of(const QString &text, const QStringList &known, bool lemmatize = true,
                           int min_count = 1, int limit = 0, bool examples = false)
{
    DeckOptions options;
    options.lemmatize = lemmatize;
    options.min_count = min_count;
    options.limit = limit;
    options.examples = examples;
    QString error;
    for (const QString &set_name : known) {
        if (!profile::add_known_set(set_name, &options.known, &error))
            qFatal("bad set %s", qPrintable(error));
    }
    if (options.known.use_mine)
        options.known.mine = profile::read_known_words();
    QVector<DeckNote> notes;
    if (!make_notes(text, options, &notes, StopFn(), &error))
        qFatal("notes failed: %s", qPrintable(error));
    return notes;
}

QStringList words_of(const QVector<DeckNote> &notes)
{
    QStringList out;
    for (const DeckNote &note : notes)
        out << note.word;
    return out;
}

// "w0001 w0002 ... " for blocks from..to, without the last blank.
QString blocks(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(path.toUtf8()) > 0;
}

} // namespace

class TestDeckNotes : public QObject
{
    Q_OBJECT

private slots:
    void hand_worked_notes();
    void note_choice_data();
    void note_choice();
    void past_98_percent();
    void names_kept_out();
    void sentence_data();
    void sentence();
    void tokens_stand_where_the_tokenizer_cuts();
    void pronunciation_file_data();
    void pronunciation_file();
    void corpus_examples();
    void corpus_entries_as_the_tab_takes_them_data();
    void corpus_entries_as_the_tab_takes_them();
    void failures_data();
    void failures();
};

void TestDeckNotes::hand_worked_notes()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    // The lemma's file, the form's file in another case, and two that are
    // no pronunciation files as the download job names them.
    for (const char *name :
         {"mp3/00000run.mp3", "mp3/00001Mice.mp3", "mp3/0002cat.mp3", "mp3/00003zebra.wav"})
        QVERIFY(touch(QString::fromUtf8(name)));

    const QVector<DeckNote> notes =
        notes_of(QString::fromUtf8(deck_fixture::kText), {QStringLiteral("top:10")});
    QStringList lines;
    for (const DeckNote &note : notes)
        lines << note.fields().join(QLatin1Char('|')) + QLatin1Char('|') +
                     note.tags().join(QLatin1Char(' '));
    const QStringList expected = {
        QStringLiteral("run|rʌn|v. 跑<br> n. 奔跑|The cats <b>ran</b>.||[sound:lexmora_run.mp3]|3|"
                       "四级|四级 1-1000"),
        QStringLiteral("mouse|||<b>Mice</b>, mice, a mouse||[sound:lexmora_mouse.mp3]|3||off-list"),
        QStringLiteral("cat||n. 猫|The <b>cats</b> ran.|||2|中考|中考 1001-2000"),
        QStringLiteral("b|||A zebra &lt;<b>b</b>&gt;ran&lt;/b&gt;!|||2||off-list"),
        QStringLiteral("dog|dɒg|n. 狗|<b>Dogs</b> &amp; cats don't run?|||1|高考|高考 2001-3000"),
        QStringLiteral("do|||Dogs &amp; cats <b>don</b>'t run?|||1|中考|中考 1-1000"),
        QStringLiteral(
            "zebra|ˈzebrə|n. 斑马 &lt;条纹&gt;|A <b>zebra</b> &lt;b&gt;ran&lt;/b&gt;!|||1|GRE|"
            "GRE off-list")};
    QCOMPARE(lines, expected);
    QCOMPARE(notes.at(0).audio_path, QStringLiteral("mp3/00000run.mp3"));
    QCOMPARE(notes.at(1).audio_path, QStringLiteral("mp3/00001Mice.mp3"));
    QCOMPARE(notes.at(1).form, QStringLiteral("Mice"));
}

void TestDeckNotes::note_choice_data()
{
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<bool>("lemmatize");
    QTest::addColumn<int>("min_count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("words");

    const QStringList top10{QStringLiteral("top:10")};
    QTest::addRow("top:10") << top10 << true << 1 << 0
                            << QStringList{"run", "mouse", "cat", "b", "dog", "do", "zebra"};
    QTest::addRow("at least 2 running words")
        << top10 << true << 2 << 0 << QStringList{"run", "mouse", "cat", "b"};
    QTest::addRow("at most 3 notes")
        << top10 << true << 1 << 3 << QStringList{"run", "mouse", "cat"};
    QTest::addRow("both") << top10 << true << 2 << 3 << QStringList{"run", "mouse", "cat"};
    QTest::addRow("more than there are") << top10 << true << 3 << 50 << QStringList{"run", "mouse"};
    // Past 98% coverage too: every lemma of a text this short.
    QTest::addRow("nothing known")
        << QStringList() << true << 1 << 0
        << QStringList{"run", "mouse", "cat", "a", "b", "the", "dog", "do", "zebra"};
    QTest::addRow("level:高考 (and the 100 most frequent)")
        << QStringList{QStringLiteral("level:高考")} << true << 1 << 0
        << QStringList{"run", "mouse", "b", "zebra"};
    QTest::addRow("lemmatization off")
        << top10 << false << 1 << 0
        << QStringList{"cats", "ran", "b", "mice", "dogs", "do", "run", "zebra", "mouse"};
    // The known-words list holds "Mice ran dogs": mouse, run and dog, or
    // the forms as they stand without the lemma map.
    const QStringList mine{QStringLiteral("top:10"), QStringLiteral("mine")};
    QTest::addRow("known-words list")
        << mine << true << 1 << 0 << QStringList{"cat", "b", "do", "zebra"};
    QTest::addRow("known-words list, lemmatization off")
        << mine << false << 1 << 0 << QStringList{"cats", "b", "do", "run", "zebra", "mouse"};
}

void TestDeckNotes::note_choice()
{
    QFETCH(QStringList, known);
    QFETCH(bool, lemmatize);
    QFETCH(int, min_count);
    QFETCH(int, limit);
    QFETCH(QStringList, words);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(ws.write_file(profile::known_words_file(), "Mice\nran dogs"));
    const QVector<DeckNote> notes =
        notes_of(QString::fromUtf8(deck_fixture::kText), known, lemmatize, min_count, limit);
    QCOMPARE(words_of(notes), words);
    // Every note has its sentence, with its form in bold once.
    for (const DeckNote &note : notes) {
        QCOMPARE(note.sentence.count(QStringLiteral("<b>")), 1);
        QVERIFY2(note.sentence.contains(QStringLiteral("<b>") + note.form + QStringLiteral("</b>")),
                 qPrintable(note.sentence));
    }
}

void TestDeckNotes::past_98_percent()
{
    // "the" alone covers 98%: the profile's list stops there, the deck not.
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    const QString text = QStringLiteral("the ").repeated(98) + QStringLiteral("zebras dog.");
    profile::VocabularyProfile learn;
    QString error;
    QVERIFY(profile::make_profile(text, profile::ProfileInput(), &learn, &error));
    QStringList listed;
    for (const profile::NextRow &row : learn.next)
        listed << row.lemma;
    QCOMPARE(listed, QStringList{QStringLiteral("the")});
    QCOMPARE(words_of(notes_of(text, {})), (QStringList{"the", "zebra", "dog"}));
}

// With names known, a name is no note and stands for no other note: Rose
// is not "rise", whose sentence is the one with "rises".
void TestDeckNotes::names_kept_out()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(ws.write_lemma_map("rose,rise\nrises,rise\nmet,meet\nwent,go\n"));
    const QString text =
        QStringLiteral("We met Rose there. Later the price rises. Rose went home.");
    DeckOptions options;
    QVector<DeckNote> notes;
    QString error;
    QVERIFY2(make_notes(text, options, &notes, StopFn(), &error), qPrintable(error));
    QCOMPARE(words_of(notes).first(), QStringLiteral("rise"));
    QCOMPARE(notes.first().count, 3);
    QCOMPARE(notes.first().sentence, QStringLiteral("We met <b>Rose</b> there."));

    options.names_known = true;
    QVERIFY2(make_notes(text, options, &notes, StopFn(), &error), qPrintable(error));
    QCOMPARE(words_of(notes),
             (QStringList{"we", "meet", "there", "later", "the", "price", "rise", "go", "home"}));
    QCOMPARE(notes.at(6).count, 1);
    QCOMPARE(notes.at(6).form, QStringLiteral("rises"));
    QCOMPARE(notes.at(6).sentence, QStringLiteral("Later the price <b>rises</b>."));
}

void TestDeckNotes::sentence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word"); // its first occurrence is the token
    QTest::addColumn<QString>("expected");

    QTest::addRow("a mark ends and stays") << "One. Two cats ran? Three."
                                           << "cats"
                                           << "Two <b>cats</b> ran?";
    QTest::addRow("exclamation") << "Run! Now cat! Go"
                                 << "cat"
                                 << "Now <b>cat</b>!";
    QTest::addRow("a line end ends and goes") << "first line\nsecond cat here\nthird"
                                              << "cat"
                                              << "second <b>cat</b> here";
    QTest::addRow("CR LF") << "a\r\nthe cat\r\nb"
                           << "cat"
                           << "the <b>cat</b>";
    QTest::addRow("text ends") << "so the cat"
                               << "cat"
                               << "so the <b>cat</b>";
    QTest::addRow("blanks as one") << "  The\t\tcat \u00a0 sat.  "
                                   << "cat"
                                   << "The <b>cat</b> sat.";
    QTest::addRow("HTML escaped") << "<i>\"Tom & Jerry\"</i> cat."
                                  << "cat"
                                  << "&lt;i&gt;&quot;Tom &amp; Jerry&quot;&lt;/i&gt; <b>cat</b>.";
    QTest::addRow("long after: cut at a blank")
        << "The cat " + blocks(1, 100) + "."
        << "cat"
        << "The <b>cat</b> " + blocks(1, 48) + QChar(0x2026);
    QTest::addRow("long before: cut at a blank")
        << blocks(1, 100) + " cat ends."
        << "cat" << QChar(0x2026) + blocks(53, 100) + " <b>cat</b> ends.";
    QTest::addRow("long on both sides")
        << blocks(1, 100) + " cat " + blocks(101, 200) + "."
        << "cat"
        << QChar(0x2026) + blocks(77, 100) + " <b>cat</b> " + blocks(101, 124) + QChar(0x2026);
    QTest::addRow("no end in sight either way")
        << blocks(1, 300) + " cat " + blocks(301, 600) << "cat"
        << QChar(0x2026) + blocks(277, 300) + " <b>cat</b> " + blocks(301, 324) + QChar(0x2026);
    // A cut never splits a surrogate pair (nor a word: here there is no
    // blank within reach).
    const QString smile = QStringLiteral("\U0001F600");
    QTest::addRow("surrogate pairs")
        << smile.repeated(400) + " cat,."
        << "cat" << QChar(0x2026) + smile.repeated(146) + " <b>cat</b>,.";
}

void TestDeckNotes::sentence()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    const int begin = text.indexOf(word);
    QVERIFY(begin >= 0);
    const QString field = text_sentences::sentence_field(text, begin, begin + word.size());
    QCOMPARE(field, expected);
    // At most kMaxSentence characters as read.
    QString plain = field;
    plain.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
    for (const char *entity : {"&lt;", "&gt;", "&quot;", "&amp;"})
        plain.replace(QLatin1String(entity), QStringLiteral("x"));
    QVERIFY(plain.size() <= text_sentences::kMaxSentence);
}

void TestDeckNotes::tokens_stand_where_the_tokenizer_cuts()
{
    // Seeded random text from pieces where the case mapping matters: the
    // scan's tokens must be the count's, and each must cover its letters.
    const QStringList pieces = {"the",
                                "Cat",
                                "DON'T",
                                "\u0130stanbul",
                                "\u212Aelvin",
                                "caf\u00e9",
                                "na\u00efve",
                                "x2y",
                                " ",
                                "\n",
                                ".",
                                "'",
                                "-",
                                "\u00df",
                                "\U0001D400",
                                "\U0001F600",
                                "\u4e2d\u6587",
                                "\uff21b",
                                "\u0131",
                                "\u017f",
                                "\xd8",
                                "ok"};
    QRandomGenerator random(2024);
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int n = random.bounded(1, 60);
        for (int i = 0; i < n; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        if (random.bounded(4) == 0)
            text += QChar(0xD83D); // a high surrogate left alone at the end
        Tokenizer tokenizer(Tokenizer::Order::Keep);
        tokenizer.feed(text);
        const QStringList expected = tokenizer.finish().to_list();
        QStringList scanned;
        bool ok = true;
        text_sentences::scan_tokens(text, [&](int begin, int end, const std::string &letters) {
            scanned << QString::fromStdString(letters);
            // Where the token is ASCII, its characters are its letters.
            const QString covered = text.mid(begin, end - begin);
            bool ascii = true;
            for (const QChar c : covered)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii && covered.toLower() != QString::fromStdString(letters))
                ok = false;
            return true;
        });
        QCOMPARE(scanned, expected);
        QVERIFY2(ok, qPrintable(text));
    }
    // A scan ends when asked to.
    int seen = 0;
    text_sentences::scan_tokens(QStringLiteral("one two three"),
                                [&](int, int, const std::string &) { return ++seen < 2; });
    QCOMPARE(seen, 2);
}

void TestDeckNotes::pronunciation_file_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("expected");

    QTest::addRow("the lemma") << QStringList{"00000run.mp3"} << "run"
                               << "ran"
                               << "00000run.mp3";
    QTest::addRow("the form, another case") << QStringList{"00001Mice.mp3"} << "mouse"
                                            << "mice"
                                            << "00001Mice.mp3";
    QTest::addRow("the lemma before the form")
        << QStringList{"00000ran.mp3", "00001run.mp3"} << "run"
        << "ran"
        << "00001run.mp3";
    QTest::addRow("the lowest index of a word")
        << QStringList{"00004cat.mp3", "00002Cat.mp3"} << "cat"
        << "cat"
        << "00002Cat.mp3";
    QTest::addRow("six digits") << QStringList{"100000cat.mp3"} << "cat"
                                << "cat"
                                << "100000cat.mp3";
    QTest::addRow("extension in capitals") << QStringList{"00003cat.MP3"} << "cat"
                                           << "cat"
                                           << "00003cat.MP3";
    QTest::addRow("four digits are no index") << QStringList{"0002cat.mp3"} << "cat"
                                              << "cat"
                                              << "";
    QTest::addRow("no index") << QStringList{"cat.mp3"} << "cat"
                              << "cat"
                              << "";
    QTest::addRow("another extension") << QStringList{"00003cat.wav"} << "cat"
                                       << "cat"
                                       << "";
    QTest::addRow("a longer word") << QStringList{"00003cats.mp3"} << "cat"
                                   << "cat"
                                   << "";
    QTest::addRow("a folder") << QStringList{"00003cat.mp3/"} << "cat"
                              << "cat"
                              << "";
}

void TestDeckNotes::pronunciation_file()
{
    QFETCH(QStringList, files);
    QFETCH(QString, lemma);
    QFETCH(QString, form);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(dir.path()).mkdir(file.chopped(1)));
        else
            QVERIFY(touch(dir.filePath(file)));
    }
    pronunciations::PronunciationFolder folder;
    folder.load(dir.path());
    const QString found = folder.find({lemma, form});
    QCOMPARE(found.isEmpty() ? QString() : QFileInfo(found).fileName(), expected);
}

void TestDeckNotes::corpus_examples()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(QDir().mkpath(QStringLiteral("电影字幕语料/sub")));
    QVERIFY(QDir().mkpath(QStringLiteral("英语文章语料")));
    QVERIFY(StatsWorkspace::write_file(
        QStringLiteral("电影字幕语料/a.ass"),
        "I run every day.\r\nnothing here\nThey run  fast\nrun away now\nWe run <home> & more\n"));
    // Files of a sub-folder are not the corpus tab's.
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("电影字幕语料/sub/b.ass"), "a zebra here\n"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("英语文章语料/c.txt"),
                                       "The zebra ran. A zebra & friends sat? No run here"));
    const QVector<DeckNote> notes = notes_of(QString::fromUtf8(deck_fixture::kText),
                                             {QStringLiteral("top:10")}, true, 1, 0, true);
    QHash<QString, QString> examples;
    for (const DeckNote &note : notes)
        examples.insert(note.word, note.examples);
    // At most three, the subtitle folder first, blanks as one, escaped.
    QCOMPARE(examples.value(QStringLiteral("run")),
             QStringLiteral("I run every day.<br>They run fast<br>run away now"));
    QCOMPARE(examples.value(QStringLiteral("zebra")),
             QStringLiteral("The zebra ran<br>A zebra &amp; friends sat"));
    QCOMPARE(examples.value(QStringLiteral("mouse")), QString());

    // Without the corpus folders, or not asked for: none.
    QVERIFY(QDir(QStringLiteral("电影字幕语料")).removeRecursively());
    QVERIFY(QDir(QStringLiteral("英语文章语料")).removeRecursively());
    for (bool asked : {true, false}) {
        for (const DeckNote &note : notes_of(QString::fromUtf8(deck_fixture::kText),
                                             {QStringLiteral("top:10")}, true, 1, 0, asked))
            QCOMPARE(note.examples, QString());
    }
}

void TestDeckNotes::corpus_entries_as_the_tab_takes_them_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // empty: the examples are found
#ifdef Q_OS_UNIX
    QTest::addRow("link to /dev/zero is skipped") << "zero" << QString();
#endif
    QTest::addRow("file over the limit")
        << "big" << QStringLiteral("语料文件 ./英语文章语料/big.txt 超过 256 MB，太大，未读取。");
    QTest::addRow("folder over the limit")
        << "many"
        << QStringLiteral("语料文件夹 ./英语文章语料 中的文件合计超过 1024 MB，太大，未读取。");
}

// The corpus tab's rules for what it reads: a device is never opened, and
// sizes are checked before anything is read (sparse files stand for the
// large ones, so nothing here takes their space or memory).
void TestDeckNotes::corpus_entries_as_the_tab_takes_them()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(QDir().mkpath(QStringLiteral("电影字幕语料")));
    QVERIFY(QDir().mkpath(QStringLiteral("英语文章语料")));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("电影字幕语料/a.ass"), "I run every day.\n"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("英语文章语料/c.txt"), "A zebra sat."));
    const auto sparse = [](const QString &path, qint64 size) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    };
    if (setup == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("英语文章语料/zero.txt")));
    if (setup == QLatin1String("big"))
        QVERIFY(
            sparse(QStringLiteral("英语文章语料/big.txt"), search_word::kMaxCorpusFileBytes + 1));
    for (int i = 0; setup == QLatin1String("many") && i < 5; ++i)
        QVERIFY(sparse(QStringLiteral("英语文章语料/part%1.txt").arg(i),
                       search_word::kMaxCorpusBytes / 4 - 1));

    QStringList examples;
    QString error;
    const bool ok = corpus_examples::find_examples({QStringLiteral("run"), QStringLiteral("zebra")},
                                                   &examples, StopFn(), &error);
    if (reason.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(examples,
                 (QStringList{QStringLiteral("I run every day."), QStringLiteral("A zebra sat")}));
    } else {
        QVERIFY(!ok);
        QCOMPARE(error, reason);
    }
}

void TestDeckNotes::failures_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no lemma map") << "lemma map"
                                  << "lemma.en.r2a.csv";
    QTest::addRow("no dictionary") << "dictionary"
                                   << "Qt.dll";
    QTest::addRow("stopped") << "stop"
                             << "stopped";
}

void TestDeckNotes::failures()
{
    QFETCH(QString, broken);
    QFETCH(QString, reason);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    if (broken == QLatin1String("lemma map"))
        QVERIFY(QFile::remove(ws.lemma_map_path()));
    if (broken == QLatin1String("dictionary"))
        QVERIFY(QFile::remove(ws.small_dict_path()));
    QVector<DeckNote> notes;
    QString error;
    QVERIFY(!make_notes(
        QString::fromUtf8(deck_fixture::kText), DeckOptions(), &notes,
        [&] { return broken == QLatin1String("stop"); }, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestDeckNotes)
#include "tst_deck_notes.moc"
