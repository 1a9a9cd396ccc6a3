#pragma once

#include <QString>

// The folder that holds the program's shipped files (data/ sits in it): the
// folder of the running executable, or the current directory before a Qt
// application object exists. LEXMORA_RESOURCE_DIR, when set, replaces it.
QString resource_dir();

// Joins a relative path such as "./data/c.ico" onto resource_dir(). It does
// not check that the file exists.
QString resource_path(const QString &relative_path);
