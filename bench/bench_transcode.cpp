// Transcoding a large GBK corpus file against iconv doing the same decoding
// and encoding on the same bytes, in the same run. Prints both times and the
// ratio; the transcoding also detects the encoding over all bytes and writes
// the file aside before renaming it into place.

#include "corpus/transcode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Source text is made in memory, written as UTF-8 and turned into GBK by iconv once; those GBK
// bytes then serve as the input of every round. Each round times iconv first, then transcode_file
// on a fresh copy, and the lowest time of each side is kept. File names are relative, so the
// change of folder has to come before the first of them.
bool run_iconv(const QString &from, const QString &to, const QString &in, const QString &out)
{
    QProcess iconv;
    iconv.setStandardInputFile(in);
    iconv.setStandardOutputFile(out);
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), from, QStringLiteral("-t"), to});
    // -1 waits without a limit, where the default gives up after 30 seconds. If iconv cannot be
    // started the wait returns false, so its exit code is not looked at.
    return iconv.waitForFinished(-1) && iconv.exitStatus() == QProcess::NormalExit &&
           iconv.exitCode() == 0;
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A write error gives -1, which fails the comparison just as a short write does. The
    // destructor closes the file, so its buffer is flushed before the caller has it read by name.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());

    QString text;
    for (int i = 0; i < 300000; ++i)
        text += QStringLiteral("第%1行：The quick brown fox 跳过了那只懒狗。我们一起读课文。\r\n")
                    .arg(i);
    if (!write_file(QStringLiteral("source.utf8"), text.toUtf8()) ||
        !run_iconv(QStringLiteral("UTF-8"), QStringLiteral("GBK"), QStringLiteral("source.utf8"),
                   QStringLiteral("source.gbk")))
        return 1;
    QFile gbk(QStringLiteral("source.gbk"));
    if (!gbk.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = gbk.readAll();

    const int rounds = 3;
    qint64 best_anchor = -1;
    qint64 best_ours = -1;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!run_iconv(QStringLiteral("GBK"), QStringLiteral("UTF-8"), QStringLiteral("source.gbk"),
                       QStringLiteral("anchor.utf8")))
            return 1;
        // The anchor's time includes starting the iconv process and waiting for its end.
        const qint64 anchor = timer.nsecsElapsed();

        // transcode_file replaces corpus.txt, so the GBK bytes are put back before the timer
        // restarts; otherwise the second round would read the first one's output.
        if (!write_file(QStringLiteral("corpus.txt"), bytes))
            return 1;
        timer.restart();
        const TranscodeOutcome outcome = transcode_file(QStringLiteral("corpus.txt"));
        const qint64 ours = timer.nsecsElapsed();
        if (outcome != TranscodeOutcome::Rewritten)
            return 1;
        // -1 marks that no round has been timed yet; a plain minimum would keep it.
        best_anchor = best_anchor < 0 ? anchor : qMin(best_anchor, anchor);
        best_ours = best_ours < 0 ? ours : qMin(best_ours, ours);
    }
    std::printf("transcode: %.1f MB GBK in %.3f s; iconv GBK->UTF-8 %.3f s; "
                "ratio (ours / iconv) %.2f\n",
                bytes.size() / 1e6, best_ours / 1e9, best_anchor / 1e9,
                double(best_ours) / double(best_anchor));
    return 0;
}
