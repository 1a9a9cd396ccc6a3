// The ready-made rank table against the wordranks table it stands for: every
// row of the shipped dictionary, and the fallback to SQLite when the table
// is missing, damaged or made from another state of the dictionary.

#include "common/resource_path.h"
#include "profile/rank_table.h"
#include "profile/vocabulary_profile.h"
#include "profile_fixture.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>
#include <zlib.h>

using namespace profile;

namespace {

// The table written by tools/build_data.py, the program's only writer of it.
bool write_table(const QString &dictionary, const QString &table)
{
    QProcess python;
    // -B stops Python from writing a __pycache__ folder into the source tree when it imports
    // build_data. With -c, sys.argv[0] is "-c" itself, so the tools folder, the dictionary and the
    // table arrive as arguments 1 to 3.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-B"), QStringLiteral("-c"),
                  QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import build_data; "
                                 "build_data.write_ranks_binary(sys.argv[2], sys.argv[3])"),
                  QStringLiteral(LEXMORA_SOURCE_DIR "/tools"), dictionary, table});
    // An exception in build_data.py ends the interpreter with a nonzero code, so a failed write is
    // reported here and not taken later for a refused table.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("build_data.py failed: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

QStringList figures(const VocabularyProfile &p)
{
    QStringList out;
    for (const BandRow &b : p.bands)
        out << QStringLiteral("%1 %2 %3").arg(b.label).arg(b.running).arg(b.lemmas);
    for (const LevelRow &l : p.levels)
        out << QStringLiteral("%1 %2 %3").arg(l.name).arg(l.running).arg(l.cumulative_running);
    out << QStringLiteral("known %1 %2").arg(p.known_running).arg(p.known_lemmas);
    for (const NextRow &n : p.next)
        out << QStringLiteral("next %1 %2 %3 %4")
                   .arg(n.lemma)
                   .arg(n.count)
                   .arg(n.covered_after)
                   .arg(n.meaning);
    return out;
}

// The fixture must have been written before the call. Failures go to qFatal because QVERIFY
// returns without a value and so cannot be used in a function that returns a profile.
VocabularyProfile fixture_profile()
{
    ProfileInput input;
    QString error;
    if (!add_known_set(QStringLiteral("level:中考"), &input.known, &error))
        qFatal("%s", qPrintable(error));
    VocabularyProfile p;
    if (!make_profile(QString::fromUtf8(profile_fixture::kText), input, &p, &error))
        qFatal("profile failed: %s", qPrintable(error));
    return p;
}

// Stores the value with its low byte first, whatever the host's byte order: 13 becomes 0D 00 00
// 00. The four bytes from "at" on must already exist in the array.
void put_u32(QByteArray *bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char((value >> (8 * i)) & 0xFF);
}

bool rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    change(bytes);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestRankTable : public QObject
{
    Q_OBJECT

private slots:
    void shipped_table_equals_wordranks();
    void unusable_table_gives_way_to_sqlite_data();
    void unusable_table_gives_way_to_sqlite();
    void changed_dictionary_is_read_afresh();
};

void TestRankTable::shipped_table_equals_wordranks()
{
    // Every row of the shipped dictionary: the table's facts equal those read
    // through SQLite from a copy that has no table beside it.
    const QString shipped = resource_path(QStringLiteral("./data/Qt.dll"));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Qt.dll"));
    QVERIFY(QFile::copy(shipped, copy));
    WordFacts table_facts(shipped);
    WordFacts sqlite_facts(copy);
    QVERIFY(table_facts.uses_rank_table());
    QVERIFY(!sqlite_facts.uses_rank_table());

    RankTable table;
    QString why;
    QVERIFY2(table.load(RankTable::path_for(shipped), shipped, &why), qPrintable(why));
    SqliteDatabase db;
    SqliteStatement rows;
    QString error;
    QVERIFY(db.open_read_only(shipped, &error));
    QVERIFY(
        rows.prepare(db, QStringLiteral("SELECT word, collins, bnc, frq FROM wordranks"), &error));
    int count = 0;
    int ranked = 0;
    int tagged = 0;
    QStringList words;
    while (rows.step(&error) == SqliteStatement::Step::Row) {
        const QString word = rows.column_text(0);
        words << word;
        const QByteArray utf8 = word.toUtf8();
        RankTable::Row row;
        QVERIFY2(table.find(utf8.constData(), std::size_t(utf8.size()), &row), qPrintable(word));
        QCOMPARE(qint64(row.collins), rows.column_int64(1));
        QCOMPARE(qint64(row.bnc), rows.column_int64(2));
        QCOMPARE(qint64(row.frq), rows.column_int64(3));
        ++count;
    }
    QCOMPARE(table.size(), count);
    QVERIFY(count > 50000);
    // Absent words, and words that differ from one only in case or length.
    words << QStringLiteral("zzzqx") << QStringLiteral("Apple") << QStringLiteral("appl")
          << QStringLiteral("apples") << QString();
    for (const QString &word : words) {
        LemmaFacts a;
        LemmaFacts b;
        QVERIFY(table_facts.facts(word, &a, &error));
        QVERIFY(sqlite_facts.facts(word, &b, &error));
        QVERIFY2(a.rank == b.rank && a.levels == b.levels && a.level == b.level, qPrintable(word));
        ranked += a.rank > 0;
        tagged += a.levels != 0;
    }
    QVERIFY(ranked > 40000);
    QVERIFY(tagged > 10000);

    // All at once, as the profile asks, in an order unlike the table's:
    // the searches run ahead of each other and must not mix up their words.
    std::reverse(words.begin(), words.end());
    words << words.mid(0, 40); // again, and fewer than a run-ahead apart
    std::vector<QByteArray> utf8s;
    for (const QString &word : words)
        utf8s.push_back(word.toUtf8());
    std::vector<std::string_view> views;
    for (const QByteArray &utf8 : utf8s)
        views.emplace_back(utf8.constData(), std::size_t(utf8.size()));
    std::vector<LemmaFacts> from_table;
    std::vector<LemmaFacts> from_sqlite;
    QVERIFY(table_facts.facts(views, &from_table, &error));
    QVERIFY(sqlite_facts.facts(views, &from_sqlite, &error));
    QCOMPARE(from_table.size(), views.size());
    QCOMPARE(from_sqlite.size(), views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        const LemmaFacts &a = from_table[i];
        const LemmaFacts &b = from_sqlite[i];
        QVERIFY2(a.rank == b.rank && a.levels == b.levels && a.level == b.level,
                 qPrintable(words.at(int(i))));
    }
    // Fewer words than the search runs ahead.
    std::vector<LemmaFacts> few;
    QVERIFY(table_facts.facts(std::vector<std::string_view>(views.begin(), views.begin() + 3), &few,
                              &error));
    QCOMPARE(few.size(), std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i)
        QVERIFY(few[i].rank == from_sqlite[i].rank && few[i].levels == from_sqlite[i].levels);
}

void TestRankTable::unusable_table_gives_way_to_sqlite_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("used");
    QTest::addRow("whole") << QString() << true;
    QTest::addRow("missing") << QStringLiteral("remove") << false;
    QTest::addRow("cut short") << QStringLiteral("truncate") << false;
    QTest::addRow("longer") << QStringLiteral("append") << false;
    // The layout before the current hash: its words stand elsewhere.
    QTest::addRow("an older rank table") << QStringLiteral("magic") << false;
    // Every word tagged with every level: only the CRC tells.
    QTest::addRow("levels overwritten") << QStringLiteral("levels") << false;
    QTest::addRow("bucket past the rows") << QStringLiteral("bucket") << false;
    QTest::addRow("made from the shipped dictionary") << QStringLiteral("foreign") << false;
}

void TestRankTable::unusable_table_gives_way_to_sqlite()
{
    QFETCH(QString, damage);
    QFETCH(bool, used);
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    // The figures read through SQLite, before any table exists.
    const QStringList expected = figures(fixture_profile());
    QVERIFY(expected.contains(QStringLiteral("next run 2 9 v. 跑\n n. 奔跑")));

    const QString dictionary = ws.small_dict_path();
    const QString table = RankTable::path_for(dictionary);
    QCOMPARE(table, ws.resources() + QStringLiteral("/data/Qt.ranks.bin"));
    QVERIFY(write_table(dictionary, table));
    QFile file(table);
    const qint64 size = file.size();
    const int rows = 8;
    const int buckets = 1024;
    const int levels_at = 48 + 4 * (buckets + 1) + 4 * (rows + 1) + 4 * rows;
    if (damage == QLatin1String("remove")) {
        QVERIFY(QFile::remove(table));
    } else if (damage == QLatin1String("truncate")) {
        QVERIFY(file.resize(size - 1));
    } else if (damage == QLatin1String("append")) {
        QVERIFY(rewrite(table, [](QByteArray &b) { b.append('\0'); }));
    } else if (damage == QLatin1String("magic")) {
        QVERIFY(rewrite(table, [](QByteArray &b) { b[7] = '1'; }));
    } else if (damage == QLatin1String("levels")) {
        QVERIFY(rewrite(table, [&](QByteArray &b) {
            for (int i = 0; i < rows; ++i)
                b[levels_at + i] = char(0xFF);
        }));
    } else if (damage == QLatin1String("bucket")) {
        // A bucket end beyond the rows, with the CRC made to fit: the
        // structure check alone refuses it.
        QVERIFY(rewrite(table, [&](QByteArray &b) {
            put_u32(&b, 48 + 4 * 3, rows + 5);
            put_u32(&b, 32,
                    quint32(crc32(0, reinterpret_cast<const uchar *>(b.constData()) + 48,
                                  uInt(b.size() - 48))));
        }));
    } else if (damage == QLatin1String("foreign")) {
        QVERIFY(QFile::remove(table));
        QVERIFY(QFile::copy(QStringLiteral(LEXMORA_SOURCE_DIR "/data/Qt.ranks.bin"), table));
    }

    WordFacts facts{QString()};
    QCOMPARE(facts.uses_rank_table(), used);
    QCOMPARE(figures(fixture_profile()), expected);
}

void TestRankTable::changed_dictionary_is_read_afresh()
{
    // The dictionary changed in place after the table was made (same size):
    // its SQLite header tells, and the profile reads the new ranks.
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    const QString dictionary = ws.small_dict_path();
    QVERIFY(write_table(dictionary, RankTable::path_for(dictionary)));
    QVERIFY(WordFacts(QString()).uses_rank_table());
    const VocabularyProfile before = fixture_profile();
    QCOMPARE(before.bands.at(1).running, 2); // cat, rank 1500

    const qint64 size = QFileInfo(dictionary).size();
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sqlite3, sys\n"
                        "con = sqlite3.connect(sys.argv[1])\n"
                        "con.execute(\"UPDATE wordranks SET frq = 25000 WHERE word = 'cat'\")\n"
                        "con.commit()\n"),
         dictionary});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    QCOMPARE(QFileInfo(dictionary).size(), size);

    QVERIFY(!WordFacts(QString()).uses_rank_table());
    const VocabularyProfile after = fixture_profile();
    QCOMPARE(after.bands.at(1).running, 0);
    QCOMPARE(after.bands.last().running, before.bands.last().running + 2);
}

QTEST_GUILESS_MAIN(TestRankTable)
#include "tst_rank_table.moc"
