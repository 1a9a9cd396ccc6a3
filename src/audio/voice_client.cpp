/*
 * Fetches the sound for one word and saves it under a name built from its row index and the word.
 * get_mp3 builds and checks the address, sends the request, sorts the reply by cancel, status and
 * transport error, and only then writes the body. The outcome returns in a VoiceReply: stored, a
 * failure text, or, for a status other than 200, just the status with failure left empty, which
 * run_download relies on.
 */
#include "audio/voice_client.h"

#include "audio/pronunciation_names.h"
#include "audio/user_agent_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

QString describe_failure(http_client::NetworkError code, const QString &detail, int timeout_ms)
{
    QString what;
    switch (code) {
    case http_client::NetworkError::ConnectionRefused:
        what = QStringLiteral("发音服务拒绝连接");
        break;
    case http_client::NetworkError::HostNotFound:
        what = QStringLiteral("找不到发音服务的主机");
        break;
    // A user's cancel does not arrive here, since get_mp3 returns earlier for an abandoned reply,
    // so OperationCanceled can share the timeout text. 30000 ms is shown as 30, 1500 as 1.5.
    case http_client::NetworkError::Timeout:
    case http_client::NetworkError::OperationCanceled:
        what = QStringLiteral("发音服务%1秒内没有应答").arg(timeout_ms / 1000.0);
        break;
    case http_client::NetworkError::RemoteHostClosed:
    case http_client::NetworkError::UnknownNetwork:
        what = QStringLiteral("传输中断");
        break;
    case http_client::NetworkError::TooManyRedirects:
    case http_client::NetworkError::InsecureRedirect:
        what = QStringLiteral("发音服务的重定向无法跟随");
        break;
    default:
        what = QStringLiteral("网络请求失败");
        break;
    }
    return what + QStringLiteral("（") + detail + QStringLiteral("）");
}

} // namespace

VoiceClient::VoiceClient(const QString &service, const QString &folder, int timeout_ms)
    : m_service(service), m_folder(folder), m_timeout_ms(timeout_ms), m_session(false)
{
}

VoiceReply VoiceClient::get_mp3(int index, const QString &word)
{
    VoiceReply result;
    result.index = index;
    result.word = word;
    result.url = voice_request_url(m_service, word);

    const QUrl url = QUrl::fromEncoded(result.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A service address given without a scheme stops here, before a request is sent.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.failure = QStringLiteral("发音服务地址无效：%1").arg(m_service);
        return result;
    }

    http_client::Request request;
    request.url = url;
    request.headers.append({QByteArrayLiteral("User-Agent"), random_user_agent().toLatin1()});
    request.redirects = http_client::Redirects::NoLessSafe;
    request.transfer_timeout_ms = m_timeout_ms;
    request.cancelled = m_cancelled;
    const http_client::Response reply = m_session.send(request);
    if (!reply.sent) {
        result.failure = reply.module_error;
        return result;
    }

    // Tested before status and error, so that a cancel is not reported as a network problem.
    if (reply.abandoned) {
        result.failure = QStringLiteral("下载已取消");
        return result;
    }
    if (reply.status >= 0)
        result.status = QString::number(reply.status);
    if (reply.status >= 0 && reply.status != 200)
        return result; // the service answered, but not with the sound
    // Reached with no status or with 200; a 200 whose transfer broke off still counts as a
    // failure, so a cut body is not saved.
    if (reply.status < 0 || reply.error != http_client::NetworkError::None) {
        result.failure = describe_failure(reply.error, reply.error_text, m_timeout_ms);
        return result;
    }
    const QByteArray &body = reply.body;

    // The name cannot leave the folder (pronunciation_file_name replaces
    // separators); the check below keeps it that way.
    const QString path = QDir(m_folder).filePath(pronunciation_file_name(index, word));
    if (QFileInfo(path).absolutePath() != QFileInfo(m_folder).absoluteFilePath()) {
        result.failure = QStringLiteral("单词“%1”不能用作文件名").arg(word);
        return result;
    }
    // Written aside and renamed: a failed write leaves no partial file.
    QSaveFile file(path);
    // The chain stops at the first failing step; without commit() the QSaveFile drops its
    // temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        result.failure = QStringLiteral("无法保存“%1”：%2").arg(path, file.errorString());
        return result;
    }
    result.stored = true;
    return result;
}
