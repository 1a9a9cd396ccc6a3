// module_loader calls each module's entry through the entry's own type.
// GCC has no check for that, so this suite builds a probe module and a
// driver that loads it with clang's -fsanitize=function, which stops at a
// call through any other function type (it is skipped without clang).

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(300000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestModuleLoader : public QObject
{
    Q_OBJECT

private slots:
    void entry_is_called_through_its_own_type();
};

void TestModuleLoader::entry_is_called_through_its_own_type()
{
    const QString clang = QStandardPaths::findExecutable(QStringLiteral("clang++"));
    if (clang.isEmpty())
        QSKIP("clang++ is not installed: -fsanitize=function needs it");
    const Run qt =
        run(QStringLiteral("pkg-config"),
            {QStringLiteral("--cflags"), QStringLiteral("--libs"), QStringLiteral("Qt5Core")});
    QVERIFY2(qt.status == 0, qt.err.constData());
    const QStringList qt_flags =
        QString::fromUtf8(qt.out).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = QStringLiteral(LEXMORA_SOURCE_DIR);
    const QString tests = src + QStringLiteral("/tests/common/");
    const QStringList common = {QStringLiteral("-std=c++17"),
                                QStringLiteral("-fPIC"),
                                QStringLiteral("-fsanitize=function"),
                                QStringLiteral("-fno-sanitize-recover=all"),
                                QStringLiteral("-I") + src + QStringLiteral("/src"),
                                QStringLiteral("-I") + tests};
    const QString module = dir.filePath(QStringLiteral("lexmora_probe.so"));
    Run built = run(clang, common + qt_flags +
                               QStringList{QStringLiteral("-shared"),
                                           tests + QStringLiteral("typed_entry_module.cpp"),
                                           QStringLiteral("-o"), module});
    QVERIFY2(built.status == 0, built.err.constData());
    const QString driver = dir.filePath(QStringLiteral("driver"));
    built = run(clang, common +
                           QStringList{tests + QStringLiteral("typed_entry_driver.cpp"),
                                       src + QStringLiteral("/src/common/module_loader.cpp"),
                                       QStringLiteral("-o"), driver} +
                           qt_flags);
    QVERIFY2(built.status == 0, built.err.constData());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("UBSAN_OPTIONS"),
               QStringLiteral("halt_on_error=1:print_stacktrace=1"));
    const Run loaded = run(driver, {dir.path(), QStringLiteral("lexmora_probe.so")}, env);
    QVERIFY2(!loaded.err.contains("runtime error"), loaded.err.constData());
    QCOMPARE(loaded.status, 0);
    QCOMPARE(loaded.out, QByteArray("42\n"));
}

QTEST_GUILESS_MAIN(TestModuleLoader)
#include "tst_module_loader.moc"
