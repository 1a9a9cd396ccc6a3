// The libxlsxwriter module: libxlsxwriter kept out of the programs, loaded
// from the running program's own folder when an .xlsx workbook (the example
// and profile workbooks) is first written, and the write failing with the
// reason, leaving no file, when the module is missing or unusable.

#include "corpus/example_workbook.h"
#include "corpus_fixture.h"
#include "formats/xlsxwriter_loader.h"
#include "profile/profile_workbook.h"
#include "profile/vocabulary_profile.h"
#include "unusable_module.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using unusable_module::own_mappings;

namespace {

constexpr int next_rows = 3000;

// A profile whose learn-next list is real size and whose every sheet uses
// each format the writer sets up (bold, percent, wrapped text, the chart).
profile::VocabularyProfile sample_profile()
{
    using namespace profile;
    VocabularyProfile p;
    p.running_words = 100000;
    p.distinct_lemmas = 5000;
    p.known_running = 40000;
    p.known_lemmas = 1000;
    int cumulative = 0;
    for (int b = 0; b <= kBandCount; ++b) {
        cumulative += 100000 / (kBandCount + 1);
        p.bands.append(BandRow{band_label(b), 100000 / (kBandCount + 1), cumulative, 200});
    }
    for (int l = 0; l < kLevelCount; ++l)
        p.levels.append(LevelRow{level_name(l), 1000, 1000 * (l + 1)});
    for (int i = 0; i < next_rows; ++i)
        p.next.append(NextRow{QStringLiteral("w%1").arg(i), 10, 40000 + 10 * (i + 1),
                              QStringLiteral("n. 词%1\nv. 行%1").arg(i)});
    return p;
}

// What an independent reader sees of the formats: per sheet, the cell
// styles of a few cells, the column widths, and the chart's XML.
QJsonObject read_formats(const QString &path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, zipfile, openpyxl\n"
                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                        "a, b = wb.worksheets\n"
                        "def style(c): return [c.value, c.font.b, c.number_format, "
                        "bool(c.alignment.wrap_text)]\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "out = {'header': style(a['A1']), 'share': style(a['C3']),\n"
                        "       'band_header': style(a['A6']), 'meaning': style(b['D2']),\n"
                        "       'last_next': [c.value for c in b[b.max_row]],\n"
                        "       'widths': [round(a.column_dimensions['A'].width), "
                        "round(b.column_dimensions['D'].width)],\n"
                        "       'chart': z.read([n for n in z.namelist() if "
                        "n.startswith('xl/charts/')][0]).decode()}\n"
                        "print(json.dumps(out))\n"),
         path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("openpyxl failed: %s", python.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestXlsxwriterModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_xlsxwriter_data();
    void programs_do_not_link_xlsxwriter();
    void unusable_module_refuses_workbooks_data();
    void unusable_module_refuses_workbooks();
    void cli_reports_a_missing_module();
};

void TestXlsxwriterModule::cleanup()
{
    xlsxwriter_loader::set_module_folder_for_tests(QString());
}

// This suite links the libraries as the programs do: libxlsxwriter arrives
// with the module at the first workbook. Every call the writer makes goes
// through the module's table, so every format it asks for must be in the
// file an independent reader opens.
void TestXlsxwriterModule::loaded_on_first_use()
{
    const QByteArray module_name = xlsxwriter_loader::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_xlsxwriter"));
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    QVERIFY(!before.contains("libxlsxwriter"));
#endif

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.xlsx"));
    QString error;
    QVERIFY2(profile::write_profile_workbook(sample_profile(), path, &error), qPrintable(error));
    const QJsonObject book = read_formats(path);
    QCOMPARE(book.value("header").toArray(),
             (QJsonArray{QStringLiteral("总词数"), true, QStringLiteral("General"), false}));
    QCOMPARE(book.value("share").toArray(),
             (QJsonArray{40.0, false, QStringLiteral("0.00"), false}));
    QCOMPARE(book.value("band_header").toArray().at(1), QJsonValue(true));
    QCOMPARE(book.value("meaning").toArray(), (QJsonArray{QStringLiteral("n. 词0\nv. 行0"), false,
                                                          QStringLiteral("General"), true}));
    QCOMPARE(book.value("last_next").toArray(),
             (QJsonArray{next_rows, QStringLiteral("w%1").arg(next_rows - 1), 10,
                         QStringLiteral("n. 词%1\nv. 行%1").arg(next_rows - 1), 70.0}));
    QCOMPARE(book.value("widths").toArray(), (QJsonArray{15, 41}));
    const QString chart = book.value("chart").toString();
    QCOMPARE(chart.count(QStringLiteral("<c:ser>")), 3);
    QCOMPARE(chart.count(QStringLiteral("<a:prstDash val=\"dash\"/>")), 2);
    for (const char *part : {"<c:max val=\"100\"/>", "<c:min val=\"0\"/>", "累计覆盖率", "频率段"})
        QVERIFY2(chart.contains(QString::fromUtf8(part)), part);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libxlsxwriter"));
    QVERIFY(!after.contains("libzip"));
#endif
}

void TestXlsxwriterModule::programs_do_not_link_xlsxwriter_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestXlsxwriterModule::programs_do_not_link_xlsxwriter()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    QVERIFY2(!needed.contains("libxlsxwriter"), needed.constData());
}

void TestXlsxwriterModule::unusable_module_refuses_workbooks_data()
{
    unusable_module::add_rows("lexmora_xlsxwriter_entry_table");
}

void TestXlsxwriterModule::unusable_module_refuses_workbooks()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(
        unusable_module::place(stand_in, folder.filePath(xlsxwriter_loader::module_file_name())));
    xlsxwriter_loader::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    // The cause in Chinese first, the loader's own words after it.
    const QByteArray tag = QTest::currentDataTag();
    const QString cause = tag == "no entry table" ? QStringLiteral(" 中没有入口表 ")
                          : tag == "another build"
                              ? QStringLiteral("”：模块与本程序不是同一次构建的，请重新安装（")
                              : QStringLiteral("”：模块文件不存在或无法载入（");
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载 xlsx 模块“") +
                                xlsxwriter_loader::module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
    };
    QString error;
    QVERIFY(!xlsxwriter_loader::api(&error));
    check(error);

    // The example workbook: the failure the job reports, and no file.
    StatsWorkspace ws;
    const QVector<search_word::ExampleRecord> records{
        {QStringLiteral("go"), QStringLiteral("I go home"), QStringLiteral("./英语文章语料/a.txt"),
         QStringLiteral("go")}};
    QString path;
    error.clear();
    QVERIFY(!search_word::output_excel_article(
        records, [](const QString &) {}, &path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("例句工作簿保存失败：")), qPrintable(error));
    check(error);
    QVERIFY(path.isEmpty());
    QCOMPARE(entries(ws.work()), QStringList());

    // The profile workbook: the same, and an older file of that name stays.
    const QString target = QDir(ws.work()).filePath(QStringLiteral("profile.xlsx"));
    QVERIFY(StatsWorkspace::write_file(target, "older"));
    QVERIFY(!profile::write_profile_workbook(sample_profile(), target, &error));
    check(error);
    QCOMPARE(entries(ws.work()), QStringList{QStringLiteral("profile.xlsx")});

    // Back to the program's folder: the failed attempt left nothing behind.
    xlsxwriter_loader::set_module_folder_for_tests(QString());
    QVERIFY2(search_word::output_excel_article(
                 records, [](const QString &) {}, &path, &error),
             qPrintable(error));
    QCOMPARE(corpus_fixture::dump_xlsx(path).value("cells").toObject().size(), 3);
}

// A copy of lexmora-cli whose folder has no module: the example search
// fails with the reason on standard error and leaves no workbook, while the
// program in the build folder writes it.
void TestXlsxwriterModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    StatsWorkspace ws;
    QVERIFY(copy.ready());
    QVERIFY(ws.write_lemma_map("went,go\n"));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("words.txt"), "went"));
    QVERIFY(QDir().mkdir(QStringLiteral("英语文章语料")));
    QVERIFY(
        StatsWorkspace::write_file(QStringLiteral("英语文章语料/a.txt"), "I go home. We go.\n"));
    const QStringList examples{QStringLiteral("examples"), QStringLiteral("--articles")};
    const auto workbooks = [] {
        return QDir::current().entryList({QStringLiteral("*.xls")}, QDir::Files);
    };

    unusable_module::Run r = unusable_module::run_program(copy.path(), examples, ws.work());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(xlsxwriter_loader::module_file_name()) && r.err.contains(copy.folder()),
             qPrintable(r.err));
    QCOMPARE(workbooks(), QStringList());

    r = unusable_module::run_program(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), examples,
                                     ws.work());
    QCOMPARE(r.status, 0);
    QVERIFY2(!r.err.contains(xlsxwriter_loader::module_file_name()), qPrintable(r.err));
    QCOMPARE(workbooks().size(), 1);
}

QTEST_GUILESS_MAIN(TestXlsxwriterModule)
#include "tst_xlsxwriter_module.moc"
