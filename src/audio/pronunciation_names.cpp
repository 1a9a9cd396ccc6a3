#include "audio/pronunciation_names.h"

#include <QUrl>

bool workbook_path_accepted(const QString &path)
{
    return path.contains(QLatin1String("xls"), Qt::CaseSensitive);
}

QString pronunciation_file_name(int index, const QString &word)
{
    QString safe = word;
    for (QChar &c : safe) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("%1").arg(index, 5, 10, QLatin1Char('0')) + safe + QStringLiteral(".mp3");
}

QByteArray voice_request_url(const QString &service, const QString &word)
{
    QByteArray base = service.trimmed().toUtf8();
    while (base.endsWith('/'))
        base.chop(1);
    // toPercentEncoding leaves exactly the unreserved set (letters, digits,
    // - . _ ~) as it is.
    return base + QByteArrayLiteral("/dictvoice?type=2&audio=") + QUrl::toPercentEncoding(word);
}
