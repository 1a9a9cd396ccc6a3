#include "audio/voice_client.h"

#include "audio/pronunciation_names.h"
#include "audio/user_agent_list.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

// Keeps no cookie, so no request carries one from an earlier reply.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QString describe_failure(QNetworkReply::NetworkError code, const QString &detail, int timeout_ms)
{
    QString what;
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        what = QStringLiteral("发音服务拒绝连接");
        break;
    case QNetworkReply::HostNotFoundError:
        what = QStringLiteral("找不到发音服务的主机");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        what = QStringLiteral("发音服务%1秒内没有应答").arg(timeout_ms / 1000.0);
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        what = QStringLiteral("传输中断");
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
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
    : m_service(service), m_folder(folder), m_timeout_ms(timeout_ms)
{
    m_manager.setCookieJar(new NoCookieJar(&m_manager));
}

VoiceReply VoiceClient::get_mp3(int index, const QString &word)
{
    VoiceReply result;
    result.index = index;
    result.word = word;
    result.url = voice_request_url(m_service, word);

    const QUrl url = QUrl::fromEncoded(result.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.failure = QStringLiteral("发音服务地址无效：%1").arg(m_service);
        return result;
    }

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", random_user_agent().toLatin1());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_timeout_ms);

    QNetworkReply *reply = m_manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancel_poll;
    bool abandoned = false;
    if (m_cancelled) {
        QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
            if (m_cancelled()) {
                abandoned = true;
                reply->abort();
            }
        });
        cancel_poll.start(100);
    }
    if (!reply->isFinished())
        loop.exec();
    cancel_poll.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString detail = reply->errorString();
    reply->deleteLater();

    if (abandoned) {
        result.failure = QStringLiteral("下载已取消");
        return result;
    }
    if (status.isValid())
        result.status = QString::number(status.toInt());
    if (status.isValid() && status.toInt() != 200)
        return result; // the service answered, but not with the sound
    if (!status.isValid() || error != QNetworkReply::NoError) {
        result.failure = describe_failure(error, detail, m_timeout_ms);
        return result;
    }

    // The name cannot leave the folder (pronunciation_file_name replaces
    // separators); the check below keeps it that way.
    const QString path = QDir(m_folder).filePath(pronunciation_file_name(index, word));
    if (QFileInfo(path).absolutePath() != QFileInfo(m_folder).absoluteFilePath()) {
        result.failure = QStringLiteral("单词“%1”不能用作文件名").arg(word);
        return result;
    }
    // Written aside and renamed: a failed write leaves no partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        result.failure = QStringLiteral("无法保存“%1”：%2").arg(path, file.errorString());
        return result;
    }
    result.stored = true;
    return result;
}
