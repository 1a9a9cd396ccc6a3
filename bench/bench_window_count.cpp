// The window's count against lexmora-cli's on the same file, in one run.
//
// For each FILE, in turns for --rounds rounds: `lexmora-cli count FILE` in a
// fresh folder (wall time from start to exit), then the real MainWindow,
// shown, with its style sheet, counting FILE in document mode in a fresh
// folder: the time from the file dialog's close (openfile returning) until
// the table holds every row the CLI printed and the bar shows the completion
// text, and the longest gap between two turns of the GUI thread's event
// loop over that time (a zero-interval timer's ticks). Prints each one's
// best and median and the ratios, best against best.
//
// With --usable, after the last round of each FILE it also times what a
// user does next on the same window: a click on the first word's cell (the
// highlighting), every tab shown once, the clearing of the colours, and the
// window closed and destroyed; --shots DIR saves pictures of the window
// after the count, the click and the clearing.
//
// Run with QT_QPA_PLATFORM=offscreen or under xvfb-run; see window_bench.py.

#include "app/common_helper.h"
#include "app/mainwindow.h"
#include "common/resource_path.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kDone =
    QStringLiteral("提示：统计结果已自动导出到软件文件夹。您的支持将是作者更新的无尽动力！");

class BenchWindow final : public MainWindow
{
public:
    QString file;
    QElapsedTimer since_dialog;
    QStringList openfile(QWidget *) override
    {
        since_dialog.start();
        return {file};
    }
    void message_box(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "box: %s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
    }
};

struct WindowRun
{
    double seconds = 0;
    double longest_gap_ms = 0;
    bool ok = false;
};

// Rows printed by the CLI, or -1 when it failed; its wall time in *seconds.
int run_cli(const QString &cli, const QString &file, double *seconds)
{
    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setStandardOutputFile(dir.filePath(QStringLiteral("rows.tsv")));
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer wall;
    wall.start();
    process.start(cli, {QStringLiteral("count"), file});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    *seconds = wall.nsecsElapsed() / 1e9;
    QFile rows(dir.filePath(QStringLiteral("rows.tsv")));
    if (!rows.open(QIODevice::ReadOnly))
        return -1;
    return int(rows.readAll().count('\n'));
}

// Every row is in the table, which paints again, and the completion text is
// on the bar.
bool table_full(const MainWindow &w, int rows)
{
    return w.progressBar->format() == kDone && w.tableWidget->rowCount() == rows + 1 &&
           (rows == 0 || w.tableWidget->item(rows - 1, 1)) && w.tableWidget->updatesEnabled();
}

void apply_look(MainWindow &w)
{
    w.setWindowIcon(QIcon(resource_path(QStringLiteral("./data/c.ico"))));
    w.setStyleSheet(CommonHelper::readQss(resource_path(QStringLiteral("./data/blue.dll"))));
}

// Saves a picture of the window into `folder`, when one is given.
void shoot(QWidget &w, const QString &folder, const QString &name)
{
    if (!folder.isEmpty())
        w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Counts `file` in a fresh window; with `usable`, goes on as a user would.
WindowRun run_window(const QString &file, int rows, bool usable, const QString &shots = QString())
{
    WindowRun run;
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QElapsedTimer closing;
    {
        BenchWindow w;
        w.file = file;
        w.show();
        apply_look(w);
        QCoreApplication::processEvents();

        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QEventLoop loop;
        bool counting = true;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.start();
            if (counting && table_full(w, rows)) {
                run.seconds = w.since_dialog.nsecsElapsed() / 1e9;
                run.longest_gap_ms = longest / 1e6;
                run.ok = true;
                counting = false;
            }
            if (!counting && !w.has_jobs())
                loop.quit();
            else if (w.since_dialog.elapsed() > 600000)
                loop.quit();
        });
        QTimer::singleShot(0, &w, [&] {
            w.btn_wordcount->click(); // the dialog answers at once
            gap.start();
            tick.start();
        });
        loop.exec();
        tick.stop();

        if (usable && run.ok) {
            QCoreApplication::processEvents();
            shoot(w, shots, QStringLiteral("1-counted"));
            QElapsedTimer step;
            step.start();
            w.get_table_value(0, 1);
            QCoreApplication::processEvents();
            shoot(w, shots, QStringLiteral("2-highlighted"));
            std::printf("    click on \"%s\" (highlighting): %.2f s\n",
                        qUtf8Printable(w.tableWidget->item(0, 1)->text()),
                        step.nsecsElapsed() / 1e9);
            step.start();
            for (int t = 0; t < w.tabWidget_sum->count(); ++t) {
                w.tabWidget_sum->setCurrentIndex(t);
                QCoreApplication::processEvents();
            }
            w.tabWidget_sum->setCurrentIndex(0);
            QCoreApplication::processEvents();
            std::printf("    every tab shown once: %.2f s\n", step.nsecsElapsed() / 1e9);
            step.start();
            w.pushButton_clear->click();
            QCoreApplication::processEvents();
            std::printf("    colours cleared: %.2f s\n", step.nsecsElapsed() / 1e9);
            shoot(w, shots, QStringLiteral("3-cleared"));
            closing.start();
            w.close(); // asks the jobs to stop; the destructor waits for them
        }
    }
    if (closing.isValid())
        std::printf("    window closed and destroyed: %.2f s\n", closing.nsecsElapsed() / 1e9);
    QDir::setCurrent(old);
    return run;
}

double best(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The count logs its stop words at INFO; the figures stay readable.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    });
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    int rounds = 5;
    bool usable = false;
    QString shots;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--usable"))
            usable = true;
        else if (args.at(i) == QLatin1String("--shots") && i + 1 < args.size())
            shots = QFileInfo(args.at(++i)).absoluteFilePath();
        else
            files << QFileInfo(args.at(i)).absoluteFilePath();
    }
    if (files.isEmpty()) {
        std::fprintf(stderr,
                     "usage: lexmora-bench-window [--rounds N] [--usable [--shots DIR]] FILE...\n");
        return 2;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lexmora-cli");
    int status = 0;
    for (const QString &file : files) {
        std::vector<double> cli_s, window_s, gaps;
        int rows = -1;
        for (int r = 0; r < rounds; ++r) {
            double seconds = 0;
            rows = run_cli(cli, file, &seconds);
            if (rows < 0) {
                std::fprintf(stderr, "lexmora-cli count failed on %s\n", qUtf8Printable(file));
                return 1;
            }
            cli_s.push_back(seconds);
            if (usable && r == rounds - 1)
                std::printf("%s, after the last round:\n",
                            qUtf8Printable(QFileInfo(file).fileName()));
            const WindowRun run = run_window(file, rows, usable && r == rounds - 1, shots);
            if (!run.ok) {
                std::fprintf(stderr, "the window did not show the full table for %s\n",
                             qUtf8Printable(file));
                status = 1;
                break;
            }
            window_s.push_back(run.seconds);
            gaps.push_back(run.longest_gap_ms);
        }
        if (window_s.empty())
            continue;
        std::printf("%s: %.1f MB, %d rows; %d rounds, in turns\n",
                    qUtf8Printable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1e6, rows,
                    int(window_s.size()));
        std::printf("  lexmora-cli count   best %6.3f s  median %6.3f s\n", best(cli_s),
                    median(cli_s));
        std::printf("  window, full table  best %6.3f s  median %6.3f s   %.2fx the CLI (best), "
                    "%.2fx (median)\n",
                    best(window_s), median(window_s), best(window_s) / best(cli_s),
                    median(window_s) / median(cli_s));
        std::printf("  longest GUI gap     best %6.1f ms median %6.1f ms worst %6.1f ms\n",
                    best(gaps), median(gaps), *std::max_element(gaps.begin(), gaps.end()));
        std::fflush(stdout);
    }
    QFile status_file(QStringLiteral("/proc/self/status"));
    if (status_file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status_file.readAll().split('\n')) {
            if (line.startsWith("VmHWM"))
                std::printf("peak memory of the window process: %s\n",
                            line.mid(6).trimmed().constData());
        }
    }
    return status;
}
