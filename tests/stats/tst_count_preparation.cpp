// A count reads its lemma map, stop words and syllabus list on a thread of
// its own while the text is cut (CountPreparation). That must give exactly
// what reading them afterwards on the count's thread gives: the rows, the
// progress values, the handed-over lemmas; failures with the same reason at
// the same point (a document that cannot be read still wins over a lemma
// map that cannot be read); and a stop leaves no thread behind.

#include "stats/count_preparation.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats_workspace.h"
#include "text_read_fault.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>
#include <functional>

namespace {

const QString kShippedCsv = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");

class RowSink final : public StatisticsSink
{
public:
    void begin() override {}
    void add_row(const ResultRow &) override {}
    bool finish(const QVector<ResultRow> &, QString *) override { return true; }
};

struct Record
{
    bool ok = false;
    QString error;
    QVector<QStringList> rows;
    QVector<QVector<int>> progress;
    int handed_over = 0;
    QVector<int> lemma_of_word; // of the handed-over lemmas, per distinct word
    QStringList lemmas;
};

// Runs a count of the document `path` (or of `text` pasted, when `path` is
// empty), with the preparation on its own thread or not.
Record run_count(bool in_parallel, const QString &path, const QString &text, const RunFlags &flags,
                 bool want_tokens, const StopFn &stop = StopFn())
{
    CountPreparation::set_in_parallel(in_parallel);
    Record record;
    RunCallbacks callbacks;
    callbacks.progress = [&](int value, int maximum, int stage) {
        record.progress.append({value, maximum, stage});
    };
    callbacks.row = [&](const ResultRow &row) {
        record.rows.append({QString::number(row.line), row.frequency, row.word, row.yinbiao,
                            row.mean, row.my_dagang});
    };
    if (want_tokens) {
        callbacks.tokens = [&](const CountTokens &tokens) {
            ++record.handed_over;
            if (!tokens.word_lemmas)
                return;
            const WordLemmas &lemmas = *tokens.word_lemmas;
            for (int d = 0; d < lemmas.word_count(); ++d)
                record.lemma_of_word.append(lemmas.lemma_of(d));
            for (int id = 0; id < lemmas.lemma_count(); ++id) {
                const std::string_view bytes = lemmas.lemma(id);
                record.lemmas.append(QString::fromUtf8(bytes.data(), int(bytes.size())));
            }
        };
    }
    callbacks.stop = stop;
    RowSink sink;
    record.ok = path.isEmpty()
                    ? run_text_statistics(text, flags, sink, callbacks, &record.error)
                    : run_document_statistics({path}, flags, sink, callbacks, &record.error);
    CountPreparation::set_in_parallel(true);
    return record;
}

// The first difference between two runs, or an empty text.
QString difference(const Record &serial, const Record &parallel)
{
    if (serial.ok != parallel.ok)
        return QStringLiteral("ok %1 against %2").arg(serial.ok).arg(parallel.ok);
    if (serial.error != parallel.error)
        return QStringLiteral("error \"%1\" against \"%2\"").arg(serial.error, parallel.error);
    if (serial.rows.size() != parallel.rows.size())
        return QStringLiteral("%1 rows against %2")
            .arg(serial.rows.size())
            .arg(parallel.rows.size());
    for (int i = 0; i < serial.rows.size(); ++i) {
        if (serial.rows.at(i) != parallel.rows.at(i))
            return QStringLiteral("row %1: %2 against %3")
                .arg(i)
                .arg(serial.rows.at(i).join(QLatin1Char('|')),
                     parallel.rows.at(i).join(QLatin1Char('|')));
    }
    if (serial.progress != parallel.progress)
        return QStringLiteral("the progress values differ (%1 against %2 calls)")
            .arg(serial.progress.size())
            .arg(parallel.progress.size());
    if (serial.handed_over != parallel.handed_over || serial.lemmas != parallel.lemmas ||
        serial.lemma_of_word != parallel.lemma_of_word)
        return QStringLiteral("the handed-over lemmas differ");
    return {};
}

// `words` words drawn from `vocabulary` (now and then cut short or upper
// case), between ASCII and non-ASCII separators.
QByteArray generated_text(const QStringList &vocabulary, int words, quint32 seed)
{
    static const char *const separators[] = {" ", " ",         ", ",           ".\n",
                                             "'", "\xC3\xA9 ", "\xE4\xB8\xAD", " "};
    QRandomGenerator random(seed);
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        QByteArray word = vocabulary.at(random.bounded(vocabulary.size())).toUtf8();
        switch (random.bounded(30)) {
        case 0:
            word = word.left(1 + random.bounded(word.size()));
            break;
        case 1:
            word = word.toUpper();
            break;
        default:
            break;
        }
        text += word;
        text += separators[random.bounded(8)];
    }
    return text;
}

// Threads of this process (Linux); -1 where that cannot be read.
int thread_count()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

enum class Fault { MissingMap, UnclosedQuote, DocumentAndMap, StopwordFolder };

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestCountPreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parallel_gives_the_serial_count_data();
    void parallel_gives_the_serial_count();
    void prefetched_lookups_give_the_plain_lemmas();
    void failures_as_before_data();
    void failures_as_before();
    void stop_while_cutting_leaves_no_thread_data();
    void stop_while_cutting_leaves_no_thread();

private:
    QString m_text;
};

void TestCountPreparation::initTestCase()
{
    const QStringList forms = StatsWorkspace::shipped_lemma_forms();
    QVERIFY(forms.size() > 50000);
    // 12,000 forms of the shipped map and 300,000 words: about 2 MB of text
    // and ten thousand rows.
    QStringList vocabulary;
    QRandomGenerator random(41);
    for (int i = 0; i < 12000; ++i)
        vocabulary.append(forms.at(random.bounded(forms.size())));
    vocabulary << QStringLiteral("the") << QStringLiteral("and") << QStringLiteral("of")
               << QStringLiteral("dog") << QStringLiteral("house");
    m_text = QString::fromUtf8(generated_text(vocabulary, 300000, 7));
    QVERIFY(m_text.size() > 2000000);
}

void TestCountPreparation::parallel_gives_the_serial_count_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("huanyuan_mode");
    QTest::addColumn<int>("cipintongji_enable");
    QTest::addColumn<bool>("want_tokens");
    QTest::addRow("document, lemmatized") << true << 1 << 1 << false;
    QTest::addRow("document, lemmatized, lemmas handed over") << true << 1 << 1 << true;
    QTest::addRow("document, not lemmatized") << true << 0 << 1 << false;
    QTest::addRow("pasted, lemmatized, lemmas handed over") << false << 1 << 1 << true;
}

void TestCountPreparation::parallel_gives_the_serial_count()
{
    QFETCH(bool, document);
    QFETCH(int, huanyuan_mode);
    QFETCH(int, cipintongji_enable);
    QFETCH(bool, want_tokens);
    StatsWorkspace ws;
    // The shipped dictionary and lemma map.
    qputenv("LEXMORA_RESOURCE_DIR", LEXMORA_SOURCE_DIR);
    // Stop words and syllabus words that the rows must show.
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("stopword.txt"), "the,and of"));
    const QByteArray syllabus = "dog house";
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("我的大纲词汇.txt"), syllabus));
    const QString path = document ? QStringLiteral("book.txt") : QString();
    if (document)
        QVERIFY(StatsWorkspace::write_file(path, m_text.toUtf8()));
    RunFlags flags;
    flags.huanyuan_mode = huanyuan_mode;
    flags.cipintongji_enable = cipintongji_enable;

    const Record serial = run_count(false, path, m_text, flags, want_tokens);
    QVERIFY2(serial.ok, qPrintable(serial.error));
    QVERIFY(serial.rows.size() > 5000);
    const Record parallel = run_count(true, path, m_text, flags, want_tokens);
    const QString differs = difference(serial, parallel);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(parallel.handed_over, want_tokens ? 1 : 0);
    if (want_tokens && huanyuan_mode == 1)
        QVERIFY(!parallel.lemmas.isEmpty());

    // The lists read on the other thread were used: no stop word is a row,
    // and the syllabus words are flagged.
    int flagged = 0;
    for (const QStringList &row : parallel.rows) {
        QVERIFY2(row.at(2) != QLatin1String("the") && row.at(2) != QLatin1String("and") &&
                     row.at(2) != QLatin1String("of"),
                 qPrintable(row.join(QLatin1Char('|'))));
        flagged += row.at(5) == QStringLiteral("是我的大纲词汇");
    }
    QCOMPARE(flagged, 2);
}

// The lemma lookups fetched some words ahead (the tokenizer's letters) give
// the lemmas that one plain lookup per word gives, on real-size text.
void TestCountPreparation::prefetched_lookups_give_the_plain_lemmas()
{
    auto map = std::make_shared<LemmaMap>();
    QString error;
    QVERIFY2(map->load(kShippedCsv, &error), qPrintable(error));
    Tokenizer tokenizer;
    const QByteArray utf8 = m_text.toUtf8();
    tokenizer.feed_utf8(utf8.constData(), utf8.size());
    const TokenList tokens = tokenizer.finish();
    QVERIFY(tokens.has_letters());
    QVERIFY(tokens.words.size() > 10000);

    const WordLemmas lemmas(tokens, map);
    int mapped = 0;
    for (int d = 0; d < tokens.words.size(); ++d) {
        const std::string_view letters = tokens.letters_of(d);
        const std::optional<std::string_view> plain = map->find(letters.data(), letters.size());
        QCOMPARE(lemmas.mapped(d), plain.has_value());
        const std::string_view expected = plain ? *plain : letters;
        QVERIFY2(lemmas.lemma(lemmas.lemma_of(d)) == expected, qPrintable(tokens.words.at(d)));
        mapped += lemmas.mapped(d);
    }
    QVERIFY(mapped > 1000);

    // The count's lemma stage by letters against the same stage by texts
    // (a list without letters is looked up word by word).
    StatsWorkspace ws;
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("stopword.txt"), "the,and of"));
    TokenList by_text = tokens;
    by_text.letters.clear();
    by_text.letter_offsets.clear();
    QVERIFY(!by_text.has_letters());
    WordList from_letters;
    WordList from_texts;
    QVERIFY2(word_frequency(tokens, 1, ProgressFn(), &from_letters, &error, map.get()),
             qPrintable(error));
    QVERIFY2(word_frequency(by_text, 1, ProgressFn(), &from_texts, &error, map.get()),
             qPrintable(error));
    QCOMPARE(from_letters.size(), from_texts.size());
    for (int i = 0; i < from_letters.size(); ++i) {
        QCOMPARE(from_letters.at(i).word, from_texts.at(i).word);
        QCOMPARE(from_letters.at(i).count, from_texts.at(i).count);
    }
}

void TestCountPreparation::failures_as_before_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("want_tokens");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error"); // part of the reason
    QTest::addRow("lemma map missing")
        << Fault::MissingMap << false << false << QStringLiteral("cannot read the lemma map");
    QTest::addRow("lemma map missing, lemmas handed over")
        << Fault::MissingMap << true << false << QStringLiteral("cannot read the lemma map");
    QTest::addRow("lemma map with an unclosed quote")
        << Fault::UnclosedQuote << false << false << QStringLiteral("that is never closed");
    QTest::addRow("lemma map with an unclosed quote, lemmas handed over")
        << Fault::UnclosedQuote << true << false << QStringLiteral("that is never closed");
    // The document's failure comes first and is the one reported.
    QTest::addRow("document unreadable, lemma map missing")
        << Fault::DocumentAndMap << false << false
        << QStringLiteral("读取文档“a.txt”时出错（disk error）");
    // An unreadable stop-word list counts without stop words, as before.
    QTest::addRow("stop-word list unreadable")
        << Fault::StopwordFolder << false << true << QString();
}

void TestCountPreparation::failures_as_before()
{
    QFETCH(Fault, fault);
    QFETCH(bool, want_tokens);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    StatsWorkspace ws;
    QVERIFY(ws.make_small_dict(
        QStringLiteral("INSERT INTO englishwords VALUES ('cat', 'kat', 'a cat');\n"
                       "INSERT INTO englishwords VALUES ('the', 'dh', 'article');\n")));
    switch (fault) {
    case Fault::MissingMap:
    case Fault::DocumentAndMap:
        break;
    case Fault::UnclosedQuote:
        QVERIFY(ws.write_lemma_map("cats,cat\n\"ran,run\n"));
        break;
    case Fault::StopwordFolder:
        QVERIFY(ws.write_lemma_map("cats,cat\n"));
        QVERIFY(QDir().mkdir(QStringLiteral("stopword.txt")));
        break;
    }
    const QString text = QStringLiteral("the cats ran, the cat ran");
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("a.txt"), text.toUtf8()));
    std::unique_ptr<TextReadFault> read_fault;
    if (fault == Fault::DocumentAndMap)
        read_fault = std::make_unique<TextReadFault>(QStringLiteral("a.txt"), TextReading::Check, 0,
                                                     QStringLiteral("disk error"));

    const Record serial =
        run_count(false, QStringLiteral("a.txt"), QString(), RunFlags{}, want_tokens);
    const Record parallel =
        run_count(true, QStringLiteral("a.txt"), QString(), RunFlags{}, want_tokens);
    if (read_fault)
        QCOMPARE(read_fault->hits(), 2);
    const QString differs = difference(serial, parallel);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(parallel.ok, ok);
    if (!ok) {
        QVERIFY2(parallel.error.contains(error), qPrintable(parallel.error));
        QVERIFY(parallel.rows.isEmpty());
        // Nothing is handed over, and no lemma progress goes out, before
        // the failure.
        QCOMPARE(parallel.handed_over, 0);
        for (const QVector<int> &step : parallel.progress)
            QVERIFY(step.at(2) != 2);
    } else {
        QStringList words;
        for (const QStringList &row : parallel.rows)
            words << row.at(2) + QLatin1Char(':') + row.at(1);
        QCOMPARE(words, (QStringList{"the:2", "cat:2", "ran:2"}));
    }
}

void TestCountPreparation::stop_while_cutting_leaves_no_thread_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("stop_at"); // the stop request that says stop
    QTest::addRow("document, first request") << true << 1;
    QTest::addRow("document, while cutting") << true << 2;
    QTest::addRow("pasted, while cutting") << false << 2;
}

void TestCountPreparation::stop_while_cutting_leaves_no_thread()
{
    QFETCH(bool, document);
    QFETCH(int, stop_at);
    StatsWorkspace ws;
    qputenv("LEXMORA_RESOURCE_DIR", LEXMORA_SOURCE_DIR);
    const QString path = document ? QStringLiteral("book.txt") : QString();
    if (document)
        QVERIFY(StatsWorkspace::write_file(path, m_text.toUtf8()));
    const int threads = thread_count();
    QVERIFY(threads > 0);
    int asked = 0;
    const Record record =
        run_count(true, path, m_text, RunFlags{}, true, [&] { return ++asked >= stop_at; });
    QVERIFY(!record.ok);
    QCOMPARE(record.error, QStringLiteral("stopped"));
    QVERIFY(asked >= stop_at);
    QVERIFY(record.rows.isEmpty());
    QCOMPARE(record.handed_over, 0);
    QCOMPARE(thread_count(), threads);
}

QTEST_GUILESS_MAIN(TestCountPreparation)
#include "tst_count_preparation.moc"
