// The ready-made lookup table beside the built-in dictionary (Qt.lookup.bin
// beside Qt.dll): every lookup through it must give the row that SQLite
// gives, and whenever the table is missing, damaged or made from another
// dictionary, SQLite must answer instead.

#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"
#include "stats/word_table.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QtEndian>
#include <QtTest>
#include <limits>

namespace {

const char note[] = "（请放入大词典）";
const QString kShippedDict = QStringLiteral(LEXMORA_SOURCE_DIR "/data/Qt.dll");

QStringList fields(const word_info &info)
{
    return {info.word, info.phonetic, info.meaning, info.collins, info.tags};
}

QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

// Runs the generator in tools/ for the Qt.dll in `folder`; its exit status.
int generate_table(const QString &folder)
{
    QProcess process;
    process.start(python(),
                  {QStringLiteral("-B"), QStringLiteral(LEXMORA_SOURCE_DIR "/tools/build_data.py"),
                   QStringLiteral("--word-table"), QStringLiteral("--out"), folder});
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitCode();
}

// Stems that share prefixes, ASCII and not, each with numbers appended.
const char *const kStems[] = {"inter", "intern", "internal", "a", "ab", "über", "naïve"};
constexpr int kPerStem = 400;

// A built-in dictionary whose values cover what a lookup must reproduce:
// NULL, integer, real and empty phonetics, a phonetic starting with a
// byte-order mark, integer, blob and empty meanings, multi-line meanings,
// repeated words (the first row wins), a blob word, an upper-case word and
// the empty word. `word_type` is the declared type of `word`; `last_meaning`
// the meaning of the last row, which stands on the file's last page.
QString fixture_sql(const QString &word_type = QStringLiteral("TEXT"),
                    const QString &last_meaning = QStringLiteral("yyy"))
{
    QStringList stems;
    for (const char *stem : kStems)
        stems.append(QStringLiteral("('%1')").arg(QString::fromUtf8(stem)));
    const QString words =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
            "%1), s(p) AS (VALUES %2), w(p, i, word) AS (SELECT p, i, p || i FROM s, n) ")
            .arg(kPerStem - 1)
            .arg(stems.join(QLatin1Char(',')));
    return QStringLiteral("CREATE TABLE englishwords (word %1, phonetic, meaning);\n")
               .arg(word_type) +
           words +
           QStringLiteral(
               "INSERT INTO englishwords SELECT word, "
               "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN i WHEN i % 17 = 0 THEN i + 0.5 "
               "WHEN i % 13 = 0 THEN '' WHEN i % 19 = 0 THEN char(65279) || 'bom' "
               "ELSE 'ˈp.' || word END, "
               "CASE WHEN i % 23 = 0 THEN 42 WHEN i % 29 = 0 THEN X'6869' "
               "WHEN i % 13 = 0 THEN '' "
               "ELSE 'n. ' || word || char(10) || '词义 ' || i || char(13, 10) || 'end' END "
               "FROM w;\n") +
           words +
           QStringLiteral("INSERT INTO englishwords SELECT word, 'second', 'later row' FROM w "
                          "WHERE i % 10 = 0;\n"
                          "INSERT INTO englishwords VALUES (X'626c6f62', 'b', 'blob word');\n"
                          "INSERT INTO englishwords VALUES ('Pear', 'peə', 'n. 梨');\n"
                          "INSERT INTO englishwords VALUES ('', 'e', 'the empty word');\n"
                          "INSERT INTO englishwords VALUES ('zebra', 'ˈzebrə', '%1');\n")
               .arg(last_meaning);
}

QStringList fixture_queries()
{
    QStringList queries = {QString(),
                           QStringLiteral("blob"),
                           QStringLiteral("Pear"),
                           QStringLiteral("pear"),
                           QStringLiteral("PEAR"),
                           QStringLiteral("zebra"),
                           QStringLiteral("newword"),
                           QStringLiteral("inter%"),
                           QStringLiteral("a_1")};
    for (const char *stem : kStems) {
        const QString s = QString::fromUtf8(stem);
        queries.append(s);
        for (int i = 0; i < kPerStem + 20; ++i) {
            const QString word = s + QString::number(i);
            queries.append(word);
            if (i % 3 == 0)
                queries.append(word.toUpper());
            if (i % 5 == 0)
                queries.append(word + QStringLiteral("x"));
        }
    }
    return queries;
}

// Every query's row from a fresh dictionary: in batches of `batch` words
// (the first batch decides whether the table is read whole or mapped), and
// for every seventh word a lookup of its own on another fresh one.
QVector<QStringList> rows_of(const QString &dictionary_path, const QStringList &queries,
                             int batch = std::numeric_limits<int>::max())
{
    SmallDictionary dictionary(dictionary_path);
    QString error;
    QVector<QStringList> rows;
    for (int from = 0; from < queries.size(); from += batch) {
        QVector<word_info> infos;
        QVector<bool> looked_up;
        if (dictionary.row_lookup_sorted(queries.mid(from, batch), StopFn(), &infos, &looked_up,
                                         &error) != Dictionary::Batch::Done) {
            qWarning("batch failed: %s", qPrintable(error));
            return {};
        }
        for (const word_info &info : infos)
            rows.append(fields(info));
    }
    SmallDictionary one_by_one(dictionary_path);
    for (int i = 0; i < queries.size(); i += 7) {
        word_info info;
        if (!one_by_one.row_lookup(queries.at(i), &info, &error)) {
            qWarning("lookup failed: %s", qPrintable(error));
            return {};
        }
        rows.append(fields(info));
    }
    return rows;
}

// The first difference between two row lists, or an empty text.
QString first_difference(const QVector<QStringList> &a, const QVector<QStringList> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 rows against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return QStringLiteral("row %1: %2 against %3")
                .arg(i)
                .arg(a.at(i).join(QLatin1Char('|')), b.at(i).join(QLatin1Char('|')));
    }
    return QString();
}

// CRC-32 as zlib computes it, for a header made whole again.
quint32 crc32_of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray read_all(const QString &path)
{
    return StatsWorkspace::read_bytes(path);
}

bool write_all(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    return StatsWorkspace::write_file(path, bytes);
}

} // namespace

class TestWordTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("LEXMORA_DICT_NOTFOUND_NOTE", note); }
    void cleanupTestCase() { qunsetenv("LEXMORA_DICT_NOTFOUND_NOTE"); }
    void shipped_table_gives_sqlite_rows();
    void shipped_table_is_made_again_byte_for_byte();
    void table_steps_aside_data();
    void table_steps_aside();
};

void TestWordTable::shipped_table_gives_sqlite_rows()
{
    // The shipped table must belong to the shipped dictionary.
    WordTable table;
    QVERIFY(table.open(WordTable::path_for(kShippedDict), kShippedDict));
    table.close();

    // The same dictionary without a table beside it: SQLite alone.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("Qt.dll"));
    QVERIFY(QFile::copy(kShippedDict, plain));
    QVERIFY(!QFile::exists(WordTable::path_for(plain)));

    // Every stored word, and near it: upper-case, plural, shortened forms,
    // words with letters beyond ASCII, LIKE's wildcards and the empty word.
    QStringList queries;
    {
        SqliteDatabase db;
        QString error;
        QVERIFY2(db.open_read_only(plain, &error), qPrintable(error));
        SqliteStatement statement;
        QVERIFY2(statement.prepare(db, QStringLiteral("SELECT word FROM englishwords"), &error),
                 qPrintable(error));
        while (statement.step(&error) == SqliteStatement::Step::Row)
            queries.append(statement.column_text(0));
    }
    QVERIFY(queries.size() > 100000);
    const int stored = queries.size();
    for (int i = 0; i < stored; ++i) {
        const QString &word = queries.at(i);
        if (i % 3 == 0)
            queries.append(word.toUpper());
        if (i % 2 == 0)
            queries.append(word + QStringLiteral("s"));
        if (i % 5 == 0)
            queries.append(word.left(word.size() - 1));
    }
    for (const char *word : {"naïve", "café", "über", "straße", "日本", "ﬁne", "%", "a_b", ""})
        queries.append(QString::fromUtf8(word));

    const QVector<QStringList> expected = rows_of(plain, queries);
    const QVector<QStringList> actual = rows_of(kShippedDict, queries);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(first_difference(actual, expected), QString());
    // Not a comparison of two empty answers: most stored words are found.
    int found = 0;
    for (int i = 0; i < stored; ++i)
        found += actual.at(i).at(3) == QLatin1String("-");
    QVERIFY2(found > stored * 9 / 10, qPrintable(QString::number(found)));
}

void TestWordTable::shipped_table_is_made_again_byte_for_byte()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(kShippedDict, dir.filePath(QStringLiteral("Qt.dll"))));
    QCOMPARE(generate_table(dir.path()), 0);
    const QByteArray made = read_all(dir.filePath(QStringLiteral("Qt.lookup.bin")));
    QVERIFY(!made.isEmpty());
    QVERIFY(made == read_all(WordTable::path_for(kShippedDict)));
}

enum class Change {
    None,
    RemoveTable,
    TruncateTable,
    ChangeDictionary,  // a row added and one changed through SQLite
    ForeignDictionary, // another dictionary of the same size and header
    DamageRecord,      // one meaning's text in the table altered
    DamageSlot,        // one slot of the table altered
    DamageHeader,      // the table's count of records altered
    OlderLayout,       // the magic of the layout placed by the hash before
    CollatedColumn,    // `word` compares regardless of case
};
Q_DECLARE_METATYPE(Change)

void TestWordTable::table_steps_aside_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("table_used");
    QTest::addRow("table as made") << Change::None << true;
    QTest::addRow("missing") << Change::RemoveTable << false;
    QTest::addRow("truncated") << Change::TruncateTable << false;
    QTest::addRow("stale: dictionary changed after it") << Change::ChangeDictionary << false;
    QTest::addRow("stale: another dictionary, same size and header")
        << Change::ForeignDictionary << false;
    QTest::addRow("damaged record: SQLite from there on") << Change::DamageRecord << true;
    QTest::addRow("damaged slot: SQLite from there on") << Change::DamageSlot << true;
    QTest::addRow("damaged header") << Change::DamageHeader << false;
    // Its words stand where another hash put them: never searched.
    QTest::addRow("older layout, header whole") << Change::OlderLayout << false;
    QTest::addRow("collated word column: no table made") << Change::CollatedColumn << false;
}

void TestWordTable::table_steps_aside()
{
    QFETCH(Change, change);
    QFETCH(bool, table_used);

    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("t")) && root.mkpath(QStringLiteral("ref")));
    const QString dict = dir.filePath(QStringLiteral("t/Qt.dll"));
    const QString reference = dir.filePath(QStringLiteral("ref/Qt.dll"));
    const QString table_path = WordTable::path_for(dict);
    const QString sql = change == Change::CollatedColumn
                            ? fixture_sql(QStringLiteral("TEXT COLLATE NOCASE"))
                            : fixture_sql();
    QVERIFY(StatsWorkspace::run_sql(dict, sql));
    QVERIFY(StatsWorkspace::run_sql(reference, sql));
    const int generated = generate_table(dir.filePath(QStringLiteral("t")));
    if (change == Change::CollatedColumn) {
        QVERIFY(generated != 0);
        QVERIFY(!QFile::exists(table_path));
    } else {
        QCOMPARE(generated, 0);
    }

    QByteArray bytes = read_all(table_path);
    switch (change) {
    case Change::None:
    case Change::CollatedColumn:
        break;
    case Change::RemoveTable:
        QVERIFY(QFile::remove(table_path));
        break;
    case Change::TruncateTable:
        QVERIFY(write_all(table_path, bytes.left(bytes.size() - 100)));
        break;
    case Change::ChangeDictionary: {
        const QString edit =
            QStringLiteral("INSERT INTO englishwords VALUES ('newword', 'njuː', 'n. 新词');\n"
                           "UPDATE englishwords SET meaning = 'changed' WHERE word = 'inter1';\n");
        QVERIFY(StatsWorkspace::run_sql(dict, edit));
        QVERIFY(StatsWorkspace::run_sql(reference, edit));
        break;
    }
    case Change::ForeignDictionary: {
        // Written afresh the same way, one meaning on the last page differs.
        const QString other = fixture_sql(QStringLiteral("TEXT"), QStringLiteral("zzz"));
        QVERIFY(StatsWorkspace::run_sql(dir.filePath(QStringLiteral("other.dll")), other));
        const QByteArray before = read_all(dict);
        const QByteArray after = read_all(dir.filePath(QStringLiteral("other.dll")));
        QCOMPARE(after.size(), before.size());
        QVERIFY(after.left(100) == before.left(100));
        QVERIFY(after != before);
        QVERIFY(write_all(dict, after));
        QVERIFY(write_all(reference, after));
        break;
    }
    case Change::DamageRecord: {
        const int at = bytes.indexOf(QByteArrayLiteral("n. inter12 "));
        QVERIFY(at > 0);
        bytes[at] = 'm';
        QVERIFY(write_all(table_path, bytes));
        break;
    }
    case Change::DamageSlot: {
        // The first eight slots that hold a record, emptied: their words
        // would read as missing. The slots (4 bytes, the record's offset in
        // the low bits) follow the header and one check for each block.
        const int block_count = int(qFromLittleEndian<quint32>(bytes.constData() + 144));
        const int offset_bits = int(qFromLittleEndian<quint32>(bytes.constData() + 148));
        QVERIFY(offset_bits > 0 && offset_bits < 32);
        const quint32 offset_mask = (quint32(1) << offset_bits) - 1;
        int at = 160 + 8 * block_count;
        for (int emptied = 0; emptied < 8; at += 4) {
            QVERIFY(at + 4 <= bytes.size());
            if ((qFromLittleEndian<quint32>(bytes.constData() + at) & offset_mask) != 0) {
                bytes.replace(at, 4, QByteArray(4, '\0'));
                ++emptied;
            }
        }
        QVERIFY(write_all(table_path, bytes));
        break;
    }
    case Change::DamageHeader:
        bytes[124] = char(bytes[124] ^ 1);
        QVERIFY(write_all(table_path, bytes));
        break;
    case Change::OlderLayout:
        QVERIFY(bytes.startsWith("LXWORDS3"));
        bytes[7] = '2';
        char crc[4];
        qToLittleEndian<quint32>(crc32_of(bytes.left(152)), crc);
        bytes.replace(152, 4, crc, 4);
        QVERIFY(write_all(table_path, bytes));
        break;
    }

    for (const WordTable::Access access : {WordTable::Access::Map, WordTable::Access::Read}) {
        WordTable table;
        QCOMPARE(table.open(table_path, dict, access), table_used);
        QCOMPARE(table.is_read(), table_used && access == WordTable::Access::Read);
        table.close();
        QVERIFY(!table.is_open());
    }

    const QStringList queries = fixture_queries();
    QVERIFY(queries.size() >= SmallDictionary::kReadTableFrom);
    const QVector<QStringList> expected = rows_of(reference, queries);
    QVERIFY(!expected.isEmpty());
    // One batch reads the table; short ones map it.
    QCOMPARE(first_difference(rows_of(dict, queries), expected), QString());
    QCOMPARE(
        first_difference(rows_of(dict, queries, SmallDictionary::kReadTableFrom - 1), expected),
        QString());
    // The fixture's values are looked up, not all missing.
    QCOMPARE(expected.at(queries.indexOf(QStringLiteral("inter2"))).at(2),
             QStringLiteral("n. inter2 词义 2\r end"));
}

QTEST_GUILESS_MAIN(TestWordTable)
#include "tst_word_table.moc"
