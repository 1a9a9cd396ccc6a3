// Times the statistics workbook of a count-sized result (19,345 rows, two
// sheets, about 290,000 cells) built through StatisticsWorkbook and saved,
// beside the same cells written by python3-xlwt (the anchor, run in the same
// run) and prints rows per second and the ratio.
//
//   lexmora-bench-xls-workbook [ROWS]
//
// Runs in a temporary folder; the workbooks are removed afterwards.

#include "formats/compound_file_writer.h"
#include "formats/xls_writer.h"
#include "sample_rows.h"
#include "stats/statistics_workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Sample rows go through StatisticsWorkbook from first row to saved file, then through a two-sheet
// XlsWorkbook whose phases are timed one by one, and last as tab-separated text to a Python script
// that reports its own times. The container phase wraps the stream left by the phase before it, so
// their order matters. The message handler lets through only critical and fatal Qt messages, to
// stderr, which keeps lesser ones out of the results.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// std::clock adds up all threads of this process, so the result can exceed the wall time. Child
// processes are not in it, which is why the Python script has to measure itself.
double cpu_ms()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

struct Timing
{
    // Larger than a real run can take, so the first run replaces both values.
    double cpu = 1e300;
    double wall = 1e300;
};

// The two minimums are taken separately and may come from different runs: 10 ms CPU with 14 wall,
// then 11 with 12, gives 10 and 12.
template <typename Work> Timing best_of(int runs, Work work)
{
    Timing best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpu_ms();
        work();
        best.cpu = std::min(best.cpu, cpu_ms() - cpu);
        best.wall = std::min(best.wall, double(wall.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 19345;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    const QVector<ResultRow> rows = sample_rows(count);
    const int runs = 5;

    // The whole workbook of a count: rows in, file on disk.
    const Timing whole = best_of(runs, [&] {
        StatisticsWorkbook workbook;
        workbook.begin();
        workbook.expect_rows(rows.size()); // as the count does
        for (const ResultRow &row : rows)
            workbook.add_row(row);
        QString error;
        if (!workbook.finish(rows, &error))
            std::fprintf(stderr, "finish failed: %s\n", qUtf8Printable(error));
        QFile::remove(workbook.saved_path());
    });

    // Its phases, on an equivalent two-sheet workbook.
    XlsWorkbook wb;
    XlsSheet &words = wb.add_sheet(QStringLiteral("词频统计"));
    XlsSheet &classes = wb.add_sheet(QStringLiteral("词汇分类"));
    for (const ResultRow &row : rows) {
        const QString cells[] = {row.frequency, row.word,   row.yinbiao,  row.mean,
                                 row.collins,   row.dagang, row.my_dagang};
        for (int c = 0; c < 7; ++c) {
            words.write_text(row.line + 1, c, cells[c]);
            classes.write_text(row.line + 14, c, cells[c]);
        }
    }
    QByteArray stream;
    const Timing build = best_of(runs, [&] {
        QString error;
        stream = wb.workbook_stream(&error);
    });
    const char class_id[16] = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
    const Timing container = best_of(runs, [&] {
        QString error;
        compound_file_with_stream(QStringLiteral("Workbook"), stream, QByteArray(class_id, 16),
                                  &error);
    });
    const Timing save = best_of(runs, [&] {
        QString error;
        wb.save(QStringLiteral("phases.xls"), &error);
    });
    const qint64 file_size = QFileInfo(QStringLiteral("phases.xls")).size();

    // The anchor: the same cells through xlwt.
    QFile tsv(QStringLiteral("rows.tsv"));
    if (!tsv.open(QIODevice::WriteOnly))
        return 1;
    {
        QTextStream out(&tsv);
        out.setCodec("UTF-8");
        for (const ResultRow &row : rows)
            out << row.line << '\t' << row.frequency << '\t' << row.word << '\t' << row.yinbiao
                << '\t' << row.mean << '\t' << row.collins << '\t' << row.dagang << '\t'
                << row.my_dagang << '\n';
    }
    tsv.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(LEXMORA_BENCH_DIR "/xlwt_anchor.py"), tsv.fileName(),
                  QStringLiteral("anchor.xls")});
    python.waitForFinished(600000);
    const QList<QByteArray> anchor = python.readAllStandardOutput().trimmed().split(' ');
    if (python.exitCode() != 0 || anchor.size() != 2) {
        std::fprintf(stderr, "xlwt anchor failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const double anchor_cpu = anchor[0].toDouble(), anchor_wall = anchor[1].toDouble();

    std::printf("statistics workbook, %d rows (%d cells), %lld bytes, best of %d:\n", count,
                count * 14 + 19, static_cast<long long>(file_size), runs);
    std::printf("  rows to saved file  %8.1f ms CPU %8.1f ms wall  %9.0f rows/s\n", whole.cpu,
                whole.wall, count / (whole.cpu / 1000.0));
    std::printf("    workbook_stream   %8.1f ms CPU %8.1f ms wall\n", build.cpu, build.wall);
    std::printf("    compound file     %8.1f ms CPU %8.1f ms wall\n", container.cpu,
                container.wall);
    std::printf("    save (all three)  %8.1f ms CPU %8.1f ms wall\n", save.cpu, save.wall);
    std::printf("  xlwt, same cells    %8.1f ms CPU %8.1f ms wall\n", anchor_cpu, anchor_wall);
    std::printf("  ratio xlwt / ours   %8.1fx CPU %8.1fx wall\n", anchor_cpu / whole.cpu,
                anchor_wall / whole.wall);
    return 0;
}
