#include "../formats/xls_dump.h"
#include "../formats/xls_golden_cases.h"
#include "stats/statistics_workbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>

// StatisticsWorkbook::finish builds the part-of-speech sheet from the word
// sheet's records and writes the word sheet's strings on a second thread;
// the General finish takes the general path, cell by cell on one thread.
// Both must save the same bytes, whatever the rows.
class TestWorkbookFinishPaths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameBytesBothPaths_data();
    void sameBytesBothPaths();
    void countSizedReadBack();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_old_cwd;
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

// Count-like rows: repeated frequencies and tags, IPA, Chinese meanings
// with class codes; some meanings of thousands of characters (strings that
// cross the string table's record ends, with surrogate pairs near them),
// one past a cell's limit (shortened), empty cells, and texts past Latin-1
// in every column.
QVector<ResultRow> make_rows(int count, std::uint32_t seed)
{
    static const QStringList codes = {QStringLiteral("n. "),    QStringLiteral("v. "),
                                      QStringLiteral("vt. "),   QStringLiteral("adj. "),
                                      QStringLiteral("adv. "),  QStringLiteral("prep. "),
                                      QStringLiteral("abbr. "), QStringLiteral("[计] ")};
    Lcg random(seed);
    QVector<ResultRow> rows;
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.line = i;
        row.frequency = QString::number(std::max(1, 5 * count / (i + 1)));
        row.word = (i % 3 ? QStringLiteral("inter") : QString()) +
                   letters(random, 2 + random.below(8)) +
                   QString::number(i, 36); // one row per word
        if (i % 97 == 0)
            row.word += QStringLiteral("é");
        row.yinbiao = i % 11 == 0 ? QString() : QStringLiteral("ˈ%1ə").arg(letters(random, 3));
        if (i % 9 != 0) {
            for (int p = 0, parts = 1 + random.below(3); p < parts; ++p)
                row.mean += codes[random.below(codes.size())] +
                            chinese(random, 1 + random.below(12)) + QStringLiteral("；");
        }
        if (i % 1500 == 7) {
            row.mean += QString(3000 + random.below(6000), QChar(0x4E2D));
            row.mean += QStringLiteral("😀") + letters(random, 4000);
        }
        row.collins = i % 5 ? QString(i % 5, QChar(0x2605)) : QString();
        row.dagang = i % 4 ? QStringLiteral("四级 六级 考研") : QString();
        row.my_dagang = i % 2 ? QStringLiteral("是我的大纲词汇") : QStringLiteral("否");
        rows.append(row);
    }
    if (count > 100)
        rows[100].mean = QStringLiteral("n. ") + QString(40000, QChar(0x4E2D));
    return rows;
}

// The same texts, each with data of its own.
QVector<ResultRow> copied(const QVector<ResultRow> &rows)
{
    auto copy = [](const QString &text) { return QString(text.constData(), text.size()); };
    QVector<ResultRow> result;
    for (const ResultRow &row : rows) {
        result.append({row.line, copy(row.frequency), copy(row.word), copy(row.yinbiao),
                       copy(row.mean), copy(row.collins), copy(row.dagang), copy(row.my_dagang)});
    }
    return result;
}

enum class Feed { Same, Copies, Reversed, Changed };

// The workbook's bytes: rows added as `feed` says, then finish.
QByteArray saved_bytes(const QVector<ResultRow> &rows, Feed feed, bool fast,
                       QString *path = nullptr)
{
    StatisticsWorkbook workbook(fast ? StatisticsWorkbook::Finish::Fast
                                     : StatisticsWorkbook::Finish::General);
    workbook.begin();
    workbook.expect_rows(rows.size());
    if (feed == Feed::Reversed) {
        for (int i = rows.size() - 1; i >= 0; --i)
            workbook.add_row(rows[i]);
    } else {
        for (const ResultRow &row : rows)
            workbook.add_row(row);
    }
    QVector<ResultRow> given = feed == Feed::Copies ? copied(rows) : rows;
    if (feed == Feed::Changed) {
        // finish is given rows whose texts differ from those added.
        for (int i = 0; i < given.size(); i += 3) {
            given[i].word += QStringLiteral("x");
            given[i].frequency = QString::number(i);
            given[i].collins.clear();
        }
    }
    QString error;
    if (!workbook.finish(given, &error)) {
        qWarning() << "finish failed:" << error;
        return {};
    }
    QFile file(workbook.saved_path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    if (path)
        *path = workbook.saved_path();
    else
        file.remove();
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Feed)

void TestWorkbookFinishPaths::init()
{
    m_old_cwd = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestWorkbookFinishPaths::cleanup()
{
    QDir::setCurrent(m_old_cwd);
    m_dir.reset();
}

void TestWorkbookFinishPaths::sameBytesBothPaths_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<Feed>("feed");
    QTest::addRow("count-sized") << 25000 << Feed::Same;
    QTest::addRow("rows given as copies") << 25000 << Feed::Copies;
    QTest::addRow("rows added in reverse") << 12000 << Feed::Reversed;
    QTest::addRow("rows changed before finish") << 12000 << Feed::Changed;
    QTest::addRow("few rows, one thread") << 300 << Feed::Same;
    // More words than one sheet holds: both sheets go on on further sheets.
    QTest::addRow("past one sheet") << 70000 << Feed::Same;
    QTest::addRow("past one sheet, added in reverse") << 70000 << Feed::Reversed;
}

void TestWorkbookFinishPaths::sameBytesBothPaths()
{
    QFETCH(int, count);
    QFETCH(Feed, feed);
    const QVector<ResultRow> rows = make_rows(count, 2026);
    const QByteArray general = saved_bytes(rows, feed, false);
    QVERIFY(general.size() > count * 100);
    const QByteArray fast = saved_bytes(rows, feed, true);
    if (fast != general) {
        int at = 0;
        while (at < std::min(fast.size(), general.size()) && fast[at] == general[at])
            ++at;
        QFAIL(qPrintable(QStringLiteral("sizes %1 and %2, first difference at byte %3")
                             .arg(fast.size())
                             .arg(general.size())
                             .arg(at)));
    }
}

// The quick path's workbook as xlrd reads it: every row of the
// part-of-speech sheet is a row of the word sheet, phonetic without the
// brackets, long strings whole.
void TestWorkbookFinishPaths::countSizedReadBack()
{
    const QVector<ResultRow> rows = make_rows(8000, 7);
    QString path;
    const QByteArray bytes = saved_bytes(rows, Feed::Same, true, &path);
    QVERIFY(!bytes.isEmpty());
    const XlsDump dump = dump_xls(path);
    QVERIFY2(dump.error.isEmpty(), qPrintable(dump.error));
    QCOMPARE(dump.sheet_names(),
             QStringList({QStringLiteral("词频统计"), QStringLiteral("词汇分类")}));

    QHash<QString, QStringList> word_rows; // by word: the word sheet's texts
    const QJsonArray word_cells = dump.sheet(0).value(QStringLiteral("cells")).toArray();
    QCOMPARE(word_cells.size(), 7 * (rows.size() + 1));
    for (int i = 7; i < word_cells.size(); i += 7) {
        QStringList texts;
        for (int c = 0; c < 7; ++c)
            texts << word_cells.at(i + c).toArray().at(3).toString();
        word_rows.insert(texts[0] + QLatin1Char('|') + texts[1], texts);
    }
    int class_rows = 0;
    QStringList texts;
    int last_row = -1;
    auto check_row = [&]() {
        if (texts.size() != 7)
            return false;
        const QStringList word = word_rows.value(texts[0] + QLatin1Char('|') + texts[1]);
        if (word.size() != 7)
            return false;
        QStringList expected = word;
        expected[2] = word[2].mid(2, word[2].size() - 4); // "[ x ]" there
        ++class_rows;
        return texts == expected;
    };
    for (const QJsonValue &value : dump.sheet(1).value(QStringLiteral("cells")).toArray()) {
        const QJsonArray cell = value.toArray();
        const int row = cell.at(0).toInt();
        if (row < 14)
            continue; // the summary
        if (row != last_row && !texts.isEmpty()) {
            QVERIFY2(check_row(), qPrintable(QStringLiteral("row %1: %2")
                                                 .arg(last_row)
                                                 .arg(texts.join(QLatin1Char('|')).left(200))));
            texts.clear();
        }
        last_row = row;
        texts << cell.at(3).toString();
    }
    QVERIFY(check_row());
    QCOMPARE(class_rows, rows.size());
}

QTEST_GUILESS_MAIN(TestWorkbookFinishPaths)

#include "tst_workbook_finish_paths.moc"
