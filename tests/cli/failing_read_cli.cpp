// lexmora-cli's count and profile verbs with one read of a ".txt" document
// made to fail, as a failing disk would fail it; a read error cannot be
// caused from outside a process portably.
//
//   failing_read_cli NAME READING OFFSET VERB ARGS...
//
// fails the read of kind READING (a TextReading) at OFFSET of the document
// whose path ends with NAME with the reason "Input/output error", then runs
// VERB with ARGS as lexmora-cli does. Exits 99 when that read never came.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "text_read_fault.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    static char err_buffer[1 << 16];
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 4)
        return cli::fail(QStringLiteral("usage: NAME READING OFFSET VERB ARGS..."));
    const TextReadFault fault(args.at(0), TextReading(args.at(1).toInt()), args.at(2).toLongLong(),
                              QStringLiteral("Input/output error"));
    const QStringList verb_args = args.mid(3);
    int status = 2;
    if (verb_args.first() == QLatin1String("count"))
        status = cli::run_count(verb_args);
    else if (verb_args.first() == QLatin1String("profile"))
        status = cli::run_profile(verb_args);
    else
        return cli::fail(QStringLiteral("only count and profile"));
    if (fault.hits() == 0) {
        cli::write_out(stderr, "failing_read_cli: the read never came\n");
        std::fflush(stderr);
        return 99;
    }
    return status;
}
