// The compound-file module: libgsf and the GLib object libraries kept out of
// the programs, loaded from the running program's own folder only when an
// .xls word column needs its sheet records, and such a column refused with
// the reason (never read with formulas as empty cells) when the module is
// missing or unusable. Workbooks are written without it.

#include "formats/word_column.h"
#include "formats/xls_writer.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

namespace {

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

const QStringList formula_cells{QStringLiteral("T:word"), QStringLiteral("N:2"),
                                QStringLiteral("B:TRUE"), QStringLiteral("X:#N/A"),
                                QStringLiteral("T:")};

} // namespace

class TestOleModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_only_for_sheet_records();
    void programs_do_not_link_libgsf_data();
    void programs_do_not_link_libgsf();
    void unusable_module_refuses_records_data();
    void unusable_module_refuses_records();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
};

void TestOleModule::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    // formulas.xls from the word-column fixtures (xlwt); text.xls from xlwt
    // with text cells only, which FreeXL reads without the records.
    const QString script =
        QStringLiteral("import sys, xlwt\n"
                       "sys.path.insert(0, sys.argv[1])\n"
                       "import make_workbooks\n"
                       "make_workbooks.write_xls_formulas(sys.argv[2] + '/formulas.xls')\n"
                       "wb = xlwt.Workbook(encoding='utf-8')\n"
                       "ws = wb.add_sheet('words')\n"
                       "for row, word in enumerate(['apple', 'ice cream', '苹果']):\n"
                       "    ws.write(row, 0, word)\n"
                       "wb.save(sys.argv[2] + '/text.xls')\n");
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script,
                  QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks"),
                  m_fixtures.path()});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitStatus(), QProcess::NormalExit);
    QCOMPARE(python.exitCode(), 0);
}

void TestOleModule::cleanup()
{
    word_column::set_ole_module_folder_for_tests(QString());
}

// This suite links the formats library as the programs do.
void TestOleModule::loaded_only_for_sheet_records()
{
    const QByteArray module_name = word_column::ole_module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_ole"));
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
    QVERIFY(!own_mappings().contains("libgsf"));
#endif

    // Saving a workbook (a small one lives in the mini stream) and reading
    // a column of text cells need no module.
    XlsWorkbook small;
    small.add_sheet(QStringLiteral("words")).write_text(0, 0, QStringLiteral("apple"));
    QString error;
    QVERIFY2(small.save(fixture(QStringLiteral("small.xls")), &error), qPrintable(error));
    QVector<WordCell> cells;
    QVERIFY2(read_word_column(fixture(QStringLiteral("small.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(describe(cells), QStringList{QStringLiteral("T:apple")});
    QVERIFY2(read_word_column(fixture(QStringLiteral("text.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(describe(cells), (QStringList{QStringLiteral("T:apple"), QStringLiteral("T:ice cream"),
                                           QStringLiteral("T:苹果")}));
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
    QVERIFY(!own_mappings().contains("libgsf"));
#endif

    // Formula results are told apart in the records, through the module.
    QVERIFY2(read_word_column(fixture(QStringLiteral("formulas.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(describe(cells), formula_cells);
#ifdef Q_OS_LINUX
    QVERIFY(own_mappings().contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(own_mappings().contains("libgsf"));
#endif
}

void TestOleModule::programs_do_not_link_libgsf_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

void TestOleModule::programs_do_not_link_libgsf()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    for (const char *library : {"libgsf", "libgobject", "libgio", "libxml2"})
        QVERIFY2(!needed.contains(library), needed.constData());
}

void TestOleModule::unusable_module_refuses_records_data()
{
    unusable_module::add_rows("lexmora_ole_entry_table");
}

void TestOleModule::unusable_module_refuses_records()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(word_column::ole_module_file_name())));
    word_column::set_ole_module_folder_for_tests(folder.path());

    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载复合文档模块“") +
                                word_column::ole_module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!word_column::load_ole_module(&error));
    check(error);

    // A column that needs the records is refused, not read half right.
    QVector<WordCell> cells{WordCell{}};
    error.clear();
    QVERIFY(!read_word_column(fixture(QStringLiteral("formulas.xls")), &cells, &error));
    QCOMPARE(cells.size(), 0);
    check(error);

    // One of text cells still reads.
    QVERIFY2(read_word_column(fixture(QStringLiteral("text.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(cells.size(), 3);

    // Back to the program's folder: the failed attempt left nothing behind.
    word_column::set_ole_module_folder_for_tests(QString());
    QVERIFY2(read_word_column(fixture(QStringLiteral("formulas.xls")), &cells, &error),
             qPrintable(error));
    QCOMPARE(describe(cells), formula_cells);
}

QTEST_GUILESS_MAIN(TestOleModule)
#include "tst_ole_module.moc"
