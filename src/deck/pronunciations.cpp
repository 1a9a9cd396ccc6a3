#include "deck/pronunciations.h"

#include "audio/pronunciation_names.h"
#include "audio/voice_client.h"
#include "common/http_client.h"
#include "common/settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace pronunciations {

namespace {

// The word as it stands in a pronunciation file's name, case-folded.
QString name_key(const QString &word)
{
    const QString name = pronunciation_file_name(0, word); // "00000" + word + ".mp3"
    return name.mid(5, name.size() - 9).toCaseFolded();
}

bool wait_seconds(int seconds, const StopFn &cancelled)
{
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (!deadline.hasExpired()) {
        if (stop_requested(cancelled))
            return false;
        QThread::msleep(quint64(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

} // namespace

void PronunciationFolder::load(const QString &folder)
{
    m_files.clear();
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // By name, so the lowest row index comes first.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            continue;
        int digits = 0;
        while (digits < name.size() - 4 && name.at(digits) >= QLatin1Char('0') &&
               name.at(digits) <= QLatin1Char('9'))
            ++digits;
        // The words looked for are letters: every leading digit is the index.
        if (digits < 5 || digits == name.size() - 4)
            continue;
        const QString key = name.mid(digits, name.size() - 4 - digits).toCaseFolded();
        if (!m_files.contains(key))
            m_files.insert(key, dir.filePath(name));
    }
}

QString PronunciationFolder::find(const QStringList &words) const
{
    for (const QString &word : words) {
        if (word.isEmpty())
            continue;
        const auto it = m_files.constFind(name_key(word));
        if (it != m_files.constEnd())
            return it.value();
    }
    return QString();
}

QString media_name(const QString &word)
{
    const QString name = pronunciation_file_name(0, word);
    return QStringLiteral("lexmora_") + name.mid(5);
}

bool fetch(const QStringList &words, const QString &folder, int interval_s, int timeout_ms,
           const FetchCallbacks &callbacks, QStringList *paths)
{
    const auto say = [&](const QString &text) {
        if (callbacks.message)
            callbacks.message(text);
    };
    paths->clear();
    for (int i = 0; i < words.size(); ++i)
        paths->append(QString());
    if (words.isEmpty())
        return true;
    // The texts of the download job, so the user meets the same words.
    const QString service = settings::voice_url().trimmed();
    if (service.isEmpty()) {
        say(QStringLiteral("未设置发音服务地址（LEXMORA_VOICE_URL），无法下载单词mp3。"));
        return false;
    }
    const QString problem = voice_service_problem(service);
    if (!problem.isEmpty()) {
        say(QStringLiteral("无法下载单词mp3：%1。").arg(problem));
        return false;
    }
    QString error;
    if (!http_client::load_module(&error)) {
        say(QStringLiteral("无法下载单词mp3：%1").arg(error));
        return false;
    }
    if (!QDir(QStringLiteral(".")).mkdir(folder)) {
        say(QStringLiteral("无法创建发音文件夹“%1”。").arg(folder));
        return false;
    }

    VoiceLimits limits;
    limits.transfer_timeout_ms = timeout_ms;
    VoiceClient client(service, folder, limits);
    client.set_cancel_check(callbacks.cancelled);
    int stored = 0;
    bool complete = true;
    for (int i = 0; i < words.size(); ++i) {
        if ((i != 0 && !wait_seconds(interval_s, callbacks.cancelled)) ||
            stop_requested(callbacks.cancelled)) {
            complete = false;
            break;
        }
        const VoiceReply reply = client.get_mp3(i, words.at(i));
        if (reply.stored) {
            ++stored;
            (*paths)[i] = QDir(folder).filePath(pronunciation_file_name(i, words.at(i)));
            if (callbacks.progress)
                callbacks.progress(i + 1, words.size());
            continue;
        }
        complete = false;
        if (stop_requested(callbacks.cancelled))
            break;
        QString cause;
        if (!reply.failure.isEmpty()) {
            say(QStringLiteral("单词“%1”下载失败：%2。").arg(reply.word, reply.failure));
        } else {
            say(QStringLiteral("网络请求过于频繁，请将网络请求时间调大再重试。"));
            cause = QStringLiteral("单词“%1”的请求返回状态%2，").arg(reply.word, reply.status);
        }
        say(QStringLiteral("发音下载未完成：%1已下载%2个单词，其余单词没有发音。")
                .arg(cause)
                .arg(stored));
        break;
    }
    if (stored == 0)
        QDir(QStringLiteral(".")).rmdir(folder);
    return complete;
}

} // namespace pronunciations
