// Loads the probe module through module_loader, as the programs load theirs,
// and prints what its table holds. Built by tst_module_loader with
// -fsanitize=function, which reports a call through a mismatched function
// type.

#include "common/module_loader.h"
#include "typed_entry_probe.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    module_loader::TypedModule<ProbeTable> module(QString::fromLocal8Bit(argv[2]),
                                                  QStringLiteral("探针"),
                                                  "lexmora_probe_entry_table", probe_version);
    module.set_folder_for_tests(QString::fromLocal8Bit(argv[1]));
    QString error;
    const ProbeTable *table = module.table(&error);
    if (!table) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("%d\n", table->answer);
    return 0;
}
