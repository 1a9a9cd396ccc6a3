// The profile workbook read back by openpyxl, and its chart part in the zip.

#include "../corpus/lock_holder.h"
#include "formats/xlsxwriter_file.h"
#include "profile/profile_workbook.h"
#include "profile/vocabulary_profile.h"
#include "profile_fixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace profile;

namespace {

// Cells of every sheet as JSON ({sheet: [[row values]...]}) plus the chart
// XML, read with openpyxl and zipfile from the system interpreter.
QJsonObject read_back(const QString &path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, zipfile, openpyxl\n"
                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                        "out = {ws.title: [list(r) for r in ws.iter_rows(values_only=True)]\n"
                        "       for ws in wb.worksheets}\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "charts = [n for n in z.namelist() if n.startswith('xl/charts/chart')]\n"
                        "out['charts'] = [z.read(n).decode('utf-8') for n in charts]\n"
                        "out['sheetnames'] = wb.sheetnames\n"
                        "print(json.dumps(out))\n"),
         path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("openpyxl failed: %s", python.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Rows count from 0 here, while the sheet counts from 1: row 6 is the sheet's row 7. A missing
// sheet or row gives an empty array, because QJsonArray::at returns an undefined value past the
// end.
QJsonArray row_of(const QJsonObject &book, const QString &sheet, int row)
{
    return book.value(sheet).toArray().at(row).toArray();
}

// The first n cells of a row (openpyxl pads rows to the sheet's width).
QJsonArray first(const QJsonArray &row, int n)
{
    QJsonArray out;
    // A row shorter than n gives a shorter array, so a comparison with n expected cells fails on
    // the size.
    for (int i = 0; i < n && i < row.size(); ++i)
        out.append(row.at(i));
    return out;
}

} // namespace

class TestProfileWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void hand_worked_workbook();
    void real_size_learn_next_list();
    void names_sheet();
    void failed_write_leaves_nothing();
    void stale_temporary_files_removed_data();
    void stale_temporary_files_removed();
    void permissions_of_new_and_replaced_files();
    void library_never_sees_the_folder_name();
    void held_target_keeps_old_workbook();
    void lock_holder();
};

void TestProfileWorkbook::hand_worked_workbook()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileInput input;
    QString error;
    QVERIFY(add_known_set(QStringLiteral("level:中考"), &input.known, &error));
    VocabularyProfile p;
    QVERIFY(make_profile(QString::fromUtf8(profile_fixture::kText), input, &p, &error));
    const QString name = profile_workbook_name();
    QVERIFY(name.startsWith(QStringLiteral("词汇分布")) && name.endsWith(QStringLiteral(".xlsx")));
    QVERIFY2(write_profile_workbook(p, name, &error), qPrintable(error));
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{name});

    const QJsonObject book = read_back(name);
    QCOMPARE(book.value(QStringLiteral("sheetnames")).toArray(),
             (QJsonArray{QStringLiteral("词汇分布"), QStringLiteral("下一步要学")}));
    const QString sheet = QStringLiteral("词汇分布");
    QCOMPARE(first(row_of(book, sheet, 0), 3),
             (QJsonArray{QStringLiteral("总词数"), 16, QJsonValue()}));
    QCOMPARE(row_of(book, sheet, 1).at(1).toInt(), 11);
    QCOMPARE(first(row_of(book, sheet, 2), 3), (QJsonArray{QStringLiteral("已知词数"), 7, 43.75}));
    QCOMPARE(first(row_of(book, sheet, 3), 3), (QJsonArray{QStringLiteral("已知词元"), 5, 45.45}));
    QCOMPARE(row_of(book, sheet, 5).at(0).toString(), QStringLiteral("频率段"));
    QCOMPARE(row_of(book, sheet, 6),
             (QJsonArray{QStringLiteral("1-1000"), 7, 43.75, 43.75, 5, 45.45, 95, 98}));
    QCOMPARE(row_of(book, sheet, 8),
             (QJsonArray{QStringLiteral("2001-3000"), 2, 12.5, 68.75, 1, 9.09, 95, 98}));
    QCOMPARE(row_of(book, sheet, 26),
             (QJsonArray{QStringLiteral("off-list"), 5, 31.25, 100, 4, 36.36, 95, 98}));
    QCOMPARE(first(row_of(book, sheet, 28), 4),
             (QJsonArray{QStringLiteral("考试等级"), QStringLiteral("新增词数"),
                         QStringLiteral("新增占比%"), QStringLiteral("累计占比%")}));
    QCOMPARE(first(row_of(book, sheet, 29), 5),
             (QJsonArray{QStringLiteral("中考"), 6, 37.5, 37.5, QJsonValue()}));
    // Each word at its lowest level: the levels' own counts add up.
    QCOMPARE(first(row_of(book, sheet, 30), 4), (QJsonArray{QStringLiteral("高考"), 2, 12.5, 50}));
    QCOMPARE(first(row_of(book, sheet, 31), 4),
             (QJsonArray{QStringLiteral("四级"), 2, 12.5, 62.5}));
    QCOMPARE(first(row_of(book, sheet, 36), 4),
             (QJsonArray{QStringLiteral("GRE"), 1, 6.25, 68.75}));

    const QString next = QStringLiteral("下一步要学");
    QCOMPARE(book.value(next).toArray().size(), 7);
    QCOMPARE(row_of(book, next, 1),
             (QJsonArray{1, QStringLiteral("run"), 2, QStringLiteral("v. 跑\n n. 奔跑"), 56.25}));
    QCOMPARE(row_of(book, next, 2),
             (QJsonArray{2, QStringLiteral("blorf"), 2, QJsonValue(), 68.75}));
    QCOMPARE(row_of(book, next, 6).at(4).toDouble(), 100.0);

    // One native line chart: the cumulative column and the two thresholds
    // over the band labels.
    const QJsonArray charts = book.value(QStringLiteral("charts")).toArray();
    QCOMPARE(charts.size(), 1);
    const QString chart = charts.at(0).toString();
    QVERIFY(chart.contains(QStringLiteral("<c:lineChart>")));
    for (const char *ref : {"'词汇分布'!$A$7:$A$27", "'词汇分布'!$D$7:$D$27",
                            "'词汇分布'!$G$7:$G$27", "'词汇分布'!$H$7:$H$27"})
        QVERIFY2(chart.contains(QString::fromUtf8(ref)), ref);
    QCOMPARE(chart.count(QStringLiteral("<c:ser>")), 3);
}

// With names known, a third sheet lists them, most frequent first; the
// known figures count them.
void TestProfileWorkbook::names_sheet()
{
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileInput input;
    input.names_known = true;
    VocabularyProfile p;
    QString error;
    QVERIFY(make_profile(
        QStringLiteral("The Zebra met Blorf. Then Blorf and Zebra ran, and Blorf sat."), input, &p,
        &error));
    const QString name = profile_workbook_name();
    QVERIFY2(write_profile_workbook(p, name, &error), qPrintable(error));
    const QJsonObject book = read_back(name);
    QCOMPARE(book.value(QStringLiteral("sheetnames")).toArray(),
             (QJsonArray{QStringLiteral("词汇分布"), QStringLiteral("下一步要学"),
                         QStringLiteral("人名地名")}));
    const QString names = QStringLiteral("人名地名");
    QCOMPARE(book.value(names).toArray().size(), 3);
    QCOMPARE(row_of(book, names, 0),
             (QJsonArray{QStringLiteral("序号"), QStringLiteral("词形"), QStringLiteral("词数")}));
    QCOMPARE(row_of(book, names, 1), (QJsonArray{1, QStringLiteral("blorf"), 3}));
    QCOMPARE(row_of(book, names, 2), (QJsonArray{2, QStringLiteral("zebra"), 2}));
    QCOMPARE(first(row_of(book, QStringLiteral("词汇分布"), 2), 3),
             (QJsonArray{QStringLiteral("已知词数"), 5, 41.67}));
}

void TestProfileWorkbook::real_size_learn_next_list()
{
    // Thousands of unknown lemmas with multi-line meanings.
    VocabularyProfile p;
    p.running_words = 200000;
    p.distinct_lemmas = 6000;
    for (int b = 0; b <= kBandCount; ++b)
        p.bands.append(BandRow{band_label(b), 0, 0, 0});
    p.bands.last() = BandRow{band_label(kBandCount), 200000, 6000, 200000};
    for (int l = 0; l < kLevelCount; ++l)
        p.levels.append(LevelRow{level_name(l), 0, 0});
    int covered = 0;
    for (int i = 0; i < 6000; ++i) {
        covered += 30;
        p.next.append(NextRow{QStringLiteral("w%1").arg(i), 30, covered,
                              QStringLiteral("n. 词%1\nv. 行%1").arg(i)});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("词汇分布big.xlsx"));
    QString error;
    QVERIFY2(write_profile_workbook(p, path, &error), qPrintable(error));
    const QJsonObject book = read_back(path);
    const QJsonArray next = book.value(QStringLiteral("下一步要学")).toArray();
    QCOMPARE(next.size(), 6001);
    QCOMPARE(next.at(6000).toArray(), (QJsonArray{6000, QStringLiteral("w5999"), 30,
                                                  QStringLiteral("n. 词5999\nv. 行5999"), 90.0}));
    QCOMPARE(row_of(book, QStringLiteral("词汇分布"), 26).at(3).toDouble(), 100.0);
}

void TestProfileWorkbook::failed_write_leaves_nothing()
{
    QTemporaryDir dir;
    VocabularyProfile p;
    QString error;
    // The folder does not exist.
    QVERIFY(!write_profile_workbook(p, dir.filePath(QStringLiteral("gone/x.xlsx")), &error));
    QVERIFY(error.contains(QStringLiteral("gone")));
    // The target is a folder that cannot be replaced: the old one stays,
    // no temporary file remains.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.xlsx/inner")));
    QVERIFY(!write_profile_workbook(p, dir.filePath(QStringLiteral("taken.xlsx")), &error));
    // The listing also shows that the first failed write did not create the folder "gone".
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("taken.xlsx")});
}

void TestProfileWorkbook::stale_temporary_files_removed_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("kept");
    QTest::addRow("no lock") << "none" << false;
    QTest::addRow("killed save") << "dead" << false;
    QTest::addRow("save running in another process") << "live" << true;
}

// The profile's leftovers beside its target: removed by a later save unless
// a live process still writes them; the example workbooks' kind stays.
void TestProfileWorkbook::stale_temporary_files_removed()
{
    QFETCH(QString, owner);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral("profile-x1Y2z3.xlsx.part"));
    const QString other = dir.filePath(QStringLiteral(".lexmora-x1Y2z3.part"));
    QVERIFY(StatsWorkspace::write_file(part, "PK half"));
    QVERIFY(StatsWorkspace::write_file(other, "PK half"));
    lock_holder::Holder holder;
    if (owner != QLatin1String("none"))
        QVERIFY(holder.start(part + QStringLiteral(".lock")));
    if (owner == QLatin1String("dead"))
        holder.kill();

    QString error;
    QVERIFY2(
        write_profile_workbook(VocabularyProfile(), dir.filePath(QStringLiteral("p.xlsx")), &error),
        qPrintable(error));
    QStringList expected{QStringLiteral(".lexmora-x1Y2z3.part"), QStringLiteral("p.xlsx")};
    if (kept)
        expected << QStringLiteral("profile-x1Y2z3.xlsx.part")
                 << QStringLiteral("profile-x1Y2z3.xlsx.part.lock");
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// A new workbook: what a plain create gives under the umask (not the
// temporary file's 0600). A workbook that replaces a file: that file's
// permissions, and the new content in one step.
void TestProfileWorkbook::permissions_of_new_and_replaced_files()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix thing");
#else
    QTemporaryDir dir;
    const auto mode_of = [](const QString &path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    StatsWorkspace ws;
    QVERIFY(profile_fixture::write(ws));
    ProfileInput input;
    VocabularyProfile p;
    QString error;
    QVERIFY(make_profile(QString::fromUtf8(profile_fixture::kText), input, &p, &error));

    const mode_t old_mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    const bool fresh_ok = write_profile_workbook(p, fresh, &error);
    const QString old = dir.filePath(QStringLiteral("old.xlsx"));
    const bool old_made =
        StatsWorkspace::write_file(old, "an older file") &&
        QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const bool replaced = old_made && write_profile_workbook(p, old, &error);
    ::umask(old_mask);
    QVERIFY2(fresh_ok && replaced, qPrintable(error));
    QCOMPARE(mode_of(fresh), 0644);
    QCOMPARE(mode_of(old), 0640);
    QCOMPARE(row_of(read_back(old), QStringLiteral("词汇分布"), 0).at(1).toInt(), 16);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("new.xlsx"), QStringLiteral("old.xlsx")}));
#endif
}

// Saved in the working folder, whatever letters its own path holds, the
// library is given the temporary file's ASCII name alone, and its own
// temporary files go to an ASCII folder.
void TestProfileWorkbook::library_never_sees_the_folder_name()
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("词汇 练习"));
    QVERIFY(QDir().mkpath(work));
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    xlsxwriter_file::TempWorkbook file(QStringLiteral("词汇分布1.xlsx"), QStringLiteral("profile-"),
                                       QStringLiteral(".xlsx.part"));
    QString error;
    const bool opened = file.open(&error);
    const QByteArray name = file.library_path();
    const QString temp = file.temp_path();
    QDir::setCurrent(old_cwd);
    QVERIFY2(opened, qPrintable(error));
    QVERIFY2(QRegularExpression(QStringLiteral("^profile-[A-Za-z0-9]{6}\\.xlsx\\.part$"))
                 .match(QString::fromLatin1(name))
                 .hasMatch(),
             name.constData());
    QCOMPARE(QFileInfo(temp).absolutePath(), QFileInfo(work).absoluteFilePath());
    QVERIFY(QFileInfo::exists(temp));
}

// A workbook open in another program (on Windows QFile opens files as a
// virus scanner or a spreadsheet program does, without delete sharing)
// cannot be replaced there: the save fails with the reason and the old
// workbook stays whole, with nothing left beside it. Elsewhere an open
// file never stops the replacement.
void TestProfileWorkbook::held_target_keeps_old_workbook()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("词汇分布 어휘.xlsx"));
    QVERIFY(StatsWorkspace::write_file(target, "an older workbook"));
    QFile holder(target);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    QString error;
    const bool saved = write_profile_workbook(VocabularyProfile(), target, &error);
    holder.close();
#ifdef Q_OS_WIN
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(QStringLiteral("无法写入 %1：").arg(target)) &&
                 error.size() > target.size() + 6,
             qPrintable(error));
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an older workbook"));
#else
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(row_of(read_back(target), QStringLiteral("词汇分布"), 0).at(1).toInt(), 0);
#endif
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(target).fileName()});
}

void TestProfileWorkbook::lock_holder()
{
    if (!lock_holder::hold_lock_when_asked())
        QSKIP("runs only as the save in another process of stale_temporary_files_removed");
}

QTEST_GUILESS_MAIN(TestProfileWorkbook)
#include "tst_profile_workbook.moc"
