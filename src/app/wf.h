#pragma once

#include <QString>

class MainWindow;
class QCoreApplication;

// The program's start-up: taskbar identity, logging, the application object,
// the main window with its icon and style sheet, then the event loop.
int run_lexmora(int argc, char **argv);

// The steps before the application object exists: taskbar identity, then
// logging (console and "example.log" in the working directory).
void prepare_process();

// Sets the window icon from data/c.ico; false (and logged) when it cannot be loaded.
bool apply_window_icon(MainWindow &window);

// Installs Qt's own Chinese texts for its standard dialogs (file dialogs,
// message box buttons) from `folder`, by default Qt's translations folder.
// False (and logged) when they are not there: the dialogs then stay English.
bool install_qt_translations(QCoreApplication &app, const QString &folder = QString());

// Applies data/blue.dll as the window's style sheet; false (and logged) when
// the file is missing or empty, in which case the window stays unstyled.
bool apply_style_sheet(MainWindow &window);
