#include "../formats/xls_golden_cases.h"
#include "stats/statistics_workbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <sqlite3.h>

// Pins the bytes of a count-sized statistics workbook (both sheets, the
// part-of-speech grouping and summary, a shortened over-long cell). The
// digest was taken from this test's own output on the workbook code as it
// was before its building was reworked for speed (the same rows are checked
// cell by cell through xlrd in tst_statistics_workbook).
class TestStatisticsWorkbookBytes : public QObject
{
    Q_OBJECT

private slots:
    void countSizedWorkbookBytes();
    void wordClassMatchesWordTypes();
};

namespace {

// The writer tests' own generator: the same rows on every machine.
using xls_golden::Lcg;

QString letters(Lcg &random, int length)
{
    return xls_golden::latin_word(random, length);
}

QString chinese(Lcg &random, int length)
{
    return xls_golden::chinese_text(random, length);
}

// Meanings as dictionaries write them: class codes before dots, Chinese,
// brackets, ellipses, glued codes, and some with no code at all.
QString meaning(Lcg &random, int i)
{
    static const QStringList codes = {
        QStringLiteral("n."),    QStringLiteral("v."),    QStringLiteral("vi."),
        QStringLiteral("vt."),   QStringLiteral("a."),    QStringLiteral("adj."),
        QStringLiteral("adv."),  QStringLiteral("prep."), QStringLiteral("pron."),
        QStringLiteral("conj."), QStringLiteral("abbr."), QStringLiteral("int."),
        QStringLiteral("[计]"),  QStringLiteral("(pl.)"), QStringLiteral("...")};
    if (i % 17 == 0)
        return QString();
    QString text;
    const int parts = 1 + random.below(4);
    for (int p = 0; p < parts; ++p) {
        if (p > 0)
            text.append(random.below(2) ? QStringLiteral(" ") : QStringLiteral("；"));
        text.append(codes[random.below(codes.size())]);
        text.append(random.below(3) ? QStringLiteral(" ") : QString());
        text.append(chinese(random, 1 + random.below(12)));
        if (random.below(5) == 0)
            text.append(QStringLiteral(", ") + letters(random, 3));
    }
    return text;
}

} // namespace

void TestStatisticsWorkbookBytes::countSizedWorkbookBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    Lcg random(15);
    QVector<ResultRow> rows;
    const int count = 19345;
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.line = i;
        row.frequency = QString::number(count * 3 - i * 3 / 2);
        row.word =
            (i % 3 ? QStringLiteral("inter") : QString()) + letters(random, 2 + random.below(8));
        row.yinbiao = i % 11 == 0 ? QString() : QStringLiteral("ˈ%1ə").arg(letters(random, 3));
        row.mean = meaning(random, i);
        row.collins = i % 5 ? QString(1 + i % 5, QChar(0x2605)) : QString();
        row.dagang = i % 4 ? QStringLiteral("四级 六级 考研") : QString();
        row.my_dagang = i % 2 ? QStringLiteral("是我的大纲词汇") : QStringLiteral("否");
        rows.append(row);
    }
    rows[100].mean = QStringLiteral("n. ") + QString(40000, QChar(0x4E2D)); // shortened

    // The over-long meaning is cut on both sheets, each time with a warning.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "^sheet 词频统计, row 101, column 3: text of 40003 characters shortened to 32767$")));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "^sheet 词汇分类, row \\d+, column 3: text of 40003 characters shortened to 32767$")));
    StatisticsWorkbook workbook;
    workbook.begin();
    for (const ResultRow &row : rows)
        workbook.add_row(row);
    QString error;
    const bool saved = workbook.finish(rows, &error);
    QFile file(workbook.saved_path());
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QDir::setCurrent(old_cwd);
    QVERIFY2(saved, qPrintable(error));
    QVERIFY(opened);
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
             QByteArray("db677e6ae2f281970c5d50e628531fa53683c553e0ab3864676d4b64be638e61"));
}

// word_class is computed without get_word_type's intermediate strings; it
// must still name the first class of the test order among get_word_type's
// codes, for every meaning of the built-in dictionary and for the cases where
// the order of get_word_type's deletions matters.
void TestStatisticsWorkbookBytes::wordClassMatchesWordTypes()
{
    QStringList means = {
        QStringLiteral("....n."),
        QStringLiteral("n...v."),
        QStringLiteral(".(..).v."),
        QStringLiteral(".). .n."),
        QStringLiteral("n"),
        QStringLiteral("n."),
        QStringLiteral(".n."),
        QStringLiteral("a.b."),
        QStringLiteral("ad j."),
        QStringLiteral("v ."),
        QStringLiteral("[n]."),
        QStringLiteral("\\n."),
        QStringLiteral("vi,."),
        QStringLiteral("(v)."),
        QStringLiteral("v(.)."),
        QStringLiteral("...."),
        QStringLiteral("adj....adv."),
        QStringLiteral("中n文.v"),
        QStringLiteral("conj.pron."),
        QStringLiteral("N."),
        QStringLiteral("n。"),
        QStringLiteral("prep..vt."),
        QStringLiteral("\u00e0.n."),
        QString(),
        QStringLiteral("advv.pron."),
        QStringLiteral("adjx.n."),
        QStringLiteral(".......vt."),
        QStringLiteral("(.)(.)(.)adj."),
        QStringLiteral("nn.nnnnn.conj."),
        QStringLiteral("..(.v."),
        QStringLiteral("conjunction.a."),
        QStringLiteral("v..."),
        QStringLiteral("v...."),
    };
    const QByteArray path = QByteArray(LEXMORA_SOURCE_DIR) + "/data/Qt.dll";
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT meaning FROM englishwords", -1, &statement, nullptr),
             SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QString mean =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                              sqlite3_column_bytes(statement, 0));
        means << mean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    QVERIFY(means.size() > 100000);

    const QStringList order = {QStringLiteral("n"),    QStringLiteral("v"),
                               QStringLiteral("vi"),   QStringLiteral("vt"),
                               QStringLiteral("a"),    QStringLiteral("adj"),
                               QStringLiteral("adv"),  QStringLiteral("prep"),
                               QStringLiteral("pron"), QStringLiteral("conj")};
    QMap<QString, int> seen;
    for (const QString &mean : means) {
        const QStringList codes = get_word_type(mean);
        QString expected = QStringLiteral("other");
        for (const QString &code : order) {
            if (codes.contains(code)) {
                expected = code;
                break;
            }
        }
        const QString actual = word_class(mean);
        if (actual != expected)
            QFAIL(
                qPrintable(QStringLiteral("\"%1\": %2, expected %3").arg(mean, actual, expected)));
        ++seen[expected];
    }
    QCOMPARE(seen.size(), order.size() + 1); // every class occurs
}

QTEST_GUILESS_MAIN(TestStatisticsWorkbookBytes)

#include "tst_statistics_workbook_bytes.moc"
