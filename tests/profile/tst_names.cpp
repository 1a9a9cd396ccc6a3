// Names kept out of the unknown words: the rule on the forms of a text (a
// table of cases: sentence starts, a name that is also a common word,
// headings in capitals, titles and initials), its place in the profile
// (before lemmatization: Bates is not "bate"), and a novel's learn-next list.

#include "novel_text.h"
#include "profile/name_forms.h"
#include "profile/vocabulary_profile.h"
#include "profile_fixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace profile;

namespace {

QStringList sorted_names(const QString &text)
{
    QStringList out;
    for (const QByteArray &form : find_name_forms(text))
        out << QString::fromUtf8(form);
    out.sort();
    return out;
}

QStringList next_lemmas(const VocabularyProfile &p, int at_most = -1)
{
    QStringList out;
    for (const NextRow &row : p.next) {
        if (at_most >= 0 && out.size() == at_most)
            break;
        out << row.lemma;
    }
    return out;
}

QStringList name_lines(const VocabularyProfile &p)
{
    QStringList out;
    for (const NameRow &name : p.names)
        out << QStringLiteral("%1 %2").arg(name.form).arg(name.count);
    return out;
}

} // namespace

class TestNames : public QObject
{
    Q_OBJECT

private slots:
    void name_forms_data();
    void name_forms();
    void profile_keeps_names_out();
    void novel_learn_next_list();
};

void TestNames::name_forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::addRow("only at sentence starts")
        << "Harriet came. Harriet went! Harriet? Yes." << QStringList();
    QTest::addRow("a name at a sentence start and within one")
        << "Emma smiled. Then Emma sang." << QStringList{"emma"};
    QTest::addRow("the text's first word is a start")
        << "Emma sang, and so did Harriet." << QStringList{"harriet"};
    // A name that is also a common word: written small once, it is a word.
    QTest::addRow("also written small") << "I met Rose there. The rose is red." << QStringList();
    QTest::addRow("a common word written only as a name")
        << "I met Rose there, and Rose smiled." << QStringList{"rose"};
    // Headings in capitals tell nothing: not CHAPTER, VOLUME, ONE or II,
    // and not against EMMA either.
    QTest::addRow("all-capital headings")
        << "EMMA\n\nVOLUME II\n\nCHAPTER ONE\n\nShe read one chapter. It came from Emma."
        << QStringList{"emma"};
    QTest::addRow("I in capitals") << "Then I said that I would." << QStringList();
    // The dot of a title or an initial ends no sentence.
    QTest::addRow("titles and initials")
        << "Mr. Knightley came. Dr. Perry too. They met J. Smith. Mrs. Weston left."
        << QStringList{"knightley", "perry", "smith", "weston"};
    QTest::addRow("a title within a sentence")
        << "We saw Mr. Elton and Mr Martin." << QStringList{"elton", "martin", "mr"};
    // After an end: blanks, quotes, brackets, dashes and italics marks.
    QTest::addRow("what stands between an end and a start")
        << "\"Well,\" said he. \"Harriet!\"--Absurd. (Jane came.) _Frank_ said Harriet."
        << QStringList{"harriet"};
    QTest::addRow("a line end starts a sentence")
        << "it rang\nHarriet came in\nand Martin left\r\nMartin did." << QStringList{"martin"};
    QTest::addRow("other marks end none")
        << "One thing: Emma; another, Frank -- and (Jane)." << QStringList{"emma", "frank", "jane"};
    // The form is the token: "Emma's" is emma and s, "O'Brien" o and brien.
    QTest::addRow("apostrophes") << "Emma's book. Then Emma's. Ask O'Brien."
                                 << QStringList{"brien", "emma"};
    QTest::addRow("curly quotes")
        << "\u201cNo.\u201d Harriet smiled. \u2018Yes,\u2019 said Harriet."
        << QStringList{"harriet"};
    QTest::addRow("no letters") << "123 -- \u4f60\u597d" << QStringList();
}

void TestNames::name_forms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(sorted_names(text), names);
}

void TestNames::profile_keeps_names_out()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    QVERIFY(ws.write_lemma_map("bates,bate\nrose,rise\nrises,rise\nsmiled,smile\nleft,leave\n"));
    // Miss (once within a sentence), Bates and Rose are names; the rises is
    // a word, and Rose is not lemmatized with it.
    const QString text =
        QStringLiteral("Miss Bates smiled at Rose. Then Miss Bates and Rose left; the sun rises.");
    ProfileInput input;
    VocabularyProfile without;
    QString error;
    QVERIFY2(make_profile(text, input, &without, &error), qPrintable(error));
    QCOMPARE(without.running_words, 14);
    QCOMPARE(without.distinct_lemmas, 10);
    QCOMPARE(next_lemmas(without).mid(0, 3), (QStringList{"rise", "miss", "bate"}));
    QVERIFY(without.names.isEmpty());
    QVERIFY(!without.names_known);

    input.names_known = true;
    VocabularyProfile with;
    QVERIFY2(make_profile(text, input, &with, &error), qPrintable(error));
    QVERIFY(with.names_known);
    QCOMPARE(with.running_words, 14);
    // bate is gone; each name is a lemma of its own, known and off the list.
    QCOMPARE(with.distinct_lemmas, 11);
    QCOMPARE(name_lines(with), (QStringList{"miss 2", "bates 2", "rose 2"}));
    QCOMPARE(with.known_running, 6);
    QCOMPARE(with.known_lemmas, 3);
    QCOMPARE(next_lemmas(with),
             (QStringList{"smile", "at", "then", "and", "leave", "the", "sun", "rise"}));
    QCOMPARE(with.bands.last().running, without.bands.last().running);
    QCOMPARE(with.bands.last().lemmas, without.bands.last().lemmas + 1);
    int level_running = 0;
    for (const LevelRow &level : with.levels)
        level_running += level.running;
    QCOMPARE(level_running, 1); // the, at 中考; no name is on a level

    // The names given with the tokens serve the same; none given, none known.
    ProfileInput handed;
    handed.names_known = true;
    handed.name_forms = find_name_forms(text);
    VocabularyProfile from_tokens;
    QVERIFY(make_profile(tokenize(text), handed, &from_tokens, &error));
    QCOMPARE(name_lines(from_tokens), name_lines(with));
    handed.name_forms.clear();
    QVERIFY(make_profile(tokenize(text), handed, &from_tokens, &error));
    QVERIFY(from_tokens.names.isEmpty());
    QCOMPARE(from_tokens.known_running, 0);
}

// Emma's learn-next list is mostly its characters and "bate" (from Bates);
// with names known it is words, and the characters are listed apart.
void TestNames::novel_learn_next_list()
{
    QString error;
    const QString emma = novel_text::emma(&error);
    QVERIFY2(!emma.isEmpty(), qPrintable(error));
    QVERIFY(emma.size() > 800000);
    StatsWorkspace ws;
    qunsetenv("LEXMORA_RESOURCE_DIR"); // the shipped dictionary and lemma map

    ProfileInput input;
    QVERIFY(add_known_set(QStringLiteral("level:四级"), &input.known, &error));
    VocabularyProfile today;
    QVERIFY2(make_profile(emma, input, &today, &error), qPrintable(error));
    const QStringList characters = {"mr",     "emma",      "mrs",   "harriet",
                                    "weston", "knightley", "elton", "woodhouse"};
    QCOMPARE(next_lemmas(today, 8), characters);
    QVERIFY(next_lemmas(today, 15).contains(QStringLiteral("bate")));

    input.names_known = true;
    VocabularyProfile with;
    QVERIFY2(make_profile(emma, input, &with, &error), qPrintable(error));
    QCOMPARE(with.running_words, today.running_words);
    QStringList names;
    for (const NameRow &name : with.names)
        names << name.form;
    for (const QString &name : characters + QStringList{"bates", "jane", "fairfax", "churchill",
                                                        "hartfield", "highbury", "randalls"}) {
        QVERIFY2(names.contains(name), qPrintable(name));
        QVERIFY2(!next_lemmas(with).contains(name), qPrintable(name));
    }
    QCOMPARE(names.mid(0, 8), characters);
    QVERIFY(!names.contains(QStringLiteral("bate")));
    QVERIFY(!next_lemmas(with).contains(QStringLiteral("bate")));
    // Words of the text that begin sentences or headings are no names.
    for (const char *word : {"i", "the", "she", "but", "chapter", "volume", "a"})
        QVERIFY2(!names.contains(QLatin1String(word)), word);
    // No name is ever written small in the novel.
    for (const QString &name : qAsConst(names)) {
        const QRegularExpression small(QStringLiteral("(?<![A-Za-z])") + name +
                                       QStringLiteral("(?![A-Za-z])"));
        QVERIFY2(!small.match(emma).hasMatch(), qPrintable(name));
    }
    // Now the first words to learn are words: none of them is a name.
    for (const QString &lemma : next_lemmas(with, 30))
        QVERIFY2(!names.contains(lemma), qPrintable(lemma));

    // With nothing else known, exactly the names' running words are known.
    ProfileInput names_only;
    names_only.names_known = true;
    VocabularyProfile only;
    QVERIFY(make_profile(emma, names_only, &only, &error));
    int name_running = 0;
    for (const NameRow &name : only.names)
        name_running += name.count;
    QCOMPARE(only.known_running, name_running);
    QCOMPARE(only.known_lemmas, only.names.size());
    QVERIFY(name_running > only.running_words / 30);
    int band_running = 0;
    for (const BandRow &band : only.bands)
        band_running += band.running;
    QCOMPARE(band_running, only.running_words);
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
