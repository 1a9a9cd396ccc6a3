#pragma once

#include <QString>

class CommonHelper
{
public:
    CommonHelper() = default;

    // The whole text of a style sheet file in the system code page; empty
    // text when the file is missing or unreadable (the reason is logged).
    static QString readQss(const QString &path);
};
