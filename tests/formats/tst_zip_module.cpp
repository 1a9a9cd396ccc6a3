// The zip module: libzip (and the libcrypto, bzip2, zstd and lzma it pulls
// in) kept out of the programs, loaded from the running program's own
// folder when an archive (.docx, .xlsx) is first opened, and such a file
// refused with the reason (never read as empty) when the module is missing
// or unusable.

#include "formats/docx_text.h"
#include "formats/word_column.h"
#include "formats/zip_entry.h"
#include "stats/document_reader.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

namespace {

constexpr int xlsx_rows = 800;

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList texts(const QVector<WordCell> &cells)
{
    QStringList out;
    for (const WordCell &cell : cells)
        out << cell.text;
    return out;
}

} // namespace

class TestZipModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_libzip_data();
    void programs_do_not_link_libzip();
    void unusable_module_refuses_archives_data();
    void unusable_module_refuses_archives();
    void cli_reports_a_missing_module();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
    QStringList m_words; // column A of words.xlsx
};

void TestZipModule::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    const auto run = [](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("/usr/bin/python3"), args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    // many.docx: 300 paragraphs from python-docx, its text beside it.
    QVERIFY(run({QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/documents/make_documents.py"),
                 m_fixtures.path()}));
    // words.xlsx from openpyxl: hundreds of rows, shared strings.
    QVERIFY(
        run({QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\n"
                            "wb = openpyxl.Workbook()\n"
                            "for i in range(int(sys.argv[2])):\n"
                            "    wb.active.cell(row=i + 1, column=1, value='word%d' % (i % 97))\n"
                            "    wb.active.cell(row=i + 1, column=2, value=i)\n"
                            "wb.save(sys.argv[1])\n"),
             fixture(QStringLiteral("words.xlsx")), QString::number(xlsx_rows)}));
    for (int i = 0; i < xlsx_rows; ++i)
        m_words << QStringLiteral("word%1").arg(i % 97);
}

void TestZipModule::cleanup()
{
    zip_entry::set_module_folder_for_tests(QString());
}

// This suite links the formats library as the programs do: libzip arrives
// with the module at the first archive, not at start, and neither FreeXL
// nor libxlsxwriter comes with it.
void TestZipModule::loaded_on_first_use()
{
    const QByteArray module_name = zip_entry::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_zip"));
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    QVERIFY(!before.contains("libzip"));
    QVERIFY(!before.contains("libcrypto"));
#endif

    const DocumentText document = read_document(fixture(QStringLiteral("many.docx")));
    QCOMPARE(document.refused, QString());
    QCOMPARE(document.text.toUtf8(), file_bytes(fixture(QStringLiteral("many.docx.expected"))));

    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(fixture(QStringLiteral("words.xlsx")), &cells, &error),
             qPrintable(error));
    QCOMPARE(texts(cells), m_words);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libzip"));
    QVERIFY(!after.contains("libfreexl"));
    QVERIFY(!after.contains("libxlsxwriter"));
#endif
}

void TestZipModule::programs_do_not_link_libzip_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestZipModule::programs_do_not_link_libzip()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    QVERIFY2(!needed.contains("libzip"), needed.constData());
    QVERIFY2(!needed.contains("libcrypto"), needed.constData());
}

void TestZipModule::unusable_module_refuses_archives_data()
{
    unusable_module::add_rows("lexmora_zip_entry_table");
}

void TestZipModule::unusable_module_refuses_archives()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(zip_entry::module_file_name())));
    zip_entry::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载 zip 模块“") +
                                zip_entry::module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!zip_entry::load_module(&error));
    check(error);

    // A document: the count is told why it gave no words.
    const QString docx = fixture(QStringLiteral("many.docx"));
    QCOMPARE(docx_text::read_paragraphs(docx), std::nullopt);
    QCOMPARE(docx_text::read_paragraphs_from_data(file_bytes(docx)), std::nullopt);
    const DocumentText refused = read_document(docx);
    QCOMPARE(refused.text, QString());
    check(refused.refused);
    QVERIFY2(refused.refused.contains(QDir::toNativeSeparators(docx)), qPrintable(refused.refused));

    // A word list: refused with the reason, not read as an empty column.
    const QString xlsx = fixture(QStringLiteral("words.xlsx"));
    QVector<WordCell> cells{WordCell{}};
    QVERIFY(!read_word_column(xlsx, &cells, &error));
    QVERIFY(cells.isEmpty());
    check(error);
    QVERIFY2(error.contains(xlsx), qPrintable(error));
    zip_entry::DataOpen opened = zip_entry::DataOpen::Ok;
    QVERIFY(!zip_entry::open_data(file_bytes(xlsx), &opened));
    QCOMPARE(opened, zip_entry::DataOpen::NoModule);
    QVERIFY(!word_column::read_xlsx_data(file_bytes(xlsx), &cells, &error));
    check(error);

    // Back to the program's folder: the failed attempt left nothing behind.
    zip_entry::set_module_folder_for_tests(QString());
    const DocumentText read = read_document(docx);
    QCOMPARE(read.refused, QString());
    QCOMPARE(read.text.toUtf8(), file_bytes(fixture(QStringLiteral("many.docx.expected"))));
    QVERIFY2(read_word_column(xlsx, &cells, &error), qPrintable(error));
    QCOMPARE(texts(cells), m_words);
}

// A copy of lexmora-cli whose folder has no module: the reason reaches
// standard error from `text` and from `count`. The copy looks only in its
// own folder, even with the build folder (which holds the module) on the
// library search path.
void TestZipModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    QVERIFY(QFile::copy(fixture(QStringLiteral("many.docx")),
                        work.filePath(QStringLiteral("many.docx"))));
    auto run = [&](const QString &program, const QStringList &args) {
        return unusable_module::run_program(program, args, work.path());
    };
    auto names_the_module = [&](const QString &err) {
        return err.contains(zip_entry::module_file_name()) && err.contains(copy.folder()) &&
               err.contains(QLatin1String("many.docx"));
    };

    const QStringList text{QStringLiteral("text"), QStringLiteral("many.docx")};
    unusable_module::Run r = run(copy.path(), text);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(names_the_module(r.err), qPrintable(r.err));

    r = run(copy.path(), {QStringLiteral("count"), QStringLiteral("many.docx")});
    QVERIFY2(names_the_module(r.err), qPrintable(r.err));

    // The same through the program in the build folder reads the words.
    r = run(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), text);
    QCOMPARE(r.status, 0);
    QVERIFY2(!names_the_module(r.err), qPrintable(r.err));
    QCOMPARE(r.out, read_file(fixture(QStringLiteral("many.docx"))).toUtf8());
    QVERIFY(r.out.size() > 20000);
}

QTEST_GUILESS_MAIN(TestZipModule)
#include "tst_zip_module.moc"
