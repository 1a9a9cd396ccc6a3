// The HTML module: gumbo kept out of the programs, loaded from the running
// program's own folder when a search reply's titles are first read, and
// such a reply failed with the reason (never listed with empty titles) when
// the module is missing or unusable.

#include "netsearch/search_reply.h"
#include "unusable_module.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using unusable_module::own_mappings;

namespace {

constexpr int hit_count = 600;

// A reply of many hits whose titles carry markup, references and comments.
QByteArray big_reply()
{
    QJsonArray hits;
    for (int i = 0; i < hit_count; ++i)
        hits.append(QJsonObject{
            {QStringLiteral("title"),
             QStringLiteral("<em>word%1</em> 第%1集 &amp; <!-- no --><b>more</b>").arg(i)},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/f/%1").arg(i)}});
    const QJsonObject data{{QStringLiteral("result"), hits}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson();
}

QStringList big_reply_lines()
{
    QStringList lines;
    for (int i = 0; i < hit_count; ++i)
        lines << netsearch::result_line(QStringLiteral("word%1 第%1集 & more").arg(i),
                                        QStringLiteral("http://127.0.0.1/f/%1").arg(i));
    return lines;
}

} // namespace

class TestHtmlModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loaded_on_first_use();
    void programs_do_not_link_gumbo_data();
    void programs_do_not_link_gumbo();
    void unusable_module_fails_the_reply_data();
    void unusable_module_fails_the_reply();
};

void TestHtmlModule::cleanup()
{
    netsearch::html::set_module_folder_for_tests(QString());
}

// This suite links the netsearch library as the programs do: gumbo arrives
// with the module at the first reply that has hits.
void TestHtmlModule::loaded_on_first_use()
{
    const QByteArray module_name = netsearch::html::module_file_name().toUtf8();
    QVERIFY(module_name.startsWith("lexmora_html"));
#ifdef Q_OS_LINUX
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    QVERIFY(!before.contains(module_name));
    QVERIFY(!before.contains("libgumbo"));
#endif

    // A reply without hits needs no parser.
    const netsearch::ReplyLines none = netsearch::parse_search_reply(R"({"data":{"result":[]}})");
    QCOMPARE(none.failure, QString());
    QCOMPARE(none.hits, 0);
#ifdef Q_OS_LINUX
    QVERIFY(!own_mappings().contains(module_name));
#endif

    const netsearch::ReplyLines reply = netsearch::parse_search_reply(big_reply());
    QCOMPARE(reply.failure, QString());
    QCOMPARE(reply.hits, hit_count);
    QCOMPARE(reply.lines, big_reply_lines());

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    QVERIFY(after.contains("libgumbo"));
#endif
}

void TestHtmlModule::programs_do_not_link_gumbo_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("lexmora-cli") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli");
    QTest::addRow("lexmora") << QStringLiteral(LEXMORA_BIN_DIR "/lexmora");
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestHtmlModule::programs_do_not_link_gumbo()
{
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    QVERIFY2(!needed.contains("libgumbo"), needed.constData());
}

void TestHtmlModule::unusable_module_fails_the_reply_data()
{
    unusable_module::add_rows("lexmora_html_entry_table");
}

void TestHtmlModule::unusable_module_fails_the_reply()
{
    QFETCH(QString, stand_in);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(netsearch::html::module_file_name())));
    netsearch::html::set_module_folder_for_tests(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause.
    auto check = [&](const QString &error) {
        QVERIFY2(error.contains(QStringLiteral("无法加载 HTML 模块“") +
                                netsearch::html::module_file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    };
    QString error;
    QVERIFY(!netsearch::html::load_module(&error));
    check(error);

    // The results pane shows one failure line, not hundreds of empty titles.
    const netsearch::ReplyLines failed = netsearch::parse_search_reply(big_reply());
    QVERIFY2(failed.failure.startsWith(QStringLiteral("搜索失败：")), qPrintable(failed.failure));
    check(failed.failure);
    QCOMPARE(failed.lines, QStringList());

    // Back to the program's folder: the failed attempt left nothing behind.
    netsearch::html::set_module_folder_for_tests(QString());
    const netsearch::ReplyLines read = netsearch::parse_search_reply(big_reply());
    QCOMPARE(read.failure, QString());
    QCOMPARE(read.lines, big_reply_lines());
}

QTEST_GUILESS_MAIN(TestHtmlModule)
#include "tst_html_module.moc"
