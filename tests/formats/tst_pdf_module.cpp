// The PDF module: kept out of the programs, loaded from the running
// program's own folder when a PDF is first read, and a PDF refused with the
// reason (never read as empty) when the module is missing or unusable.

#include "formats/pdf_text.h"
#include "stats/document_reader.h"
#include "unusable_module.h"

#include <QRegularExpression>

using unusable_module::own_mappings;

namespace {

constexpr int long_pdf_pages = 400;

} // namespace

class TestPdfModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_poppler_data();
    void programs_do_not_link_poppler();
    void unusable_module_refuses_pdf_data();
    void unusable_module_refuses_pdf();
    void cli_reports_a_missing_module();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
};

void TestPdfModule::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    const auto run = [](const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("/usr/bin/python3"), args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    QVERIFY(run({QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/documents/make_documents.py"),
                 m_fixtures.path()}));
    QVERIFY(run({QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_long_pdf.py"),
                 fixture(QStringLiteral("long.pdf")), QString::number(long_pdf_pages)}));
}

void TestPdfModule::cleanup()
{
    pdf_text::set_module_folder_for_tests(QString());
}

// This test program links the formats library as the programs do: poppler
// arrives with the module at the first PDF, not at start. A document of
// hundreds of pages comes back whole and in page order through the module.
void TestPdfModule::loaded_on_first_use()
{
    const QByteArray module_name = pdf_text::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_pdf"));
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    QVERIFY(!before.contains("libpoppler"));
#endif

    const DocumentText document = read_document(fixture(QStringLiteral("long.pdf")));
    QCOMPARE(document.refused, QString());
    const QStringList words =
        document.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QCOMPARE(words.size(), long_pdf_pages * (4 + 39 * 11));
    QCOMPARE(document.text.count(QLatin1Char('\f')), long_pdf_pages);
    const QRegularExpression marker(QStringLiteral("^page\\d+$"));
    int next_page = 1;
    for (const QString &word : words) {
        if (marker.match(word).hasMatch())
            QCOMPARE(word, QStringLiteral("page%1").arg(next_page++));
    }
    QCOMPARE(next_page, long_pdf_pages + 1);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libpoppler"));
#endif
}

void TestPdfModule::programs_do_not_link_poppler_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestPdfModule::programs_do_not_link_poppler()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    QVERIFY2(!needed.contains("libpoppler"), needed.constData());
}

void TestPdfModule::unusable_module_refuses_pdf_data()
{
    unusable_module::add_rows("lexmora_pdf_entry_table");
}

void TestPdfModule::unusable_module_refuses_pdf()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(pdf_text::module_file_name())));
    pdf_text::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载 PDF 模块“") +
                                pdf_text::module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!pdf_text::load_module(&error));
    check(error);

    const QString pdf = fixture(QStringLiteral("pages.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(pdf_text::read_text_from_data(file.readAll()), std::nullopt);
    QCOMPARE(pdf_text::read_text(pdf), std::nullopt);

    // The count is told why the document gave no words.
    const DocumentText refused = read_document(pdf);
    QCOMPARE(refused.text, QString());
    check(refused.refused);
    QVERIFY2(refused.refused.contains(QDir::toNativeSeparators(pdf)), qPrintable(refused.refused));

    // Back to the program's folder: the failed attempt left nothing behind.
    pdf_text::set_module_folder_for_tests(QString());
    const DocumentText read = read_document(pdf);
    QCOMPARE(read.refused, QString());
    QVERIFY2(read.text.contains(QLatin1String("\f")), qPrintable(read.text));
    QCOMPARE(pdf_text::read_text(pdf), std::optional<QString>(read.text));
}

// A copy of lexmora-cli whose folder has no module: the reason reaches
// standard error from `text` and from `count`. The copy looks only in its
// own folder, even with the build folder (which holds the module) on the
// library search path.
void TestPdfModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    QVERIFY(QFile::copy(fixture(QStringLiteral("pages.pdf")),
                        work.filePath(QStringLiteral("pages.pdf"))));
    auto run = [&](const QString &program, const QStringList &args) {
        return unusable_module::run_program(program, args, work.path());
    };
    auto names_the_module = [&](const QString &err) {
        return err.contains(pdf_text::module_file_name()) && err.contains(copy.folder()) &&
               err.contains(QLatin1String("pages.pdf"));
    };

    const QStringList text{QStringLiteral("text"), QStringLiteral("pages.pdf")};
    unusable_module::Run r = run(copy.path(), text);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(names_the_module(r.err), qPrintable(r.err));

    r = run(copy.path(), {QStringLiteral("count"), QStringLiteral("pages.pdf")});
    QVERIFY2(names_the_module(r.err), qPrintable(r.err));

    // The same through the program in the build folder reads the words.
    r = run(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), text);
    QCOMPARE(r.status, 0);
    QVERIFY2(!names_the_module(r.err), qPrintable(r.err));
    QCOMPARE(r.out, read_file(fixture(QStringLiteral("pages.pdf"))).toUtf8());
    QVERIFY(r.out.size() > 20);
}

QTEST_GUILESS_MAIN(TestPdfModule)
#include "tst_pdf_module.moc"
