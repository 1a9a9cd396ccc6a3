// The ready-made lemma table (lemma.en.r2a.bin beside the CSV): it must give
// every form the lemma that parsing the CSV gives, and step aside whenever it
// does not belong to the CSV beside it or is damaged.

#include "stats/csv_reader.h"
#include "stats/lemma_map.h"
#include "stats_workspace.h"

#include <QProcess>
#include <QtEndian>
#include <QtTest>

namespace {

// Loads one lemma CSV twice, once through LemmaMap::load, which may use the binary table beside
// it, and once through load_from_utf8, which parses the text, and compares both maps word by word.
// The shipped pair is read from the source tree, while small CSVs get a fresh table from the
// generator in a temporary workspace. The last test builds a valid pair, alters one side and
// expects load to fall back to the CSV. Checks of is_mapped() tell which source answered; without
// them a silent fallback would compare the parse with itself.
const QString kShippedCsv = QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv");

// Writes the table for the CSV in `folder` with the generator in tools/.
bool generate_binary(const QString &folder)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-B"), QStringLiteral(LEXMORA_SOURCE_DIR "/tools/build_data.py"),
                  QStringLiteral("--lemma-binary"), QStringLiteral("--out"), folder});
    // waitForFinished also returns false when the interpreter cannot be started, so this covers a
    // missing python3, a run of over 60 seconds and a script that exits with an error.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("build_data.py failed: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Every form of a CSV, in file order (header-named columns, as the map reads).
std::vector<std::string> forms_of(const QByteArray &csv_bytes)
{
    std::vector<std::string> forms;
    std::size_t column = std::string::npos;
    csv::for_each_record(
        csv_bytes.constData(), csv_bytes.size(), [&](const std::vector<std::string> &fields) {
            if (column == std::string::npos) {
                column = std::size_t(std::find(fields.begin(), fields.end(), "after_word") -
                                     fields.begin());
                return;
            }
            if (column < fields.size())
                forms.push_back(fields[column]);
        });
    return forms;
}

// Compares the lemma of every form, and of near misses, between two maps.
int differences(const LemmaMap &a, const LemmaMap &b, const std::vector<std::string> &forms)
{
    int differing = 0;
    for (const std::string &form : forms) {
        // "went" is looked up as "went", "wents" and "we", so words missing from the table are
        // compared too. The half is cut by bytes and may split a UTF-8 character or be empty; both
        // maps get the same bytes.
        for (const std::string &word : {form, form + "s", form.substr(0, form.size() / 2)}) {
            const auto x = a.find(word.data(), word.size());
            const auto y = b.find(word.data(), word.size());
            // When both maps miss, x is empty and must not be dereferenced, hence the test of x
            // before *x.
            if (x.has_value() != y.has_value() || (x && *x != *y))
                ++differing;
        }
    }
    return differing;
}

// Overwrites four bytes in place, so the table keeps its size and only the chosen number changes.
// The byte order is fixed as little-endian whatever the host uses.
void put_u32(QByteArray *bytes, int at, quint32 value)
{
    char le[4];
    qToLittleEndian<quint32>(value, le);
    bytes->replace(at, 4, le, 4);
}

} // namespace

class TestLemmaTable : public QObject
{
    Q_OBJECT

private slots:
    void shipped_table_matches_csv_parse();
    // Qt Test calls the slot with the _data suffix first, then runs the test once for each row it
    // added.
    void generated_table_matches_csv_parse_data();
    void generated_table_matches_csv_parse();
    void csv_wins_over_table_data();
    void csv_wins_over_table();
};

void TestLemmaTable::shipped_table_matches_csv_parse()
{
    const QByteArray csv_bytes = StatsWorkspace::read_bytes(kShippedCsv);
    QVERIFY(!csv_bytes.isEmpty());
    LemmaMap mapped;
    QString error;
    QVERIFY2(mapped.load(kShippedCsv, &error), qPrintable(error));
    QVERIFY(mapped.is_mapped());
    LemmaMap parsed;
    QVERIFY2(parsed.load_from_utf8(csv_bytes, &error), qPrintable(error));
    QVERIFY(!parsed.is_mapped());

    const std::vector<std::string> forms = forms_of(csv_bytes);
    // The fixed count also keeps the comparison below from passing on an empty list of forms.
    QCOMPARE(forms.size(), std::size_t(88079));
    QCOMPARE(mapped.size(), parsed.size());
    QCOMPARE(differences(mapped, parsed, forms), 0);
    QCOMPARE(mapped.lemma(QStringLiteral("went")), QStringLiteral("go"));
    QCOMPARE(mapped.lemma(QStringLiteral("they")), QStringLiteral("they"));
}

// CSVs that the generator must read as the program does.
void TestLemmaTable::generated_table_matches_csv_parse_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addRow("last record of a form wins")
        << QByteArray("after_word,real_word\nwent,wend\nis,be\nwent,go\n");
    QTest::addRow("columns named by the header, byte-order mark")
        << QByteArray("\xEF\xBB\xBFreal_word,note,after_word\nbe,x,is\ngo,,went\n");
    QTest::addRow("quoted fields, CR LF, a short record")
        << QByteArray("after_word,real_word\r\n\"a,b\",\"say \"\"hi\"\"\"\r\nlone\r\n"
                      "caf\xC3\xA9,caf\xC3\xA9s\r\n");
    // Form 100 gets lemma3, since 100 % 97 is 3. Half of "form1234" is "form", a prefix of all the
    // forms but not one itself.
    QByteArray many("after_word,real_word\n");
    for (int i = 0; i < 5000; ++i)
        many += "form" + QByteArray::number(i) + ",lemma" + QByteArray::number(i % 97) + "\n";
    QTest::addRow("thousands of forms sharing prefixes") << many;
}

void TestLemmaTable::generated_table_matches_csv_parse()
{
    QFETCH(QByteArray, csv);
    StatsWorkspace ws;
    QVERIFY(ws.write_file(ws.lemma_map_path(), csv));
    QVERIFY(generate_binary(ws.resources() + QStringLiteral("/data")));
    LemmaMap mapped;
    QString error;
    QVERIFY2(mapped.load(ws.lemma_map_path(), &error), qPrintable(error));
    QVERIFY(mapped.is_mapped());
    LemmaMap parsed;
    QVERIFY2(parsed.load_from_utf8(csv, &error), qPrintable(error));
    QCOMPARE(mapped.size(), parsed.size());
    std::vector<std::string> forms = forms_of(csv);
    // A form only in the quoted-field CSV; in the others it is one more word that both maps must
    // miss.
    forms.push_back("a,b");
    QCOMPARE(differences(mapped, parsed, forms), 0);
}

enum class Change {
    None,
    SameSizeEdit,
    AddedLine,
    UnclosedQuote,
    Truncated,
    BadMagic,
    SlotPastEntries,
    EntryPastStrings
};
// Lets QTest::addColumn and QFETCH carry the enum, which they store by its metatype.
Q_DECLARE_METATYPE(Change)

void TestLemmaTable::csv_wins_over_table_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("went");  // its lemma after the change
    QTest::addColumn<QString>("error"); // part of the load error, or empty
    QTest::addRow("unchanged") << Change::None << true << "go" << QString();
    QTest::addRow("CSV edited, same size") << Change::SameSizeEdit << false << "ga" << QString();
    QTest::addRow("CSV grew") << Change::AddedLine << false << "go" << QString();
    QTest::addRow("CSV unclosed quote")
        << Change::UnclosedQuote << false << "" << QStringLiteral("in line 3 that is never closed");
    QTest::addRow("table truncated") << Change::Truncated << false << "go" << QString();
    QTest::addRow("table magic") << Change::BadMagic << false << "go" << QString();
    QTest::addRow("slot past the entries") << Change::SlotPastEntries << false << "go" << QString();
    QTest::addRow("entry past the strings")
        << Change::EntryPastStrings << false << "go" << QString();
}

void TestLemmaTable::csv_wins_over_table()
{
    QFETCH(Change, change);
    QFETCH(bool, mapped);
    QFETCH(QString, went);
    QFETCH(QString, error);
    StatsWorkspace ws;
    QVERIFY(ws.write_lemma_map("is,be\nwent,go\n"));
    QVERIFY(generate_binary(ws.resources() + QStringLiteral("/data")));
    const QString binary = LemmaMap::binary_path(ws.lemma_map_path());
    QByteArray table = StatsWorkspace::read_bytes(binary);
    QVERIFY(table.size() > 32);
    const auto slot_count = qFromLittleEndian<quint32>(table.constData() + 24);
    switch (change) {
    case Change::None:
        break;
    case Change::SameSizeEdit:
        QVERIFY(ws.write_lemma_map("is,be\nwent,ga\n"));
        break;
    case Change::AddedLine:
        QVERIFY(ws.write_lemma_map("is,be\nwent,go\ncats,cat\n"));
        break;
    case Change::UnclosedQuote:
        QVERIFY(ws.write_lemma_map("is,be\n\"went,go\n"));
        break;
    case Change::Truncated:
        table.chop(1);
        break;
    case Change::BadMagic:
        table[7] = '1'; // the layout before the current hash
        break;
    case Change::SlotPastEntries:
        for (quint32 i = 0; i < slot_count; ++i) {
            const int at = int(32 + 4 * i);
            if (qFromLittleEndian<quint32>(table.constData() + at) != 0)
                put_u32(&table, at, 3); // two entries only
        }
        break;
    case Change::EntryPastStrings:
        // The second entry's lemma size.
        put_u32(&table, int(32 + 4 * slot_count + 16 + 12), 0x7FFFFFFF);
        break;
    }
    QVERIFY(ws.write_file(binary, table));

    LemmaMap map;
    QString reason;
    const bool loaded = map.load(ws.lemma_map_path(), &reason);
    if (!error.isEmpty()) {
        QVERIFY(!loaded);
        QVERIFY2(reason.contains(error), qPrintable(reason));
        return;
    }
    QVERIFY2(loaded, qPrintable(reason));
    QCOMPARE(map.is_mapped(), mapped);
    QCOMPARE(map.lemma(QStringLiteral("went")), went);
    QCOMPARE(map.lemma(QStringLiteral("is")), QStringLiteral("be"));
    QCOMPARE(map.lemma(QStringLiteral("be")), QStringLiteral("be"));
}

QTEST_GUILESS_MAIN(TestLemmaTable)
#include "tst_lemma_table.moc"
