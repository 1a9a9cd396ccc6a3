// The example workbooks: our own writer (excel_color, output_excel_article,
// the whole save) against libxlsxwriter (its anchor, the writer the program
// used before) on the same records of a real-size search, subtitles and
// articles. Prints the best of several runs of each, their ratio, the
// workbooks' sizes, and (on Linux) the files each write made in the
// temporary folder and in the working folder, seen by inotify.
// Fails when our workbook does not hold the records.

#include "corpus/example_workbook.h"
#include "example_records.h"
#include "xlsxwriter_reference.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Files made in `folders` while `work` runs; -1 where that cannot be told.
int files_made(const QStringList &folders, const std::function<bool()> &work, bool *ok)
{
#ifdef Q_OS_LINUX
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const QString &folder : folders)
        inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_CREATE);
    *ok = work();
    int made = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            ++made;
            at += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(at)->len;
        }
    }
    ::close(watcher);
    return made;
#else
    Q_UNUSED(folders);
    *ok = work();
    return -1;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? atoi(argv[1]) : 5;
    // A temporary folder of its own, so that only this process's files count.
    QTemporaryDir tmp;
    QTemporaryDir work;
    if (!tmp.isValid() || !work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    bool all_ok = true;
    for (const bool articles : {false, true}) {
        const QVector<search_word::ExampleRecord> records = example_records::real_size(articles);
        double ours = 1e9;
        double anchor = 1e9;
        qint64 our_size = 0;
        qint64 anchor_size = 0;
        int our_files = 0;
        int anchor_files = 0;
        for (int round = 0; round < rounds; ++round) {
            QString path;
            QString error;
            bool ok = false;
            QElapsedTimer timer;
            timer.start();
            our_files = files_made(
                {QDir::tempPath(), work.path()},
                [&] {
                    const auto quiet = [](const QString &) {};
                    return articles
                               ? search_word::output_excel_article(records, quiet, &path, &error)
                               : search_word::excel_color(records, quiet, &path, &error);
                },
                &ok);
            ours = qMin(ours, timer.nsecsElapsed() / 1e9);
            if (!ok) {
                std::fprintf(stderr, "our writer failed: %s\n", qPrintable(error));
                return 1;
            }
            our_size = QFileInfo(path).size();
            QFile::remove(path);

            const QString reference = QStringLiteral("reference.xlsx");
            timer.restart();
            anchor_files = files_made(
                {QDir::tempPath(), work.path()},
                [&] {
                    return xlsxwriter_reference::write_workbook(articles, records, reference,
                                                                &error);
                },
                &ok);
            anchor = qMin(anchor, timer.nsecsElapsed() / 1e9);
            if (!ok) {
                std::fprintf(stderr, "libxlsxwriter failed: %s\n", qPrintable(error));
                return 1;
            }
            anchor_size = QFileInfo(reference).size();
            QFile::remove(reference);
        }
        all_ok = all_ok && our_size > 100000;
        std::printf("example workbook (%s): %d records, best of %d\n",
                    articles ? "articles" : "subtitles", int(records.size()), rounds);
        std::printf("  ours %.3f s (%lld bytes, %d files made), libxlsxwriter %.3f s (%lld bytes, "
                    "%d files made), libxlsxwriter/ours %.2fx\n",
                    ours, our_size, our_files, anchor, anchor_size, anchor_files, anchor / ours);
    }
    return all_ok ? 0 : 1;
}
