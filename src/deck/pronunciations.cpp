#include "deck/pronunciations.h"

#include "audio/pronunciation_download.h"
#include "audio/pronunciation_names.h"
#include "audio/voice_client.h"

#include <QDir>
#include <numeric>

namespace pronunciations {

namespace {

// The word as it stands in a pronunciation file's name, case-folded.
QString name_key(const QString &word)
{
    const QString name = pronunciation_file_name(0, word); // "00000" + word + ".mp3"
    return name.mid(5, name.size() - 9).toCaseFolded();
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
    // The download job's checks and texts, so the user meets the same words.
    QString refusal;
    const QString service = usable_voice_service(&refusal);
    if (service.isEmpty()) {
        say(refusal);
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
    // File i is named as the download job names row i.
    QVector<int> indices(words.size());
    std::iota(indices.begin(), indices.end(), 0);
    const RequestsOutcome outcome = request_pronunciations(
        client, indices, words, interval_s,
        [&](int i, const VoiceReply &) {
            (*paths)[i] = QDir(folder).filePath(pronunciation_file_name(i, words.at(i)));
            if (callbacks.progress)
                callbacks.progress(i + 1, words.size());
        },
        say, callbacks.cancelled);
    if (outcome.failed)
        say(QStringLiteral("发音下载未完成：%1已下载%2个单词，其余单词没有发音。")
                .arg(outcome.cause)
                .arg(outcome.stored));
    if (outcome.stored == 0)
        QDir(QStringLiteral(".")).rmdir(folder);
    return outcome.complete;
}

} // namespace pronunciations
