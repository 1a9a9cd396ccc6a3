// Times the vocabulary profile beside the count of the same text (the
// anchor, run in the same process) and prints the ratio, in wall and CPU
// time: the profile is computed from the tokens, the lemma map and the
// words' lemmas that the count hands over, with the meanings its rows show,
// as the window does.
// Then times `lexmora-cli profile FILE` beside `lexmora-cli count FILE`.
//
//   lexmora-bench-profile [TEXT_FILE]
//
// Without a file it runs two texts of about 5 MB: prose from a short fixed
// word list, and a Zipf-like draw from the forms and lemmas of the shipped
// lemma map (tens of thousands of distinct words, as a long book has).
// Runs in the current working directory (the count writes its workbook).

#include "common/resource_path.h"
#include "profile/vocabulary_profile.h"
#include "stats/lemma_map.h"
#include "stats/statistics_run.h"
#include "stats/statistics_sink_factory.h"
#include "stats/word_lists.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kTextChars = 5 * 1024 * 1024;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

QString fixed_word_list_text()
{
    const QStringList words =
        QStringLiteral(
            "the of and to in he was that it his had she with for you not be as at him said they "
            "her on is but have all by so this from were one which we there would what an their "
            "when no been or could are if my up out more into then me them time little know house "
            "children went took years thought city garden river morning letter quiet remember "
            "curious whisper lantern meadow harbour anxious distant gentle hollow sudden don't "
            "isn't we'll")
            .split(QLatin1Char(' '));
    QString text;
    quint32 x = 12345;
    while (text.size() < kTextChars) {
        x = x * 1103515245u + 12345u;
        text += words.at(static_cast<int>((x >> 8) % static_cast<quint32>(words.size())));
        text += (x & 0xF0) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

// Words of the lemma map drawn with a Zipf-like law (rank r with weight 1/r).
QString zipf_text()
{
    QFile file(resource_path(QStringLiteral("./data/lemma.en.r2a.csv")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList words;
    QSet<QString> seen;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        for (const QByteArray &field : fields) {
            const QString word = QString::fromUtf8(field);
            if (!word.isEmpty() && !seen.contains(word)) {
                seen.insert(word);
                words << word;
            }
        }
    }
    // A fixed shuffle, so that rank does not follow the file's order.
    quint32 x = 2024;
    for (int i = words.size() - 1; i > 0; --i) {
        x = x * 1103515245u + 12345u;
        words.swapItemsAt(i, static_cast<int>((x >> 4) % static_cast<quint32>(i + 1)));
    }
    const double n = words.size();
    QString text;
    text.reserve(kTextChars + 64);
    while (text.size() < kTextChars) {
        x = x * 1103515245u + 12345u;
        const double u = (x >> 8) / double(1u << 24);
        // Inverse of the continuous 1/r law on [1, n].
        const int rank = std::min(static_cast<int>(std::pow(n, u)), words.size()) - 1;
        text += words.at(std::max(rank, 0));
        text += (x & 0x1F0) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        if ((x & 0x7F00) == 0)
            text += QStringLiteral("don't ");
    }
    return text;
}

double seconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double cpu_seconds_since(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

bool bench_engine(const QString &name, const QString &text)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    std::clock_t cpu = std::clock();
    RunFlags flags;
    RunCallbacks callbacks;
    callbacks.progress = [](int, int, int) {};
    QVector<ResultRow> rows;
    callbacks.row = [&rows](const ResultRow &row) { rows.append(row); };
    CountTokens handed;
    callbacks.tokens = [&handed](const CountTokens &tokens) { handed = tokens; };
    const auto sink = make_statistics_sink();
    if (!run_text_statistics(text, flags, *sink, callbacks, &error)) {
        std::fprintf(stderr, "count: %s\n", qUtf8Printable(error));
        return false;
    }
    const double count_secs = seconds(timer);
    const double count_cpu = cpu_seconds_since(cpu);

    timer.restart();
    cpu = std::clock();
    const TokenList &tokens = handed.tokens;
    profile::ProfileInput input;
    input.lemma_map = handed.lemma_map; // read by the count, as in the window
    input.word_lemmas = handed.word_lemmas;
    // The window takes these from its result table.
    auto meanings = std::make_shared<QVector<profile::CountMeaning>>();
    meanings->reserve(rows.size());
    for (const ResultRow &row : rows) {
        profile::CountMeaning shown;
        if (profile::count_meaning(row.word, row.mean, row.collins, row.dagang, &shown))
            meanings->append(std::move(shown));
    }
    input.count_meanings = meanings;
    profile::add_known_set(QStringLiteral("level:高考"), &input.known, &error);
    profile::VocabularyProfile result;
    if (!profile::make_profile(tokens, input, &result, &error)) {
        std::fprintf(stderr, "profile: %s\n", qUtf8Printable(error));
        return false;
    }
    const double profile_secs = seconds(timer);
    const double profile_cpu = cpu_seconds_since(cpu);

    std::printf("%s: %lld characters, %lld tokens, %d distinct words, %d running words, "
                "%d lemmas, %d to learn next\n",
                qUtf8Printable(name), static_cast<long long>(text.size()),
                static_cast<long long>(tokens.total), tokens.words.size(), result.running_words,
                result.distinct_lemmas, result.next.size());
    std::printf("  count (anchor)              %8.3f s wall %8.3f s CPU\n", count_secs, count_cpu);
    std::printf("  profile of the count's tokens %6.3f s wall %8.3f s CPU\n", profile_secs,
                profile_cpu);
    std::printf("  profile / count             %8.3f wall %8.3f CPU  (target < 0.1)\n",
                count_secs > 0 ? profile_secs / count_secs : 0.0,
                count_cpu > 0 ? profile_cpu / count_cpu : 0.0);
    return true;
}

// Best of three runs of lexmora-cli with `args` in `work`, in seconds; < 0 on failure.
double time_cli(const QString &cli, const QStringList &args, const QString &work)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        process.setWorkingDirectory(work);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(cli, args);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            std::fprintf(stderr, "lexmora-cli %s failed\n", qUtf8Printable(args.join(' ')));
            return -1;
        }
        const double secs = seconds(timer);
        best = best < 0 ? secs : std::min(best, secs);
    }
    return best;
}

bool bench_cli(const QString &name, const QString &text)
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lexmora-cli");
    if (!QFile::exists(cli)) {
        std::printf("  (no lexmora-cli beside this program: command line not timed)\n");
        return true;
    }
    QTemporaryDir work;
    QFile file(work.filePath(QStringLiteral("text.txt")));
    if (!work.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    const double count_secs =
        time_cli(cli, {QStringLiteral("count"), file.fileName()}, work.path());
    const double profile_secs = time_cli(cli,
                                         {QStringLiteral("profile"), QStringLiteral("--known"),
                                          QStringLiteral("level:高考"), file.fileName()},
                                         work.path());
    if (count_secs < 0 || profile_secs < 0)
        return false;
    std::printf("  lexmora-cli count FILE (anchor)  %8.3f s  (%s, best of 3)\n", count_secs,
                qUtf8Printable(name));
    std::printf("  lexmora-cli profile FILE         %8.3f s\n", profile_secs);
    std::printf("  profile / count                  %8.3f\n", profile_secs / count_secs);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    QString error;
    word_lists::ensure_stopword_file(&error);

    QList<QPair<QString, QString>> texts;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        texts << qMakePair(QString::fromLocal8Bit(argv[1]), QString::fromUtf8(file.readAll()));
    } else {
        texts << qMakePair(QStringLiteral("fixed word list"), fixed_word_list_text());
        texts << qMakePair(QStringLiteral("Zipf over the lemma map"), zipf_text());
    }
    for (const auto &text : texts) {
        if (text.second.isEmpty() || !bench_engine(text.first, text.second) ||
            !bench_cli(text.first, text.second))
            return 1;
    }
    return 0;
}
