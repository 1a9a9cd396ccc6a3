#pragma once

// For tests only: while on, every SideWork finds no thread to be had, as
// when the system refuses one, and runs its work at the join. The
// environment variable LEXMORA_SIDE_WORK_NO_THREADS=1 turns it on for a
// whole process (the CLI's tests).
namespace side_work_testing {
void set_threads_fail(bool on);
}
