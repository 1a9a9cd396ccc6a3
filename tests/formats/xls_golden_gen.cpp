// Writes every workbook of xls_golden_cases.h into a folder and prints
// "name sha256" per workbook: the digests pinned in tst_xls_golden.cpp.
//   xls_golden_gen OUT_DIR
#include "xls_golden_cases.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cstdio>

// Builds each case in a fresh workbook, saves it and hashes the bytes read back from disk; the
// first failure ends the run with status 1, keeping the files already written, while a wrong
// argument count gives 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: xls_golden_gen OUT_DIR\n");
        return 2;
    }
    QDir out(args[1]);
    // Creates the folder itself with any missing parents, and succeeds if it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (const xls_golden::Case &c : xls_golden::cases()) {
        XlsWorkbook wb;
        c.build(wb);
        const QString path = out.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xls"));
        QString error;
        if (!wb.save(path, &error)) {
            std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(error));
            return 1;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // The temporary hex array lives until the whole printf call ends, so its pointer stays
        // valid.
        std::printf("%s %s\n", c.name,
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                        .toHex()
                        .constData());
    }
    return 0;
}
