#include "audio/voice_client.h"

#include "audio/pronunciation_names.h"
#include "audio/user_agent_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

using http_client::NetworkError;

QString seconds_text(int ms)
{
    return QString::number(ms / 1000.0);
}

QString size_text(qint64 bytes)
{
    const qint64 mib = qint64(1) << 20;
    return bytes >= mib && bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib)
                                            : QStringLiteral("%1 字节").arg(bytes);
}

QString address_problem(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return QStringLiteral("格式不正确");
    // Not even the scheme is shown: in "name:password@host" it is the name.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("应以 http:// 或 https:// 开头");
    if (url.host().isEmpty())
        return QStringLiteral("缺少主机名");
    return QString();
}

QString redirect_failure(const http_client::Response &reply)
{
    switch (reply.error) {
    case NetworkError::TooManyRedirects:
        return QStringLiteral("发音服务的重定向超过%1次（可能是重定向循环），已停止")
            .arg(http_client::max_redirects);
    case NetworkError::UnsupportedRedirect:
        return QStringLiteral("发音服务重定向到了不支持的地址（%1:），只跟随 http 和 https 地址")
            .arg(reply.refused_redirect.scheme());
    case NetworkError::InsecureRedirect:
        return QStringLiteral("发音服务从 https 重定向到了不加密的 http 地址，没有跟随");
    case NetworkError::OffsiteRedirect:
        return QStringLiteral("发音服务重定向到了另一台服务器，没有跟随");
    default:
        return QString();
    }
}

QString describe_failure(NetworkError code, const QString &detail, int timeout_ms)
{
    QString what;
    switch (code) {
    case NetworkError::ConnectionRefused:
        what = QStringLiteral("发音服务拒绝连接");
        break;
    case NetworkError::HostNotFound:
        what = QStringLiteral("找不到发音服务的主机");
        break;
    case NetworkError::Timeout:
    case NetworkError::OperationCanceled:
        what = QStringLiteral("发音服务%1秒内没有应答").arg(seconds_text(timeout_ms));
        break;
    case NetworkError::RemoteHostClosed:
    case NetworkError::UnknownNetwork:
        what = QStringLiteral("传输中断");
        break;
    default:
        what = QStringLiteral("网络请求失败");
        break;
    }
    return what + QStringLiteral("（") + detail + QStringLiteral("）");
}

} // namespace

QString voice_service_problem(const QString &service)
{
    const QString problem =
        address_problem(QUrl::fromEncoded(voice_request_url(service, QString()), QUrl::StrictMode));
    return problem.isEmpty() ? QString() : QStringLiteral("发音服务地址无效：%1").arg(problem);
}

VoiceClient::VoiceClient(const QString &service, const QString &folder, const VoiceLimits &limits)
    : m_service(service), m_folder(folder), m_limits(limits), m_session(false)
{
}

VoiceReply VoiceClient::get_mp3(int index, const QString &word)
{
    VoiceReply result;
    result.index = index;
    result.word = word;
    result.url = voice_request_url(m_service, word);

    const QUrl url = QUrl::fromEncoded(result.url, QUrl::StrictMode);
    if (!address_problem(url).isEmpty()) {
        result.failure = voice_service_problem(m_service);
        return result;
    }

    // The name cannot leave the folder (pronunciation_file_name replaces
    // separators); the check below keeps it that way.
    const QString path = QDir(m_folder).filePath(pronunciation_file_name(index, word));
    if (QFileInfo(path).absolutePath() != QFileInfo(m_folder).absoluteFilePath()) {
        result.failure = QStringLiteral("单词“%1”不能用作文件名").arg(word);
        return result;
    }

    // The body goes into a file beside the final one as it arrives, and is
    // renamed into place only when the whole reply came: a failed or cut
    // transfer leaves no file.
    QSaveFile file(path);
    QString write_error;
    http_client::Request request;
    request.url = url;
    request.headers.append({QByteArrayLiteral("User-Agent"), random_user_agent().toLatin1()});
    request.redirects = http_client::Redirects::NoLessSafe;
    request.transfer_timeout_ms = m_limits.transfer_timeout_ms;
    request.total_timeout_ms = m_limits.total_timeout_ms;
    request.max_body_bytes = m_limits.max_body_bytes;
    request.cancelled = m_cancelled;
    request.body_sink = [&](int status, const char *data, qint64 size) {
        if (status != 200)
            return false; // not the sound; its body is not wanted
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) {
            write_error = file.errorString();
            return false;
        }
        if (file.write(data, size) != size) {
            write_error = file.errorString();
            return false;
        }
        return true;
    };
    const http_client::Response reply = m_session.send(request);
    if (!reply.sent) {
        result.failure = reply.module_error;
        return result;
    }

    if (reply.abandoned) {
        result.failure = QStringLiteral("下载已取消");
        return result;
    }
    if (reply.status >= 0)
        result.status = QString::number(reply.status);
    const QString save_failed = QStringLiteral("无法保存“%1”：%2");
    if (!write_error.isEmpty()) {
        result.failure = save_failed.arg(path, write_error);
        return result;
    }
    if (reply.too_large) {
        result.failure = QStringLiteral("发音服务的回复超过%1，不会是单词的发音，已停止，没有保存")
                             .arg(size_text(m_limits.max_body_bytes));
        return result;
    }
    if (reply.timed_out) {
        result.failure = QStringLiteral("发音服务%1秒内没有传完这个单词的发音")
                             .arg(seconds_text(m_limits.total_timeout_ms));
        return result;
    }
    result.failure = redirect_failure(reply);
    if (!result.failure.isEmpty())
        return result;
    if (reply.status >= 0 && reply.status != 200)
        return result; // the service answered, but not with the sound
    if (reply.status < 0 || reply.error != NetworkError::None) {
        result.failure =
            describe_failure(reply.error, reply.error_text, m_limits.transfer_timeout_ms);
        return result;
    }

    // A 200 reply with an empty body is stored as an empty file.
    if ((!file.isOpen() && !file.open(QIODevice::WriteOnly)) || !file.commit()) {
        result.failure = save_failed.arg(path, file.errorString());
        return result;
    }
    result.stored = true;
    return result;
}
