// Times the vocabulary profile of a text beside the count of the same text
// (the anchor, run in the same process) and prints the ratio.
//
//   lexmora-bench-profile [TEXT_FILE]
//
// Without a file it builds about 5 MB of prose from a fixed word list.
// Runs in the current working directory (the count writes its workbook).

#include "profile/vocabulary_profile.h"
#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"
#include "stats/word_lists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

QString sample_text()
{
    const QStringList words = QStringLiteral(
        "the of and to in he was that it his had she with for you not be as at him said they "
        "her on is but have all by so this from were one which we there would what an their "
        "when no been or could are if my up out more into then me them time little know house "
        "children went took years thought city garden river morning letter quiet remember "
        "curious whisper lantern meadow harbour anxious distant gentle hollow sudden don't "
        "isn't we'll").split(QLatin1Char(' '));
    QString text;
    quint32 x = 12345;
    while (text.size() < 5 * 1024 * 1024) {
        x = x * 1103515245u + 12345u;
        text += words.at(static_cast<int>((x >> 8) % static_cast<quint32>(words.size())));
        text += (x & 0xF0) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    QString text;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        text = QString::fromUtf8(file.readAll());
    } else {
        text = sample_text();
    }
    QString error;
    word_lists::ensure_stopword_file(&error);

    QElapsedTimer timer;
    timer.start();
    RunFlags flags;
    RunCallbacks callbacks;
    callbacks.progress = [](int, int, int) {};
    callbacks.row = [](const ResultRow &) {};
    const auto sink = make_statistics_sink();
    if (!run_text_statistics(text, flags, *sink, callbacks, &error)) {
        std::fprintf(stderr, "count: %s\n", qUtf8Printable(error));
        return 1;
    }
    const double count_secs = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    profile::ProfileInput input;
    profile::add_known_set(QStringLiteral("level:高考"), &input.known, &error);
    profile::VocabularyProfile result;
    if (!profile::make_profile(text, input, &result, &error)) {
        std::fprintf(stderr, "profile: %s\n", qUtf8Printable(error));
        return 1;
    }
    const double profile_secs = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("text: %lld characters, %d running words, %d lemmas\n",
                static_cast<long long>(text.size()), result.running_words,
                result.distinct_lemmas);
    std::printf("count (anchor)   %8.3f s\n", count_secs);
    std::printf("profile          %8.3f s\n", profile_secs);
    std::printf("profile / count  %8.3f\n", count_secs > 0 ? profile_secs / count_secs : 0.0);
    return 0;
}
