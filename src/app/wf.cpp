#include "app/wf.h"

#include "app/common_helper.h"
#include "app/mainwindow.h"
#include "common/logging.h"
#include "common/platform.h"
#include "common/resource_path.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

void prepare_process()
{
    platform::set_taskbar_identity();
    logging::setup_logging(QStringLiteral("example.log"));
}

bool apply_window_icon(MainWindow &window)
{
    const QString path = resource_path(QStringLiteral("./data/c.ico"));
    const QIcon icon(path);
    // Constructing a QIcon reports no error for a bad file; an empty size list reveals it.
    if (icon.availableSizes().isEmpty()) {
        qWarning().noquote() << "window icon cannot be loaded:" << path;
        return false;
    }
    window.setWindowIcon(icon);
    return true;
}

bool install_qt_translations(QCoreApplication &app, const QString &folder)
{
    const QString where =
        folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), where)) {
        qInfo().noquote() << "Qt's Chinese dialog texts are absent, dialogs stay in English:"
                          << where;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool apply_style_sheet(MainWindow &window)
{
    const QString qss = CommonHelper::readQss(resource_path(QStringLiteral("./data/blue.dll")));
    if (qss.isEmpty())
        return false;
    window.setStyleSheet(qss);
    return true;
}

int run_lexmora(int argc, char **argv)
{
    prepare_process();
    QApplication app(argc, argv);
    install_qt_translations(app);
    // Declared after app, so the window is destroyed first, while the application object its
    // widgets need still exists.
    MainWindow window;
    window.show();
    apply_window_icon(window);
    apply_style_sheet(window);
    return app.exec();
}
