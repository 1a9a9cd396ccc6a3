// The deck's zip module: libzip kept out of the programs, loaded from the
// running program's own folder when a package is first written, and an
// export refused with the reason (no file left) when the module is missing
// or unusable.

#include "deck/deck_export.h"
#include "deck/package_zip.h"
#include "deck_fixture.h"
#include "unusable_module.h"

using unusable_module::own_mappings;

class TestDeckZipModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { package_zip::set_module_folder_for_tests(QString()); }
    void loaded_on_first_use();
    void unusable_module_refuses_packages_data();
    void unusable_module_refuses_packages();
    void cli_reports_a_missing_module();
};

void TestDeckZipModule::loaded_on_first_use()
{
    const QByteArray module_name = package_zip::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_deck_zip"));
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
    QVERIFY(!own_mappings().contains("libzip"));
#endif
    deck::ExportResult result;
    QString error;
    QVERIFY2(deck::export_deck(QString::fromUtf8(deck_fixture::kText), deck::DeckOptions(),
                               deck::ExportCallbacks(), &result, &error),
             qPrintable(error));
#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libzip"));
#endif
}

void TestDeckZipModule::unusable_module_refuses_packages_data()
{
    unusable_module::add_rows("lexmora_deck_zip_entry_table");
}

void TestDeckZipModule::unusable_module_refuses_packages()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(unusable_module::place(stand_in, folder.filePath(package_zip::module_file_name())));
    package_zip::set_module_folder_for_tests(folder.path());
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    deck::ExportResult result;
    QString error;
    QVERIFY(!deck::export_deck(QString::fromUtf8(deck_fixture::kText), deck::DeckOptions(),
                               deck::ExportCallbacks(), &result, &error));
    // The reason names the module, the folder it was looked for in and the cause.
    QVERIFY2(error.contains(QStringLiteral("无法加载 zip 模块“") + package_zip::module_file_name() +
                            QStringLiteral("”：")),
             qPrintable(error));
    QVERIFY2(error.contains(folder.path()), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(deck_fixture::export_leftovers(), QStringList());

    // Back to the program's folder: the failed attempt left nothing behind.
    package_zip::set_module_folder_for_tests(QString());
    QVERIFY2(deck::export_deck(QString::fromUtf8(deck_fixture::kText), deck::DeckOptions(),
                               deck::ExportCallbacks(), &result, &error),
             qPrintable(error));
    QCOMPARE(deck_fixture::export_leftovers().size(), 2);
}

// A copy of lexmora-cli whose folder has no module, even with the build
// folder on the library search path.
void TestDeckZipModule::cli_reports_a_missing_module()
{
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QVERIFY(copy.ready() && work.isValid());
    QVERIFY(
        StatsWorkspace::write_file(work.filePath(QStringLiteral("text.txt")), deck_fixture::kText));
    const QStringList args{QStringLiteral("deck"), QStringLiteral("text.txt")};
    unusable_module::Run r = unusable_module::run_program(copy.path(), args, work.path());
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(package_zip::module_file_name()) && r.err.contains(copy.folder()),
             qPrintable(r.err));
    QCOMPARE(deck_fixture::export_leftovers(work.path()), QStringList());

    r = unusable_module::run_program(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), args,
                                     work.path());
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.startsWith("note\t1\t"));
}

QTEST_GUILESS_MAIN(TestDeckZipModule)
#include "tst_deck_zip_module.moc"
