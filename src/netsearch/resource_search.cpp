#include "netsearch/resource_search.h"

#include "common/http_client.h"
#include "common/settings.h"
#include "netsearch/search_reply.h"

namespace netsearch {
namespace {

QByteArray form_value(const QString &value)
{
    // Everything but the unreserved characters and the space is escaped;
    // the space then becomes "+".
    QByteArray encoded = value.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    // This has to follow the escaping: a plus typed by the user is already %2B by now, so only
    // real spaces become "+". For example "a b+c" turns into "a b%2Bc" and then "a+b%2Bc".
    encoded.replace(' ', '+');
    return encoded;
}

QString size_text(qint64 bytes)
{
    const qint64 mib = qint64(1) << 20;
    return bytes >= mib && bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib)
                                            : QStringLiteral("%1 字节").arg(bytes);
}

QString transport_failure_line(const http_client::Response &reply, const QString &host,
                               int timeout_ms, qint64 max_reply_bytes)
{
    if (reply.timed_out)
        return QStringLiteral("搜索失败：资源搜索服务 %1 秒内没有回复，已放弃这次搜索。")
            .arg((timeout_ms + 999) / 1000);
    if (reply.too_large)
        return QStringLiteral("搜索失败：资源搜索服务的回复超过 %1，不是搜索结果，已放弃这次搜索。")
            .arg(size_text(max_reply_bytes));
    switch (reply.error) {
    case http_client::NetworkError::ConnectionRefused:
        return QStringLiteral("搜索失败：资源搜索服务 %1 拒绝连接。").arg(host);
    case http_client::NetworkError::HostNotFound:
        return QStringLiteral("搜索失败：找不到资源搜索服务的主机 %1，请检查网络和服务地址。")
            .arg(host);
    case http_client::NetworkError::RemoteHostClosed:
        return reply.status >= 0
                   ? QStringLiteral("搜索失败：资源搜索服务 %1 的回复没有传完就断开了连接。")
                         .arg(host)
                   : QStringLiteral("搜索失败：资源搜索服务 %1 没有回复就关闭了连接。").arg(host);
    case http_client::NetworkError::TooManyRedirects:
        return QStringLiteral(
                   "搜索失败：资源搜索服务的重定向超过 %1 次（可能是重定向循环），已停止。")
            .arg(http_client::max_redirects);
    case http_client::NetworkError::UnsupportedRedirect:
        return QStringLiteral("搜索失败：资源搜索服务重定向到了不支持的地址（%1:），已停止。")
            .arg(reply.refused_redirect.scheme());
    case http_client::NetworkError::InsecureRedirect:
    case http_client::NetworkError::OffsiteRedirect:
        return QStringLiteral(
            "搜索失败：资源搜索服务把请求转到了别处，已停止（只向所设置的服务地址发送搜索）。");
    default:
        return QStringLiteral("搜索失败：无法连接资源搜索服务 %1（%2）。")
            .arg(host, reply.error_text);
    }
}

} // namespace

SearchSettings build_search_settings()
{
    return {settings::search_url(), settings::search_appkey(), settings::search_openid()};
}

// Each value is escaped on its own, so an "&" or "=" inside a keyword cannot start another field.
// The page fields are fixed: a search asks for the first page, 20 entries long.
QByteArray search_form(const QString &app_key, const QString &open_id, const QString &keyword)
{
    return QByteArrayLiteral("appKey=") + form_value(app_key) + QByteArrayLiteral("&openId=") +
           form_value(open_id) + QByteArrayLiteral("&q=") + form_value(keyword) +
           QByteArrayLiteral("&currentPage=1&pageSize=20");
}

// Returns an empty URL and writes the line to show into `problem`, which must not be null; on
// success `problem` is left untouched.
QUrl search_endpoint(const QString &address, QString *problem)
{
    if (address.trimmed().isEmpty()) {
        *problem = QStringLiteral(
            "搜索失败：没有设置资源搜索服务的地址（LEXMORA_SEARCH_URL），未发送请求。");
        return QUrl();
    }
    QString base = address;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QUrl url(base + QStringLiteral("data/skydriverdata/get"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        *problem = QStringLiteral(
            "搜索失败：资源搜索服务的地址无效（应以 http:// 或 https:// 开头），未发送请求。");
        return QUrl();
    }
    return url;
}

QString empty_keyword_line()
{
    return QStringLiteral("搜索关键字不可以为空哦");
}

SearchOutcome search_resources(const SearchSettings &settings, const QString &keyword,
                               int timeout_ms, qint64 max_reply_bytes)
{
    SearchOutcome outcome;
    if (keyword.isEmpty()) {
        outcome.failure = empty_keyword_line();
        return outcome;
    }
    const QUrl url = search_endpoint(settings.address, &outcome.failure);
    if (url.isEmpty()) {
        qWarning("resource search not sent: the service address is unset or unusable");
        return outcome;
    }

    // A session per search: no cookies or connections carried from one
    // search to the next. Redirects stay with the configured service (an
    // upgrade to https on its host included), since a followed 307 would
    // post the credentials to wherever it points.
    http_client::Session session(true);
    http_client::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.headers.append({QByteArrayLiteral("Content-Type"),
                            QByteArrayLiteral("application/x-www-form-urlencoded")});
    request.body = search_form(settings.app_key, settings.open_id, keyword);
    request.redirects = http_client::Redirects::SameService;
    request.total_timeout_ms = timeout_ms;
    request.max_body_bytes = max_reply_bytes;
    request.exclude_user_input = true;
    qInfo("resource search: POST %s", qUtf8Printable(url.toDisplayString(QUrl::RemoveUserInfo)));
    const http_client::Response reply = session.send(request);
    if (!reply.sent) {
        outcome.failure = QStringLiteral("搜索失败：%1").arg(reply.module_error);
        qWarning("resource search failed: %s", qUtf8Printable(outcome.failure));
        return outcome;
    }

    // A reply that never got as far as an HTTP status has no body to read.
    const bool answered = reply.status >= 0;
    if (reply.timed_out || reply.too_large || reply.transport_error ||
        (reply.error != http_client::NetworkError::None && !answered)) {
        outcome.failure = transport_failure_line(reply, url.host(), timeout_ms, max_reply_bytes);
        qWarning("resource search failed: %s", qUtf8Printable(outcome.failure));
        return outcome;
    }
    const ReplyLines parsed = parse_search_reply(reply.body);
    outcome.lines = parsed.lines;
    outcome.failure = parsed.failure;
    if (!parsed.failure.isEmpty())
        qWarning("resource search failed: %s", qUtf8Printable(parsed.failure));
    else
        qInfo("resource search: %d hits, %d skipped", parsed.hits, parsed.skipped);
    return outcome;
}

} // namespace netsearch
