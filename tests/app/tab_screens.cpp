// Starts the window as the program does (translations, icon, style sheet),
// saves a PNG of every tab into the folder given as the first argument and
// prints every text that does not fit its box. Exit status 1 when any does.
// Meant to run under Xvfb with the fonts the program ships with.

#include "app/known_words_dialog.h"
#include "app/mainwindow.h"
#include "app/profile_dialog.h"
#include "app/wf.h"
#include "common/console_output.h"
#include "profile/known_words.h"
#include "stats/tokens.h"
#include "text_fit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// The first press of the count button, cancelled, shows the second header set.
class CancellingWindow : public MainWindow
{
public:
    QStringList openfile(QWidget *) override { return {}; }
};

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    install_qt_translations(app);
    CancellingWindow window;
    window.show();
    apply_window_icon(window);
    if (!apply_style_sheet(window)) {
        std::fprintf(stderr, "style sheet missing\n");
        return 1;
    }

    QStringList faults;
    auto check_tab = [&](int index, const QString &suffix) {
        window.tabWidget_sum->setCurrentIndex(index);
        settle();
        QWidget *tab = window.tabWidget_sum->widget(index);
        const QString name =
            QStringLiteral("%1/tab%2_%3%4.png").arg(out).arg(index).arg(tab->objectName(), suffix);
        if (!window.grab().save(name))
            faults << QStringLiteral("cannot save ") + name;
        QList<const QTableWidget *> tables;
        if (tab == window.tab_cipin)
            tables << window.tableWidget;
        const QStringList fixed =
            tab == window.tab_mp3 ? QStringList{QStringLiteral("textEdit_6")} : QStringList();
        for (const QString &fault : text_fit::check_all(tab, fixed, tables))
            faults << tab->objectName() + QStringLiteral(": ") + fault;
    };
    for (int index = 0; index < window.tabWidget_sum->count(); ++index)
        check_tab(index, QString());
    window.btn_wordcount->click();
    check_tab(0, QStringLiteral("_after_press"));

    // The vocabulary profile of a real English text (the GPL, shipped by
    // every Debian system), parented to the styled window as the menu entry
    // opens it.
    // Opened first: on Windows a path from the root is on the current
    // folder's drive, which the working folder below may not share.
    QFile prose(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    const bool prose_read = prose.open(QIODevice::ReadOnly);
    // Its known-words list lives in a working folder of its own.
    QTemporaryDir work;
    const QString old_work = QDir::currentPath();
    QFile list(work.filePath(QStringLiteral("我的熟词.txt")));
    if (!work.isValid() || !QDir::setCurrent(work.path()) || !list.open(QIODevice::WriteOnly) ||
        list.write("license\nsoftware\nprogram\n") <= 0)
        faults << QStringLiteral("cannot make a known-words list in ") + work.path();
    list.close();
    if (!prose_read) {
        faults << QStringLiteral("cannot read ") + prose.fileName();
    } else {
        const QString text = QString::fromUtf8(prose.readAll());
        ProfileDialog profile(
            tokenize(text), true,
            [&faults](const QString &, const QString &text) {
                faults << QStringLiteral("profile: ") + text;
            },
            &window);
        profile.set_text(text);
        profile.show();
        profile.refresh();
        for (int waited = 0; profile.computing() && waited < 60000; waited += 300)
            settle();
        // Rows chosen for 标为熟词.
        for (int row : {1, 2, 4})
            profile.next_table->selectionModel()->select(profile.next_table->model()->index(row, 0),
                                                         QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
        settle();
        if (!profile.mark_known_button->isEnabled())
            faults << QStringLiteral("profile: 标为熟词 disabled with rows selected");
        profile.grab().save(out + QStringLiteral("/dialog_profile.png"));
        QStringList cut = text_fit::check_all(
            &profile, QStringList(), {profile.band_table, profile.level_table, profile.next_table});
        // Read without scrolling sideways; the learn-next list ten rows deep.
        cut << text_fit::check_table_view(profile.band_table, 8)
            << text_fit::check_table_view(profile.level_table, 8)
            << text_fit::check_table_view(profile.next_table, 10);
        for (const QString &fault : qAsConst(cut))
            faults << QStringLiteral("profile: ") + fault;

        // The names kept out, on their tab.
        profile.with_names->setChecked(true);
        for (int waited = 0; profile.computing() && waited < 60000; waited += 300)
            settle();
        profile.lists->setCurrentIndex(ProfileDialog::kNamesTab);
        settle();
        if (profile.names_table->rowCount() == 0)
            faults << QStringLiteral("profile: no names in the licence");
        profile.grab().save(out + QStringLiteral("/dialog_profile_names.png"));
        cut = text_fit::check_all(&profile, QStringList(), {profile.names_table});
        cut << text_fit::check_table_view(profile.names_table, 10);
        for (const QString &fault : qAsConst(cut))
            faults << QStringLiteral("profile names: ") + fault;

        KnownWordsDialog known(
            [&faults](const QString &, const QString &text) {
                faults << QStringLiteral("known words: ") + text;
            },
            [](const QString &, const QString &) { return false; }, &profile);
        known.show();
        settle();
        if (known.editor->toPlainText() != QStringLiteral("license\nsoftware\nprogram\n"))
            faults << QStringLiteral("known words: list not shown");
        known.grab().save(out + QStringLiteral("/dialog_known_words.png"));
        for (const QString &fault : text_fit::check_all(&known, QStringList(), {}))
            faults << QStringLiteral("known words: ") + fault;
        known.close();
        profile.close();
    }
    QDir::setCurrent(old_work);

    // Qt's own dialogs as the window shows them: in Chinese where Qt's
    // translations are installed.
    QFileDialog open_dialog(&window, QStringLiteral("选取文件（支持txt docx pdf）"),
                            QStringLiteral("./"));
    open_dialog.setOption(QFileDialog::DontUseNativeDialog);
    open_dialog.show();
    settle();
    open_dialog.grab().save(out + QStringLiteral("/dialog_open_file.png"));
    open_dialog.close();
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("统计结果保存失败：磁盘已满"), QMessageBox::Ok, &window);
    box.show();
    settle();
    box.grab().save(out + QStringLiteral("/dialog_message.png"));
    box.close();
    QMessageBox question(QMessageBox::Question, QStringLiteral("提示"),
                         QStringLiteral("还没有点击“查看”载入“stopword.txt”。保存会用编辑框中的内容"
                                        "替换文件中现有的词表，确定要保存吗？"),
                         QMessageBox::Yes | QMessageBox::No, &window);
    question.setDefaultButton(QMessageBox::No);
    question.show();
    settle();
    question.grab().save(out + QStringLiteral("/dialog_question.png"));
    question.close();

    // UTF-8 (wide characters on a Windows console), whatever the code page.
    QByteArray report;
    for (const QString &fault : qAsConst(faults))
        report += "DOES NOT FIT: " + fault.toUtf8() + '\n';
    report +=
        QByteArray::number(faults.size()) + " texts cut off; screenshots in " + out.toUtf8() + '\n';
    console_output::write(stdout, report);
    return faults.isEmpty() ? 0 : 1;
}
