// How the styled window reads: every text uncut at the fixed geometry with
// the fonts we ship, and Qt's own dialogs in Chinese.

#include "app/mainwindow.h"
#include "app/wf.h"
#include "text_fit.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Acts like a user who cancels the file dialog: no paths come back and no modal dialog holds up
// the test when the count button is pressed.
class CancellingWindow : public MainWindow
{
public:
    QStringList openfile(QWidget *) override { return {}; }
};

// Finds only translators that are children of the application object. findChildren() returns a
// list of its own, so deleting the children inside the loop does not disturb it.
void remove_translators()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool has_chinese(const QString &text)
{
    for (const QChar c : text) {
        // The block of common Chinese characters. One such character is enough, so mixed text
        // passes, while "Look in:" does not.
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    }
    return false;
}

} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void textsFitTheirWidgets();
    void buttonsKeepClearOfTabFrame();
    void qtDialogTexts_data();
    void qtDialogTexts();
    // Installed translators act on the whole process. Left in place after the first data row, they
    // would make the second one, which expects English, fail.
    void cleanup() { remove_translators(); }
};

void TestWindowLook::textsFitTheirWidgets()
{
    CancellingWindow w;
    w.show();
    QVERIFY(apply_style_sheet(w)); // the shipped data/blue.dll beside the test
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Faults are gathered over all tabs and reported together at the end, so one run shows every
    // text that does not fit.
    QStringList faults;
    for (int index = 0; index < w.tabWidget_sum->count(); ++index) {
        // Each tab is brought to the front and given a moment, so that its widgets are laid out
        // and visible when they are measured.
        w.tabWidget_sum->setCurrentIndex(index);
        QTest::qWait(20);
        QWidget *tab = w.tabWidget_sum->widget(index);
        const QStringList fixed =
            tab == w.tab_mp3 ? QStringList{QStringLiteral("textEdit_6")} : QStringList();
        QList<const QTableWidget *> tables;
        if (tab == w.tab_cipin)
            tables << w.tableWidget;
        faults << text_fit::check_all(tab, fixed, tables);
    }
    // The header set shown from the first press of the count button on.
    w.tabWidget_sum->setCurrentIndex(0);
    // No file is chosen, yet the press must still switch the table to its other headers, which the
    // next check relies on.
    w.btn_wordcount->click();
    QTest::qWait(20);
    QCOMPARE(w.tableWidget->horizontalHeaderItem(5)->text(), QStringLiteral("词典大纲"));
    faults << text_fit::check_header(w.tableWidget);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestWindowLook::buttonsKeepClearOfTabFrame()
{
    MainWindow w;
    w.show();
    QVERIFY(apply_style_sheet(w));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList touching;
    int checked = 0;
    for (int index = 0; index < w.tabWidget_sum->count(); ++index) {
        w.tabWidget_sum->setCurrentIndex(index);
        QTest::qWait(20);
        QWidget *tab = w.tabWidget_sum->widget(index);
        const QImage page = tab->grab().toImage();
        // The page's own background, where no widget stands.
        const QRgb background = page.pixel(page.width() - 2, 0);
        for (const QPushButton *button : tab->findChildren<QPushButton *>()) {
            // The geometry is relative to the parent, so a top of 0 means the page's edge only for
            // direct children; buttons nested deeper are passed over.
            const QRect place = button->geometry();
            if (button->parentWidget() != tab || place.top() != 0)
                continue;
            ++checked;
            // Looks at the button's uppermost pixel row, at its middle. Any colour but the page
            // background there means that the button is painted right up to the frame.
            if (page.pixel(place.center().x(), 0) != background)
                touching << button->objectName();
        }
    }
    // Without this count the test would pass with nothing checked if the buttons moved away from
    // the edge.
    QVERIFY(checked >= 2); // 转码UTF8 and 开始整理 stand at the top edge
    QVERIFY2(touching.isEmpty(), qPrintable(touching.join(QLatin1Char(' '))));
}

void TestWindowLook::qtDialogTexts_data()
{
    QTest::addColumn<bool>("qtFolder");
    QTest::addColumn<bool>("translated");
    QTest::newRow("Qt's translations folder") << true << true;
    QTest::newRow("folder without them") << false << false;
}

void TestWindowLook::qtDialogTexts()
{
    QFETCH(bool, qtFolder);
    QFETCH(bool, translated);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QCOMPARE(install_qt_translations(*qApp, qtFolder ? QString() : empty.path()), translated);

    QFileDialog dialog(nullptr, QStringLiteral("选取文件（支持txt docx pdf）"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto *look_in = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    const auto *file_name = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
    QVERIFY(look_in && file_name);
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
    if (translated) {
        QVERIFY2(has_chinese(look_in->text()), qPrintable(look_in->text()));
        QVERIFY2(has_chinese(file_name->text()), qPrintable(file_name->text()));
        QVERIFY2(has_chinese(cancel) && has_chinese(ok),
                 qPrintable(cancel + QLatin1Char(' ') + ok));
    } else {
        QCOMPARE(look_in->text(), QStringLiteral("Look in:"));
        QCOMPARE(cancel, QStringLiteral("Cancel"));
    }
}

QTEST_MAIN(TestWindowLook)
#include "tst_window_look.moc"
