#include "audio/pronunciation_download.h"

#include "audio/voice_client.h"
#include "common/http_client.h"
#include "common/settings.h"
#include "common/timestamp.h"
#include "formats/word_column.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>

namespace {

const char pronunciation_folder[] = "mp3";

QString kind_text(WordCell::Kind kind)
{
    switch (kind) {
    case WordCell::Kind::Number:
        return QStringLiteral("数字");
    case WordCell::Kind::Date:
        return QStringLiteral("日期");
    case WordCell::Kind::Boolean:
        return QStringLiteral("逻辑值");
    case WordCell::Kind::Error:
        return QStringLiteral("错误值");
    default:
        return QStringLiteral("文本");
    }
}

// Waits whole seconds, giving up early when the job is cancelled.
bool wait_seconds(int seconds, const std::function<bool()> &cancelled)
{
    // Widened before multiplying: 3,000,000 seconds is 3,000,000,000 ms, beyond a 32-bit int. With
    // 0 the deadline has already passed, and the result is true without cancelled being asked.
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (!deadline.hasExpired()) {
        if (cancelled && cancelled())
            return false;
        // Sleeps in slices of at most 50 ms so that a cancel is noticed quickly; a last remainder
        // of 20 ms sleeps just 20.
        QThread::msleep(quint64(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

// Why the working folder takes no new entry, or empty when it does: a
// folder the user may not write to, or a read-only disk, is the common
// cause of a failed rename or mkdir there.
QString unwritable_working_folder()
{
    QTemporaryFile probe(QStringLiteral("./.lexmora-probe-XXXXXX"));
    if (probe.open())
        return QString();
    return QStringLiteral("当前文件夹“%1”不能写入（%2），请在可以写入的文件夹中下载。")
        .arg(QDir::toNativeSeparators(QDir::currentPath()), probe.errorString());
}

} // namespace

bool read_file(const QString &path, QVector<int> *indices, QStringList *words, QString *error)
{
    QVector<WordCell> cells;
    QString reason;
    if (!read_word_column(path, &cells, &reason)) {
        *error = QStringLiteral("无法读取Excel文件“%1”：%2").arg(path, reason);
        return false;
    }
    indices->clear();
    words->clear();
    for (int row = 0; row < cells.size(); ++row) {
        const WordCell &cell = cells[row];
        // A failure here leaves the rows before this one in both lists, so callers must not use
        // them after false.
        if (cell.kind != WordCell::Kind::Text && cell.kind != WordCell::Kind::Empty) {
            *error = QStringLiteral("第一列第%1行不是文本单词（%2：%3），请改为文本后重试。")
                         .arg(row + 1)
                         .arg(kind_text(cell.kind), cell.text);
            return false;
        }
        indices->append(row);
        // An empty cell still takes its place, which keeps indices[i] equal to i and both lists
        // the same length.
        words->append(cell.kind == WordCell::Kind::Text ? cell.text : QString());
    }
    return true;
}

bool prepare_pronunciation_folder(QString *error)
{
    const QString folder = QString::fromLatin1(pronunciation_folder);
    QDir here(QStringLiteral("."));
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink()) {
        const QString archived = timestamp_suffix() + folder;
        if (QFileInfo::exists(archived)) {
            *error = QStringLiteral("无法存档mp3文件夹：“%1”已存在，请稍后重试。").arg(archived);
            return false;
        }
        if (!here.rename(folder, archived)) {
            const QString unwritable = unwritable_working_folder();
            *error =
                QStringLiteral("无法把mp3文件夹改名为“%1”：%2")
                    .arg(archived, unwritable.isEmpty() ? QStringLiteral("文件夹可能正在使用。")
                                                        : unwritable);
            return false;
        }
    }
    if (!here.mkdir(folder)) {
        const QString unwritable = unwritable_working_folder();
        *error = QStringLiteral("无法创建mp3文件夹：%1")
                     .arg(unwritable.isEmpty() ? QStringLiteral("请检查当前文件夹。") : unwritable);
        return false;
    }
    return true;
}

bool run_download(const QString &workbook, int sleep_time, const DownloadCallbacks &callbacks,
                  int transfer_timeout_ms)
{
    VoiceLimits limits;
    limits.transfer_timeout_ms = transfer_timeout_ms;
    return run_download(workbook, sleep_time, callbacks, limits);
}

QString usable_voice_service(QString *refusal)
{
    const QString service = settings::voice_url().trimmed();
    if (service.isEmpty()) {
        *refusal = QStringLiteral("未设置发音服务地址（LEXMORA_VOICE_URL），无法下载单词mp3。");
        return QString();
    }
    const QString problem = voice_service_problem(service);
    if (!problem.isEmpty()) {
        *refusal = QStringLiteral("无法下载单词mp3：%1。").arg(problem);
        return QString();
    }
    QString error;
    if (!http_client::load_module(&error)) {
        *refusal = QStringLiteral("无法下载单词mp3：%1").arg(error);
        return QString();
    }
    return service;
}

RequestsOutcome request_pronunciations(
    VoiceClient &client, const QVector<int> &indices, const QStringList &words, int sleep_time,
    const std::function<void(int i, const VoiceReply &reply)> &stored,
    const std::function<void(const QString &text)> &message, const std::function<bool()> &cancelled)
{
    const auto stop = [&] { return cancelled && cancelled(); };
    RequestsOutcome outcome;
    for (int i = 0; i < indices.size(); ++i) {
        if (i != 0 && !wait_seconds(sleep_time, cancelled))
            return outcome;
        if (stop())
            return outcome;
        const VoiceReply reply = client.get_mp3(indices[i], words[i]);
        if (reply.stored) {
            ++outcome.stored;
            if (stored)
                stored(i, reply);
            continue;
        }
        if (stop())
            return outcome;
        outcome.failed = true;
        QString text;
        if (!reply.failure.isEmpty()) {
            text = QStringLiteral("单词“%1”下载失败：%2。").arg(reply.word, reply.failure);
        } else {
            text = QStringLiteral("网络请求过于频繁，请将网络请求时间调大再重试。");
            outcome.cause =
                QStringLiteral("单词“%1”的请求返回状态%2，").arg(reply.word, reply.status);
        }
        if (message)
            message(text);
        return outcome;
    }
    outcome.complete = true;
    return outcome;
}

bool run_download(const QString &workbook, int sleep_time, const DownloadCallbacks &callbacks,
                  const VoiceLimits &limits)
{
    auto say = [&](const QString &text) {
        if (callbacks.message)
            callbacks.message(text);
    };
    // Before anything on disk changes, as for every refusal below; the
    // network module too, before the mp3 folder is archived: without it
    // nothing could be downloaded into the new one.
    QString error;
    const QString service = usable_voice_service(&error);
    if (service.isEmpty()) {
        say(error);
        return false;
    }

    QVector<int> indices;
    QStringList words;
    if (!read_file(workbook, &indices, &words, &error)) {
        say(error);
        return false;
    }
    if (!prepare_pronunciation_folder(&error)) {
        say(error);
        return false;
    }

    VoiceClient client(service, QString::fromLatin1(pronunciation_folder), limits);
    client.set_cancel_check(callbacks.cancelled);
    const RequestsOutcome outcome = request_pronunciations(
        client, indices, words, sleep_time,
        [&](int, const VoiceReply &reply) {
            if (callbacks.stored)
                callbacks.stored(reply.index, QString::number(reply.index), reply.word,
                                 reply.status);
        },
        say, callbacks.cancelled);
    if (outcome.failed) {
        // Not the completion text: that would read as success after a failure.
        say(QStringLiteral("下载未完成：%1已下载%2个单词，其余单词未下载。"
                           "可点击合并已下载的单词，或稍后重新下载。")
                .arg(outcome.cause)
                .arg(outcome.stored));
    }
    if (!outcome.complete)
        return false;
    say(QStringLiteral("下载完成，请点击合并."));
    return true;
}
