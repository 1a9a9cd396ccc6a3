/*
 * Loads a style sheet as text and turns each read failure into a logged warning, so the caller
 * gets a string back in every case and has to treat an empty one as no style.
 */
#include "app/common_helper.h"

#include "common/text_io.h"

#include <QDebug>

QString CommonHelper::readQss(const QString &path)
{
    QString text;
    switch (text_io::read_locale_text(path, text)) {
    case text_io::ReadStatus::Ok:
        break;
    case text_io::ReadStatus::Missing:
        qWarning().noquote() << "style sheet not found:" << path;
        break;
    case text_io::ReadStatus::Unreadable:
        qWarning().noquote() << "style sheet cannot be read:" << path;
        break;
    case text_io::ReadStatus::Undecodable:
        // Keep what decoded; a stray byte should not cost the whole theme.
        qWarning().noquote() << "style sheet holds bytes the code page cannot decode:" << path;
        break;
    }
    return text;
}
