// lexmora-cli's count, profile, compare and deck verbs with one read of a ".txt"
// document made to fail, as a failing disk would fail it, or to run out of
// memory; a read error cannot be caused from outside a process portably.
//
//   failing_read_cli NAME READING OFFSET VERB ARGS...
//
// fails the read of kind READING (a TextReading) at OFFSET of the document
// whose path ends with NAME with the reason "Input/output error" (with
// FAILING_READ_THROWS=1 in the environment: throws std::bad_alloc there
// instead), then runs VERB with ARGS as lexmora-cli does. Exits 99 when that
// read never came. NAME "-" makes no read fail; FAILING_READ_STDIN_LIMIT=N
// lowers the most standard input a verb takes to N bytes.

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "text_read_fault.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <new>

int main(int argc, char *argv[])
{
    static char err_buffer[1 << 16];
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 4)
        return cli::fail(QStringLiteral("usage: NAME READING OFFSET VERB ARGS..."));
    if (qEnvironmentVariableIsSet("FAILING_READ_STDIN_LIMIT"))
        cli::set_standard_input_limit(qgetenv("FAILING_READ_STDIN_LIMIT").toLongLong());
    const bool throws = qgetenv("FAILING_READ_THROWS") == "1";
    std::unique_ptr<TextReadFault> fault;
    if (args.at(0) != QLatin1String("-")) {
        fault = std::make_unique<TextReadFault>(args.at(0), TextReading(args.at(1).toInt()),
                                                args.at(2).toLongLong(), [throws] {
                                                    if (throws)
                                                        throw std::bad_alloc();
                                                    return QStringLiteral("Input/output error");
                                                });
    }
    const QStringList verb_args = args.mid(3);
    int status = 2;
    if (verb_args.first() == QLatin1String("count"))
        status = cli::run_count(verb_args);
    else if (verb_args.first() == QLatin1String("profile"))
        status = cli::run_profile(verb_args);
    else if (verb_args.first() == QLatin1String("compare"))
        status = cli::run_compare(verb_args);
    else if (verb_args.first() == QLatin1String("deck"))
        status = cli::run_deck(verb_args);
    else
        return cli::fail(QStringLiteral("only count, profile, compare and deck"));
    if (fault && fault->hits() == 0) {
        cli::write_out(stderr, "failing_read_cli: the read never came\n");
        std::fflush(stderr);
        return 99;
    }
    return status;
}
