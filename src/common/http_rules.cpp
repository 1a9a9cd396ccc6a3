// The checks that both sides of the network module share: built into the
// module (which follows redirects) and into the programs (for their suites).

#include "common/http_client.h"

#include <QRegularExpression>

namespace http_client {

namespace {

int port_of(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

NetworkError check_redirect(Redirects policy, const QUrl &from, const QUrl &to)
{
    // QUrl keeps scheme and host in lower case.
    const QString scheme = to.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        to.host().isEmpty())
        return NetworkError::UnsupportedRedirect;
    if (from.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
        return NetworkError::InsecureRedirect;
    if (policy == Redirects::SameService) {
        if (to.host() != from.host())
            return NetworkError::OffsiteRedirect;
        // An upgrade to https may change the port (80 to 443); nothing else may.
        if (scheme == from.scheme() && port_of(to) != port_of(from))
            return NetworkError::OffsiteRedirect;
    }
    return NetworkError::None;
}

QString message_safe(const QString &text)
{
    // The user information of a URL runs from "//" to its last "@" before
    // the path; a password may hold a raw "@".
    static const QRegularExpression user_info(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s]*@"));
    QString safe = text;
    safe.replace(user_info, QStringLiteral("\\1"));
    for (QChar &c : safe) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return safe;
}

} // namespace http_client
