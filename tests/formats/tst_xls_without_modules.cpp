// .xls word columns are read by our own code alone: no program links or
// loads a library for them (FreeXL, libgsf and GLib's object libraries are
// test-only references), and a copy of lexmora-cli with no module beside it
// compares two .xls lists.

#include "formats/word_column.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

namespace {

constexpr int xls_rows = 700;

// The cells as "kind letter:text", as in tst_word_column.
QStringList describe(const QVector<WordCell> &cells)
{
    QStringList out;
    for (const WordCell &cell : cells) {
        const char *kind = "?";
        switch (cell.kind) {
        case WordCell::Kind::Text:
            kind = "T";
            break;
        case WordCell::Kind::Empty:
            kind = "E";
            break;
        case WordCell::Kind::Number:
            kind = "N";
            break;
        case WordCell::Kind::Date:
            kind = "D";
            break;
        case WordCell::Kind::Boolean:
            kind = "B";
            break;
        case WordCell::Kind::Error:
            kind = "X";
            break;
        }
        out.append(QLatin1String(kind) + QLatin1Char(':') + cell.text);
    }
    return out;
}

const char *const foreign_libraries[] = {"libfreexl", "libgsf", "libgobject", "libgio",
                                         "libxml2",   "libzip", "lexmora_ole", "lexmora_freexl"};

} // namespace

class TestXlsWithoutModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reads_without_loading_anything();
    void programs_do_not_link_readers_data();
    void programs_do_not_link_readers();
    void cli_without_modules_compares_xls();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
    QStringList m_words; // column A of words.xls
};

void TestXlsWithoutModules::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    // words.xls from xlwt: hundreds of text cells (Chinese among them) and
    // a number column beside them; other.xls a short list for comparing;
    // formulas.xls from the word-column fixtures.
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlwt\n"
                        "sys.path.insert(0, sys.argv[3])\n"
                        "import make_workbooks\n"
                        "make_workbooks.write_xls_formulas(sys.argv[1] + '/formulas.xls')\n"
                        "def save(path, words):\n"
                        "    wb = xlwt.Workbook(encoding='utf-8')\n"
                        "    ws = wb.add_sheet('words')\n"
                        "    for row, word in enumerate(words):\n"
                        "        ws.write(row, 0, word)\n"
                        "        ws.write(row, 1, row)\n"
                        "    wb.save(path)\n"
                        "n = int(sys.argv[2])\n"
                        "save(sys.argv[1] + '/words.xls',\n"
                        "     ['词%d' % i if i % 50 == 0 else 'word%d' % i for i in range(n)])\n"
                        "save(sys.argv[1] + '/other.xls', ['word1', 'word2', 'extra'])\n"),
         m_fixtures.path(), QString::number(xls_rows),
         QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks")});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitStatus(), QProcess::NormalExit);
    QCOMPARE(python.exitCode(), 0);
    for (int i = 0; i < xls_rows; ++i)
        m_words << (i % 50 == 0 ? QStringLiteral("词%1") : QStringLiteral("word%1")).arg(i);
}

// This suite links the formats library as the programs do. Text cells and
// formula results (which need the sheet's own records) both read, and no
// library arrives with them.
void TestXlsWithoutModules::reads_without_loading_anything()
{
    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(QStringLiteral("words.xls")), &cells, &error),
             qPrintable(error));
    QStringList texts;
    for (const WordCell &cell : cells) {
        QCOMPARE(cell.kind, WordCell::Kind::Text);
        texts << cell.text;
    }
    QCOMPARE(texts, m_words);
    QVERIFY2(read_word_column(fixture(QStringLiteral("formulas.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(describe(cells), (QStringList{QStringLiteral("T:word"), QStringLiteral("N:2"),
                                           QStringLiteral("B:TRUE"), QStringLiteral("X:#N/A"),
                                           QStringLiteral("T:")}));
#ifdef Q_OS_LINUX
    const QByteArray mapped = own_mappings();
    QVERIFY(mapped.contains("libQt5Core"));
    for (const char *library : foreign_libraries)
        QVERIFY2(!mapped.contains(library), library);
#endif
}

void TestXlsWithoutModules::programs_do_not_link_readers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestXlsWithoutModules::programs_do_not_link_readers()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    for (const char *library : foreign_libraries)
        QVERIFY2(!needed.contains(library), needed.constData());
}

// A copy of lexmora-cli whose folder has no module compares two .xls lists
// as the program in the build folder does.
void TestXlsWithoutModules::cli_without_modules_compares_xls()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    for (const QString &name : {QStringLiteral("words.xls"), QStringLiteral("other.xls")})
        QVERIFY(QFile::copy(fixture(name), work.filePath(name)));
    const QStringList compare{QStringLiteral("compare"), QStringLiteral("--xls"),
                              QStringLiteral("words.xls"), QStringLiteral("other.xls")};
    for (const QString &program :
         {copy.path(), QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli")}) {
        const unusable_module::Run r = unusable_module::run_program(program, compare, work.path());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QString saved = QString::fromUtf8(r.out).trimmed();
        QVERIFY2(saved.startsWith(QStringLiteral("单词文件对比结果")), r.out.constData());
        QVERIFY(QFile::exists(work.filePath(saved)));
        QVERIFY(QFile::remove(work.filePath(saved)));
    }
}

QTEST_GUILESS_MAIN(TestXlsWithoutModules)
#include "tst_xls_without_modules.moc"
