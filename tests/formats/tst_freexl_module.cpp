// The FreeXL module: FreeXL kept out of the programs, loaded from the
// running program's own folder when an .xls word column is first read, and
// such a column refused with the reason (never read as empty) when the
// module is missing or unusable.

#include "formats/word_column.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

namespace {

constexpr int xls_rows = 700;

QStringList texts(const QVector<WordCell> &cells)
{
    QStringList out;
    for (const WordCell &cell : cells)
        out << cell.text;
    return out;
}

} // namespace

class TestFreexlModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_freexl_data();
    void programs_do_not_link_freexl();
    void unusable_module_refuses_columns_data();
    void unusable_module_refuses_columns();
    void cli_reports_a_missing_module();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
    QStringList m_words; // column A of words.xls
};

void TestFreexlModule::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    // words.xls from xlwt: hundreds of text cells (Chinese among them) and
    // a number column beside them; other.xls a short list for comparing.
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlwt\n"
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
         m_fixtures.path(), QString::number(xls_rows)});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitStatus(), QProcess::NormalExit);
    QCOMPARE(python.exitCode(), 0);
    for (int i = 0; i < xls_rows; ++i)
        m_words << (i % 50 == 0 ? QStringLiteral("词%1") : QStringLiteral("word%1")).arg(i);
}

void TestFreexlModule::cleanup()
{
    word_column::set_freexl_module_folder_for_tests(QString());
}

// This suite links the formats library as the programs do: FreeXL arrives
// with the module at the first .xls column; a column of text cells needs
// neither the compound-file module nor libzip.
void TestFreexlModule::loaded_on_first_use()
{
    const QByteArray module_name = word_column::freexl_module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_freexl"));
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    QVERIFY(!before.contains("libfreexl"));
#endif

    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(QStringLiteral("words.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(texts(cells), m_words);
    for (const WordCell &cell : cells)
        QCOMPARE(cell.kind, WordCell::Kind::Text);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libfreexl"));
    QVERIFY(!after.contains("libgsf"));
    QVERIFY(!after.contains("libzip"));
#endif
}

void TestFreexlModule::programs_do_not_link_freexl_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestFreexlModule::programs_do_not_link_freexl()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    QVERIFY2(!needed.contains("libfreexl"), needed.constData());
}

void TestFreexlModule::unusable_module_refuses_columns_data()
{
    unusable_module::add_rows("lexmora_freexl_entry_table");
}

void TestFreexlModule::unusable_module_refuses_columns()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(
        unusable_module::place(stand_in, folder.filePath(word_column::freexl_module_file_name())));
    word_column::set_freexl_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载 FreeXL 模块“") +
                                word_column::freexl_module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!word_column::load_freexl_module(&error));
    check(error);

    const QString xls = fixture(QStringLiteral("words.xls"));
    QVector<WordCell> cells{WordCell{}};
    QVERIFY(!read_word_column(xls, &cells, &error));
    QVERIFY(cells.isEmpty());
    check(error);
    QVERIFY2(error.contains(xls), qPrintable(error));

    // Back to the program's folder: the failed attempt left nothing behind.
    word_column::set_freexl_module_folder_for_tests(QString());
    QVERIFY2(read_word_column(xls, &cells, &error), qPrintable(error));
    QCOMPARE(texts(cells), m_words);
}

// A copy of lexmora-cli whose folder has no module: comparing two .xls
// lists fails with the reason on standard error, while the program in the
// build folder compares them.
void TestFreexlModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    for (const QString &name : {QStringLiteral("words.xls"), QStringLiteral("other.xls")})
        QVERIFY(QFile::copy(fixture(name), work.filePath(name)));
    const QStringList compare{QStringLiteral("compare"), QStringLiteral("--xls"),
                              QStringLiteral("words.xls"), QStringLiteral("other.xls")};
    auto names_the_module = [&](const QString &err) {
        return err.contains(word_column::freexl_module_file_name()) && err.contains(copy.folder());
    };

    unusable_module::Run r = unusable_module::run_program(copy.path(), compare, work.path());
    QCOMPARE(r.status, 1);
    QVERIFY2(names_the_module(r.err), qPrintable(r.err));

    r = unusable_module::run_program(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), compare,
                                     work.path());
    QCOMPARE(r.status, 0);
    QVERIFY2(!names_the_module(r.err), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestFreexlModule)
#include "tst_freexl_module.moc"
